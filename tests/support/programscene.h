#pragma once

// Needs ekvoapp: the program runs in the test process.
#include "core.h"
#include "csystemtrayicon.h"
#include "datamanager.h"
#include "ektest.h"
#include "logincontroller.h"
#include "mymessagebox.h"
#include "testscene.h"
#include "windowcontroller.h"
#include "windowscene.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

namespace EkTest {

// The log-in window of whichever interface runs; null before it is made.
inline QWindow *programLoginWindow()
{
    WindowController *windows = WindowController::getInstance();
    if (QWidget *widget = windows->getWidgetLoginWindow())
        return widget->windowHandle();
    return windows->getLoginWindow();
}

inline QString programSceneText()
{
    const bool loggedIn = LoginController::getInstance()->getLogined();
    const QString log = lastLinesOfFile(DataManager::getInstance()->getLogDir() + QStringLiteral("/eksdk.log"), 20);
    return QStringLiteral("%1, own account %2\nits log:\n%3")
        .arg(loggedIn ? QStringLiteral("logged in") : QStringLiteral("not logged in"),
            DataManager::getInstance()->myselfText(), log.isEmpty() ? QStringLiteral("(empty)") : log);
}

// Logged out, every window but the log-in window closed, as the program starts.
inline void restoreProgramStart()
{
    closeMenusAndDialogs();
    if (LoginController::getInstance()->getLogined()) {
        // The question the log-out asks while files are in transfer is answered as the user who
        // logs out anyway does: OK.
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [] {
            auto *box = qobject_cast<MyMessageBox *>(QApplication::activeModalWidget());
            for (QPushButton *button : box ? box->findChildren<QPushButton *>() : QList<QPushButton *>()) {
                if (box->standardButton(button) == QMessageBox::Ok)
                    button->click();
            }
        });
        answer.start(50);
        if (CSystemTrayIcon *tray = Core::getInstance()->getSystemTrayIcon())
            tray->slot_onLogout();
        waitUntil([] { return !LoginController::getInstance()->getLogined(); }, 10000);
    }
    QWindow *login = programLoginWindow();
    for (QWindow *top : QGuiApplication::topLevelWindows()) {
        if (top->isVisible() && top != login)
            top->close();
    }
    if (login && !login->isVisible())
        login->show();
}

inline void registerProgramScene()
{
    static int owner;
    addScenePart(&owner, { QStringLiteral("the program"), programSceneText, restoreProgramStart });
}

} // namespace EkTest
