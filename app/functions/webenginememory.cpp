#include "webenginememory.h"

#include "ektimings.h"

#include <QFile>
#include <QTimer>

#include <malloc.h>
#include <sys/mman.h>

#ifndef MADV_PAGEOUT
#define MADV_PAGEOUT 21
#endif

namespace {

// The mappings of the web engine's library that the program never writes: its code and constants.
void pageOutWebEngineCode()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 6 || !fields.at(5).contains("libQt5WebEngineCore.so") || fields.at(1).contains('w'))
            continue;
        const QList<QByteArray> range = fields.at(0).split('-');
        bool fromOk = false;
        bool toOk = false;
        const quintptr from = quintptr(range.value(0).toULongLong(&fromOk, 16));
        const quintptr to = quintptr(range.value(1).toULongLong(&toOk, 16));
        if (fromOk && toOk && to > from)
            madvise(reinterpret_cast<void *>(from), to - from, MADV_PAGEOUT);
    }
}

} // namespace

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
    // After the page's own teardown, and again later: a page of the library that a page's process
    // still maps stays where it is (its process may end only after a while). Not when a window
    // was opened or closed since.
    for (int pass = 1; pass <= Passes; ++pass) {
        QTimer::singleShot(EKSDK_NAMESPACE::EkTimings::ms(SettleMs * pass), this, [this, closing] {
            if (m_windows == 0 && closing == m_closings)
                release();
        });
    }
}

void WebEngineMemory::release()
{
    malloc_trim(0);
    pageOutWebEngineCode();
}
