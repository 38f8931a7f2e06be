#pragma once

#include "devserverprocess.h"
#include "testscene.h"
#include "ekquickitems.h"
#include "logincontroller.h"
#include "orgarchcontroller.h"
#include "orgsteps.h"
#include "peerprocess.h"
#include "singleapplication.h"
#include "utils.h"
#include "windowcontroller.h"

#include <QJsonArray>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtTest>

// Base of the window tests with two QML clients on a real X server against the stand-in: 张伟 (A)
// in this process and 王芳 (B) in ekvo-qmlpeer, both driven through their windows.
class QmlPeerTest : public EkTest::CleanStart
{
protected:
    static constexpr int kWaitMs = 30000;

    DevServerProcess m_server;
    PeerProcess m_bob { QStringLiteral("wangfang-qml") };

    static QQuickWindow *window(const QString &name) { return EkTest::shownWindow(name); }

    static bool shown(QQuickWindow *window, const QString &name)
    {
        QQuickItem *found = EkTest::windowItem(window, name);
        return found && found->isVisible();
    }

    static void click(QQuickWindow *window, const QString &name)
    {
        QVERIFY2(EkTest::clickNamed(window, name), qPrintable(name));
    }

    static QVariant property(QQuickWindow *window, const QString &name, const char *property)
    {
        QQuickItem *found = EkTest::windowItem(window, name);
        return found ? found->property(property) : QVariant();
    }

    static QString text(QQuickWindow *window, const QString &name) { return property(window, name, "text").toString(); }

    static QQuickWindow *waitForWindow(const QString &name)
    {
        QQuickWindow *found = nullptr;
        return QTest::qWaitFor([&] { return (found = window(name)) != nullptr && found->isExposed(); }, kWaitMs)
            ? found
            : nullptr;
    }

    // Digits typed over the ones a masked field (an appointment) shows, from its start.
    static void typeOver(QQuickWindow *window, const QString &name, const QString &text)
    {
        QQuickItem *field = EkTest::windowItem(window, name);
        QVERIFY(field);
        QVERIFY(EkTest::activateWindow(window, kWaitMs));
        QVERIFY(EkTest::clickItem(window, field));
        QTRY_VERIFY(field->hasActiveFocus());
        QTest::keyClick(window, Qt::Key_Home);
        for (const QChar c : text) {
            if (c.isDigit())
                QTest::keyClick(window, c.toLatin1());
        }
    }

    static void screenshot(QQuickWindow *window, const QString &name)
    {
        QVERIFY(EkTest::saveScreenshot(window, name));
    }

    // A QML peer's item property; invalid when it has no such item.
    static QJsonValue peerValue(PeerProcess &peer, const QString &windowName, const QString &item,
        const QString &property = QStringLiteral("text"))
    {
        const PeerReply reply = peer.invoke(QStringLiteral("Quick.property"), { windowName, item, property });
        return reply.ok() ? reply.result : QJsonValue();
    }

    static bool peerSees(PeerProcess &peer, const QString &windowName, const QString &item, const QJsonValue &value,
        const QString &property = QStringLiteral("text"))
    {
        return QTest::qWaitFor([&] { return peerValue(peer, windowName, item, property) == value; }, kWaitMs);
    }

    static void peerCalls(PeerProcess &peer, const QString &method, const QJsonArray &args)
    {
        const PeerReply reply = peer.invoke(method, args, kWaitMs);
        QVERIFY2(reply.ok(), qPrintable(method + QStringLiteral(": ") + reply.describe()));
    }

    // A QML peer's chat window with a colleague, opened by a double click on the colleague in its
    // directory tree, below the departments on the way.
    static void peerOpensChatWith(PeerProcess &peer, const QStringList &departments, const QString &ekid)
    {
        const QString tree = QStringLiteral("mainView");
        peerCalls(peer, QStringLiteral("Quick.click"), { tree, QStringLiteral("orgTab") });
        for (const QString &dept : departments) {
            QVERIFY(peerSees(peer, tree, QStringLiteral("treeRow_") + dept, true, QStringLiteral("visible")));
            peerCalls(peer, QStringLiteral("Quick.click"), { tree, QStringLiteral("treeRow_") + dept });
        }
        QVERIFY(peerSees(peer, tree, QStringLiteral("treeRow_") + ekid, true, QStringLiteral("visible")));
        peerCalls(peer, QStringLiteral("Quick.doubleClick"), { tree, QStringLiteral("treeRow_") + ekid });
        QVERIFY(QTest::qWaitFor(
            [&] {
                return peer.invoke(QStringLiteral("Quick.shown"), { QStringLiteral("chatView_") + ekid })
                    .result.toBool();
            },
            kWaitMs));
    }

    // B's item property; invalid when B has no such item.
    QJsonValue bob(const QString &windowName, const QString &item, const QString &property = QStringLiteral("text"))
    {
        return peerValue(m_bob, windowName, item, property);
    }

