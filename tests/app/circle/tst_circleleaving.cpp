#include "circlecontroller.h"
#include "testscene.h"
#include "ekqmlprogrammain.h"
#include "ekquickitems.h"
#include "programsteps.h"
#include "qmldoorsteps.h"
#include "qmlpeertest.h"

#include <QJsonArray>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>

namespace {
const QString kPassword = QStringLiteral("s3cret-seed");
const QString kCircleName = QStringLiteral("项目讨论组");
const QString kMainView = QStringLiteral("mainView");
const QString kChatView = QStringLiteral("circleChatView");
const char *const kCircleTables[] = { "circle", "circleuser", "circlemsg" };

QString circleRowsIn(const char *table)
{
    return QStringLiteral("select count(*) from %1 where circleid = ?").arg(QLatin1String(table));
}
} // namespace

// Leaving and dissolving a circle between three QML clients on a real X server against the
// stand-in: 张伟 (A) in this process creates the circle with 王芳 (B) and 李娜 (C), who run in
// ekvo-qmlpeer processes with its chat view open. B leaves through the circle list's menu, A
// dissolves through the chat view; each side's windows and stored rows are checked. A's tray pop-up
// opens the join requests and a chat from its rows.
class TestCircleLeaving : public QmlPeerTest
{
    Q_OBJECT

private:
    PeerProcess m_carol { QStringLiteral("lina-qml") };
    QString m_circleId;

    static QQuickWindow *mainWindow()
    {
        return qobject_cast<QQuickWindow *>(WindowController::getInstance()->getMainWindow());
    }

    static QQuickWindow *chatView() { return window(kChatView); }

    QString circleRow() const { return QStringLiteral("orgCircle_") + m_circleId; }

    static int peerCount(PeerProcess &peer, const QString &sql, const QJsonArray &values)
    {
        return peer.invoke(QStringLiteral("Database.count"), { sql, values }).result.toInt(-1);
    }

    // The circle's rows in the circle, member and message tables of a peer.
    QList<int> peerRows(PeerProcess &peer) const
    {
        QList<int> counts;
        for (const char *table : kCircleTables)
            counts << peerCount(peer, circleRowsIn(table), { m_circleId });
        return counts;
    }

    // The same at A.
    QList<int> aliceRows() const
    {
        QList<int> counts;
        for (const char *table : kCircleTables)
            counts << ProgramSteps::count(circleRowsIn(table), { m_circleId });
        return counts;
    }

    static bool peerShowsChatView(PeerProcess &peer)
    {
        return peer.invoke(QStringLiteral("Quick.shown"), { kChatView }).result.toBool();
    }

    static QStringList peerCircleNames(PeerProcess &peer)
    {
        return peer.invoke(QStringLiteral("Quick.texts"), { kMainView, QStringLiteral("circleName") })
            .result.toVariant()
            .toStringList();
    }

    static void peerScreenshot(PeerProcess &peer, const QString &windowName, const QString &file)
    {
        peerCalls(peer, QStringLiteral("Quick.screenshot"), { windowName, EkTest::screenshotPath(file) });
    }

    // The circle in a peer's circle list, its chat view opened by a double click on it.
    void peerOpensTheCircle(PeerProcess &peer)
    {
        peerCalls(peer, QStringLiteral("Quick.click"), { kMainView, QStringLiteral("circleTab") });
        QVERIFY(peerSees(peer, kMainView, circleRow(), true, QStringLiteral("visible")));
        QVERIFY(peerCircleNames(peer).contains(kCircleName));
        peerCalls(peer, QStringLiteral("Quick.doubleClick"), { kMainView, circleRow() });
        QVERIFY(QTest::qWaitFor([&] { return peerShowsChatView(peer); }, kWaitMs));
        QVERIFY(peerSees(peer, kChatView, QStringLiteral("circleTitle"), kCircleName));
    }

