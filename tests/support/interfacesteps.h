#pragma once

// Steps of window tests built once for each interface: the log-in through the window of the
// interface the program started in, and the own presence chosen in the tray's menu.

#include "ekquickitems.h"
#include "entrypointsteps.h"
#include "mainwindowsteps.h"
#include "onlinestatcontroller.h"
#include "orgarchcontroller.h"
#include "programsteps.h"

#include <QQuickWindow>
#include <QTest>

namespace InterfaceSteps {

inline bool widgetInterface()
{
    return OrgArchController::getInstance()->getIsWidgetType();
}

// 张伟 logs in as a person does, in either interface: true once the main window is exposed and
// he is on line.
inline bool logInAsZhangWei(const QString &password, int timeoutMs)
{
    if (widgetInterface()) {
        if (!MainWindowSteps::logInThroughTheWindow(QStringLiteral("zhangwei@1001"), password, timeoutMs))
            return false;
    } else {
        if (!QTest::qWaitFor([] { return ProgramSteps::qmlLoginWindow() && ProgramSteps::qmlLoginWindow()->isExposed(); },
                timeoutMs)
            || ProgramSteps::logInThroughView(QStringLiteral("13800010001@1001"), password, timeoutMs) != 0
            || !QTest::qWaitFor([] { return ProgramSteps::qmlMainWindow() && ProgramSteps::qmlMainWindow()->isExposed(); },
                timeoutMs))
            return false;
    }
    return QTest::qWaitFor([] { return OnlineStatController::getInstance()->getOnlineStat() == 0; }, timeoutMs);
}

// The own presence chosen in the tray's menu ("在线" or "离线"); true once the program is in it.
inline bool choosePresence(const QString &entry, int timeoutMs)
{
    if (!EntryPointSteps::clickTrayEntry(entry))
        return false;
    const int state = entry == QStringLiteral("离线") ? 1 : 0;
    return QTest::qWaitFor([state] { return OnlineStatController::getInstance()->getOnlineStat() == state; }, timeoutMs);
}

// A test function's clean start: the named windows still shown closed, the user on line again;
// false when a window stayed or the presence did not come back in time.
inline bool closeWindowsAndGoOnLine(const QStringList &windows, int timeoutMs)
{
    for (const QString &name : windows) {
        for (QQuickWindow *window : EkTest::shownWindows(name))
            window->close();
        if (!QTest::qWaitFor([&name] { return !EkTest::shownWindow(name); }, timeoutMs))
            return false;
    }
    return OnlineStatController::getInstance()->getOnlineStat() == 0 || choosePresence(QStringLiteral("在线"), timeoutMs);
}

} // namespace InterfaceSteps