    bool bobSees(const QString &windowName, const QString &item, const QJsonValue &value,
        const QString &property = QStringLiteral("text"))
    {
        return peerSees(m_bob, windowName, item, value, property);
    }

    void bobCalls(const QString &method, const QJsonArray &args) { peerCalls(m_bob, method, args); }

    // Picks a colleague in the selection dialog: the departments on the way, then the row.
    static void pick(QQuickWindow *farm, const QStringList &departments, const QString &ekid)
    {
        for (const QString &dept : departments) {
            QTRY_VERIFY_WITH_TIMEOUT(shown(farm, "selectDept_" + dept), kWaitMs);
            click(farm, "selectDept_" + dept);
        }
        QTRY_VERIFY_WITH_TIMEOUT(shown(farm, "selectRow_" + ekid), kWaitMs);
        click(farm, "selectRow_" + ekid);
        QTRY_VERIFY(shown(farm, "chosen_" + ekid));
        // Back to the top, one level at a time.
        for (int i = 0; i < departments.size(); ++i) {
            click(farm, "selectBack");
            QTRY_VERIFY(shown(farm, "selectDept_" + departments.at(departments.size() - 1 - i)));
        }
    }

    // Starts a QML peer (its timers scaled by timingScale) and logs it in as that account through
    // its log-in window.
    void logInQmlPeer(
        PeerProcess &peer, const QString &account, const QString &password, const char *qmlPeer, double timingScale)
    {
        PeerOptions options;
        options.program = QString::fromLocal8Bit(qmlPeer);
        options.timingScale = timingScale;
        options.extraArguments = QStringList { QStringLiteral("-platform"), QStringLiteral("xcb") };
        QVERIFY2(peer.start(options), qPrintable(peer.errorText()));
        QVERIFY(QTest::qWaitFor(
            [&] {
                return peer.invoke(QStringLiteral("Quick.logIn"),
                               { m_server.loginPort(), m_server.port("http"), account, password })
                    .ok();
            },
            kWaitMs));
        const auto in = peer.waitForSignal(QStringLiteral("OrgArchController.loginOrgResult"), {}, kWaitMs);
        if (!in)
            peer.dumpLog();
        QVERIFY(in);
        QCOMPARE(OrgSteps::firstObject(in).value(QStringLiteral("result")).toInt(-1), 0);
    }

    // Starts the stand-in and B (its timers scaled by bobTimingScale), logs B in, then A through
    // the log-in window; waits until A's directory names the colleague waitEkid.
    void logInBoth(const QString &password, const char *qmlPeer, const QString &waitEkid, double bobTimingScale = 0.1)
    {
        auto *application = qobject_cast<SingleApplication *>(QCoreApplication::instance());
        QSignalSpy done(application, &SingleApplication::globalInitDone);
        QVERIFY(done.wait(30000));
        QVERIFY2(m_server.start({ QStringLiteral("--seed-password"), password }), qPrintable(m_server.errorText()));
        LoginController::getInstance()->setServerAddress(QStringLiteral("127.0.0.1"), m_server.loginPort());
        Utils::getInstance()->writeConfig(QStringLiteral("port"), QStringLiteral("orghttp"), m_server.port("http"));
        logInQmlPeer(m_bob, QStringLiteral("13800010002@1001"), password, qmlPeer, bobTimingScale);
        if (QTest::currentTestFailed())
            return;

        auto *login = qobject_cast<QQuickWindow *>(WindowController::getInstance()->getLoginWindow());
        QTRY_VERIFY_WITH_TIMEOUT(login && login->isExposed(), 10000);
        QSignalSpy answers(OrgArchController::getInstance(), &OrgArchController::loginOrgResult);
        EkTest::windowItem(login, QStringLiteral("accountField"))->setProperty("text", "13800010001@1001");
        EkTest::windowItem(login, QStringLiteral("passwordField"))->setProperty("text", password);
        click(login, QStringLiteral("loginButton"));
        QTRY_VERIFY_WITH_TIMEOUT(!answers.isEmpty(), kWaitMs);
        QCOMPARE(answers.first().first().toMap().value(QStringLiteral("result")).toInt(), 0);
        // The directories are in: user ids and names resolve.
        QTRY_VERIFY_WITH_TIMEOUT(!OrgArchController::getInstance()
                                      ->getEmpByEkid(1001, waitEkid)
                                      .value(QStringLiteral("userid"))
                                      .toString()
                                      .isEmpty(),
            kWaitMs);
    }

    void quitBob()
    {
        if (QTest::currentTestFailed()) {
            qInfo("%s", qPrintable(m_bob.log()));
            qInfo("%s", qPrintable(m_server.timedLog()));
        }
        m_bob.invoke(QStringLiteral("peer.quit"));
    }
};