    // Nothing of the circle is left at a peer: no list row, no chat view, no stored rows.
    void peerHasLost(PeerProcess &peer)
    {
        QVERIFY(QTest::qWaitFor([&] { return !peerShowsChatView(peer); }, kWaitMs));
        QVERIFY(QTest::qWaitFor(
            [&] { return peerValue(peer, kMainView, circleRow(), QStringLiteral("visible")).isNull(); }, kWaitMs));
        QVERIFY(!peerCircleNames(peer).contains(kCircleName));
        QCOMPARE(peerRows(peer), (QList<int> { 0, 0, 0 }));
    }

    // B's leave entry of its circle list's menu, its question answered.
    void bobAnswersLeaving(bool agree)
    {
        const PeerReply menu = m_bob.invoke(QStringLiteral("Quick.contextMenu"), { kMainView, circleRow() }, kWaitMs);
        QVERIFY2(menu.ok(), qPrintable(menu.describe()));
        QCOMPARE(menu.result.toArray(), (QJsonArray { QStringLiteral("退出群组") }));
        bobCalls(QStringLiteral("Quick.chooseMenuEntry"), { QStringLiteral("退出群组") });
        QJsonObject question;
        QVERIFY(QTest::qWaitFor(
            [&] { return !(question = m_bob.invoke(QStringLiteral("Quick.messageBox")).result.toObject()).isEmpty(); },
            kWaitMs));
        QCOMPARE(question.value(QStringLiteral("text")).toString(), QStringLiteral("确定要退出此群组吗？"));
        bobCalls(QStringLiteral("Quick.answerMessageBox"), { agree });
        QVERIFY(QTest::qWaitFor(
            [&] { return m_bob.invoke(QStringLiteral("Quick.messageBox")).result.toObject().isEmpty(); }, kWaitMs));
        if (agree)
            return;
        QCOMPARE(peerRows(m_bob), (QList<int> { 1, 3, 1 }));
    }

    // A's tray pop-up, shown as a hover on the tray icon shows it (refreshes of the unread list hide
    // it again); its row with that key (QmlDoorSteps::conversationRowIn) clicked.
    // The grey number after the caption, when given, must show.
    static void clickTrayRow(const QString &key, const QString &screenshotName, const QString &number = QString())
    {
        auto *popup = qobject_cast<QQuickWindow *>(WindowController::getInstance()->getTooltipWindow());
        QVERIFY(popup);
        QQuickItem *row = nullptr;
        QTRY_VERIFY2_WITH_TIMEOUT(
            [&] {
                popup->show();
                row = QmlDoorSteps::conversationRowIn(popup, key);
                return row && popup->isExposed();
            }(),
            qPrintable(QmlDoorSteps::conversationRowsShown(popup)), kWaitMs);
        if (!number.isEmpty()) {
            QQuickItem *id = EkTest::findItem(row, QStringLiteral("idText"));
            QVERIFY(id && id->isVisible());
            QCOMPARE(id->property("text").toString(), number);
        }
        screenshot(popup, screenshotName);
        QVERIFY(EkTest::clickItem(popup, row));
    }

