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

#include <memory>
#include <optional>

namespace EkTest {

inline QString programSceneText()
{
    const bool loggedIn = LoginController::getInstance()->getLogined();
    const QString log = lastLinesOfFile(DataManager::getInstance()->getLogDir() + QStringLiteral("/eksdk.log"), 20);
    return QStringLiteral("%1, own account %2\nits log:\n%3")
        .arg(loggedIn ? QStringLiteral("logged in") : QStringLiteral("not logged in"),
            DataManager::getInstance()->myselfText(), log.isEmpty() ? QStringLiteral("(empty)") : log);
}

// Logs out as the tray's 注销 does; the question asked while files are in transfer is answered as
// the user who logs out anyway does: OK.
inline void logOutProgram()
{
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

// The program's part of a test's scene: a test function that failed logged in, where the last one
// that passed ended logged out, is logged out.
inline void registerProgramScene()
{
    static int owner;
    auto loggedInBefore = std::make_shared<std::optional<bool>>();
    const auto note = [loggedInBefore] { *loggedInBefore = LoginController::getInstance()->getLogined(); };
    const auto restore = [loggedInBefore] {
        if (loggedInBefore->has_value() && !loggedInBefore->value() && LoginController::getInstance()->getLogined())
            logOutProgram();
    };
    addScenePart(&owner, { QStringLiteral("the program"), programSceneText, restore, note });
}

} // namespace EkTest
