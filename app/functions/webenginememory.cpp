#include "webenginememory.h"

#include "ektimings.h"

#include <QTimer>

#include <malloc.h>

WebEngineMemory::WebEngineMemory(QObject *parent)
    : QObject(parent)
{
}

void WebEngineMemory::windowOpened()
{
    ++m_windows;
}

void WebEngineMemory::windowClosed()
{
    if (m_windows > 0)
        --m_windows;
    const int closing = ++m_closings;
    // Not when a window was opened or closed since.
    QTimer::singleShot(EKSDK_NAMESPACE::EkTimings::ms(SettleMs), this, [this, closing] {
        if (m_windows == 0 && closing == m_closings)
            malloc_trim(0);
    });
}
