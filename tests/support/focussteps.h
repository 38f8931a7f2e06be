#pragma once

#include <QGuiApplication>
#include <QTest>
#include <QWindow>

namespace EkTest {

// The X focus of a window that went away lands elsewhere a moment later, or nowhere: then the
// application turns inactive, which closes every open menu and ends a drag under way. Waits
// until it has landed: on a shown window, or on none.
inline bool focusSettled(int timeoutMs = 20000)
{
    return QTest::qWaitFor([] {
        const QWindow *focus = QGuiApplication::focusWindow();
        return !focus || (focus->isVisible() && focus->isExposed());
    }, timeoutMs);
}

} // namespace EkTest