    // A makes the circle in its new-circle view with B and C.
    void aliceCreatesTheCircle()
    {
        click(mainWindow(), QStringLiteral("circleTab"));
        click(mainWindow(), QStringLiteral("createCircleButton"));
        QQuickWindow *create = waitForWindow(QStringLiteral("circleCreateView"));
        QVERIFY(create);
        EkTest::windowItem(create, QStringLiteral("circleNameField"))->setProperty("text", kCircleName);
        for (const QString &search : { QStringLiteral("wangfang"), QStringLiteral("lina") }) {
            EkTest::windowItem(create, QStringLiteral("memberSearchField"))->setProperty("text", search);
            QTRY_VERIFY_WITH_TIMEOUT(shown(create, QStringLiteral("memberResult0")), kWaitMs);
            click(create, QStringLiteral("memberResult0"));
        }
        QSignalSpy saved(CircleController::getInstance(), &CircleController::saveCircleResult);
        click(create, QStringLiteral("createOk"));
        QTRY_VERIFY_WITH_TIMEOUT(!saved.isEmpty(), kWaitMs);
        m_circleId = QString::number(saved.first().first().toMap().value(QStringLiteral("circleid")).toInt());
        QVERIFY(m_circleId.toInt() > 0);
        QTRY_VERIFY_WITH_TIMEOUT(chatView() && chatView()->isExposed(), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(aliceRows(), (QList<int> { 1, 3, 0 }), kWaitMs);
        // The circle A made stands under "我的群组" as well as under "企业群组".
        for (const char *section : { "ownCircle_", "orgCircle_" })
            QTRY_VERIFY_WITH_TIMEOUT(EkTest::windowItem(mainWindow(), section + m_circleId), kWaitMs);
    }

private slots:
    void initTestCase()
    {
        // Real timings everywhere: three programs on a busy machine lose no heartbeat.
        logInBoth(kPassword, EKVO_QMLPEER, QStringLiteral("10003"), 1);
        logInQmlPeer(m_carol, QStringLiteral("13800010003@1001"), kPassword, EKVO_QMLPEER, 1);
        QTRY_VERIFY_WITH_TIMEOUT(mainWindow() && mainWindow()->isExposed(), kWaitMs);
        aliceCreatesTheCircle();
        CircleController::getInstance()->sendCircleMsg(m_circleId, QStringLiteral("大家好"));
        for (PeerProcess *peer : { &m_bob, &m_carol }) {
            peerOpensTheCircle(*peer);
            QVERIFY(QTest::qWaitFor([&] { return peerRows(*peer) == QList<int> { 1, 3, 1 }; }, kWaitMs));
        }
    }

    void cleanup()
    {
        EkTest::afterTestFunction();
        if (QTest::currentTestFailed()) {
            m_bob.dumpLog();
            qInfo("%s", qPrintable(m_carol.log()));
        }
    }

    void cleanupTestCase()
    {
        quitBob();
        m_carol.invoke(QStringLiteral("peer.quit"));
    }

    // B leaves through its circle list's menu, confirming: its chat view closes, the circle
    // leaves its list and its rows go; A keeps a notice and drops B from the members.
    void memberLeavesThroughTheCircleMenu()
    {
        peerScreenshot(m_bob, kChatView, QStringLiteral("circleleaving-b-chat.png"));
        // Cancelled, B stays a member (a leave sent anyway would fail the one that follows).
        bobAnswersLeaving(false);
        QVERIFY(peerShowsChatView(m_bob));
        bobAnswersLeaving(true);

        QVERIFY(bobSees(kMainView, QStringLiteral("mainNotice"), QStringLiteral("退出成功")));
        peerHasLost(m_bob);
        peerScreenshot(m_bob, kMainView, QStringLiteral("circleleaving-b-left.png"));

        const QString notice = QStringLiteral("王芳已退出群组 ") + kCircleName;
        QTRY_COMPARE_WITH_TIMEOUT(
            ProgramSteps::count(QStringLiteral("select count(*) from authmsg where authinfo = ?"), { notice }), 1,
            kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!EkTest::windowItem(chatView(), QStringLiteral("memberRow_10002")), kWaitMs);
        QVERIFY(EkTest::windowItem(chatView(), QStringLiteral("memberRow_10003")));
        QVERIFY(QTest::qWaitFor([&] { return peerRows(m_carol) == QList<int> { 1, 2, 1 }; }, kWaitMs));
        screenshot(chatView(), QStringLiteral("circleleaving-a-members.png"));

        // A's unread list holds the notice; its row in the tray's pop-up opens the join requests, the
        // notice among them.
        clickTrayRow(QStringLiteral("circleRequests"), QStringLiteral("circleleaving-a-unread.png"), QStringLiteral("(%1)").arg(m_circleId));
        QQuickWindow *requests = waitForWindow(QStringLiteral("circleAuthView"));
        QVERIFY(requests);
        QTRY_VERIFY(
            EkTest::visibleTexts(requests, QStringLiteral("authInfo")).contains(QStringLiteral("验证消息:") + notice));
        screenshot(requests, QStringLiteral("circleleaving-a-notice.png"));
        requests->close();
    }

    // A dissolves through its chat view, confirming; C, with the circle's chat view open, is told
    // in it, closes it and has nothing of the circle left.
    void administratorDissolvesThroughTheChatView()
    {
        QQuickWindow *view = chatView();
        QVERIFY(view);
        QCOMPARE(text(view, QStringLiteral("leaveButton")), QStringLiteral("解散群组"));
        click(view, QStringLiteral("leaveButton"));
        QTRY_VERIFY(shown(view, QStringLiteral("leaveConfirm")));
        QCOMPARE(text(view, QStringLiteral("leaveQuestion")), QStringLiteral("确定要解散此群组？"));
        screenshot(view, QStringLiteral("circleleaving-a-dissolve-question.png"));
        QSignalSpy dissolved(CircleController::getInstance(), &CircleController::cancelResult);
        click(view, QStringLiteral("leaveOk"));
        QTRY_COMPARE_WITH_TIMEOUT(dissolved.size(), 1, kWaitMs);
        QCOMPARE(dissolved.first().first().toMap().value(QStringLiteral("result")).toInt(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!chatView(), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!EkTest::windowItem(mainWindow(), circleRow()), kWaitMs);
        QCOMPARE(aliceRows(), (QList<int> { 0, 0, 0 }));
        QCOMPARE(ProgramSteps::count(QStringLiteral("select count(*) from authmsg where authinfo = ?"),
                     { QStringLiteral("你已解散群组 ") + kCircleName }),
            1);

        QVERIFY(peerSees(m_carol, kChatView, QStringLiteral("closedPanel"), true, QStringLiteral("visible")));
        QCOMPARE(
            peerValue(m_carol, kChatView, QStringLiteral("closedText")).toString(), QStringLiteral("该群组已经解散"));
        // Behind the notice the view takes no more input.
        QCOMPARE(peerValue(m_carol, kChatView, QStringLiteral("circleInput"), QStringLiteral("enabled")).toBool(), false);
        QCOMPARE(peerValue(m_carol, kChatView, QStringLiteral("circleGoneText"), QStringLiteral("visible")).toBool(), true);
        peerScreenshot(m_carol, kChatView, QStringLiteral("circleleaving-c-dissolved.png"));
        peerCalls(m_carol, QStringLiteral("Quick.click"), { kChatView, QStringLiteral("closedOk") });
        peerHasLost(m_carol);
        QCOMPARE(peerCount(m_carol, QStringLiteral("select count(*) from authmsg where authinfo = ?"),
                     { QStringLiteral("管理员已经解散群组 ") + kCircleName }),
            1);
        peerScreenshot(m_carol, kMainView, QStringLiteral("circleleaving-c-list.png"));
    }

    // A one-to-one message from B waits unread at A; its row in the tray's pop-up opens the chat
    // with B.
    void trayRowOpensTheChat()
    {
        const QString bobsChat = QStringLiteral("chatView_10001");
        peerOpensChatWith(m_bob, { QStringLiteral("dept1") }, QStringLiteral("10001"));
        bobCalls(
            QStringLiteral("Quick.type"), { bobsChat, QStringLiteral("chatInput"), QStringLiteral("下午三点开会") });
        bobCalls(QStringLiteral("Quick.click"), { bobsChat, QStringLiteral("sendButton") });
        clickTrayRow(QStringLiteral("10002"), QStringLiteral("circleleaving-a-unread-chat.png"));
        QQuickWindow *chat = waitForWindow(QStringLiteral("chatView_10002"));
        QVERIFY(chat);
        // Read once its chat shows.
        const QString records
            = QStringLiteral("select count(*) from msgrecord where ekid = ? and send = 0 and read = ?");
        QTRY_COMPARE(ProgramSteps::count(records, { QStringLiteral("10002"), 0 }), 0);
        QCOMPARE(ProgramSteps::count(records, { QStringLiteral("10002"), 1 }), 1);
        screenshot(chat, QStringLiteral("circleleaving-a-chat.png"));
    }
};

EK_TEST_QML_PROGRAM_MAIN(TestCircleLeaving)

#include "tst_circleleaving.moc"
