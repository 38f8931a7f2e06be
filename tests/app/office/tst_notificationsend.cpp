#include "answerteller.h"
#include "devserverprocess.h"
#include "ekqmlprogrammain.h"
#include "ekquickitems.h"
#include "entrypointsteps.h"
#include "harness.h"
#include "interfacesteps.h"
#include "onlinestatcontroller.h"
#include "programsteps.h"
#include "qmldoorsteps.h"
#ifndef NOTIFICATION_SEND_QML
#include "mainwindowsteps.h"
#endif

#include <QLabel>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>

namespace {

const QString kPassword = QStringLiteral("s3cret-seed");
const int kWaitMs = 20000;
// The send window gives an answer up after 15 s.
const int kGiveUpMs = 30000;
#ifdef NOTIFICATION_SEND_QML
const QString kShots = QStringLiteral("notificationsend-qml-");
#else
const QString kShots = QStringLiteral("notificationsend-widget-");
#endif

} // namespace

// The send window of 组织通知, reached from the logged-in main window of one interface (built once
// for each): off line nothing is sent and the window says why; an answer that never comes is
// given up, and what was written can be sent again.
class TestNotificationSend : public QObject
{
    Q_OBJECT

private:
    Harness m_harness;

    static QQuickWindow *sendWindow() { return EkTest::shownWindow(QStringLiteral("newNotification")); }

    // 应用 > 组织通知, its new notification, a caption, a text and 李娜 as recipient.
    static void writeNotification(const QString &caption)
    {
#ifdef NOTIFICATION_SEND_QML
        QVERIFY(EkTest::activateWindow(ProgramSteps::qmlMainWindow(), kWaitMs));
        QmlDoorSteps::clickAppTile(QStringLiteral("组织通知"));
#else
        QVERIFY(MainWindowSteps::activateMainWindow(kWaitMs));
        QVERIFY(MainWindowSteps::clickAppTile(QStringLiteral("组织通知"), kWaitMs));
#endif
        QQuickWindow *view = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((view = EkTest::shownWindow(QStringLiteral("notificationView"))) && view->isExposed(),
            kWaitMs);
        QVERIFY(EkTest::activateWindow(view, kWaitMs));
        // Opened on the sent page, the window turns to the received one once its fetch is stored:
        // nothing was received, so its empty page offers the new notification.
        QTRY_VERIFY_WITH_TIMEOUT(
            view->property("curindex").toInt() == 1 && EkTest::itemShown(view, QStringLiteral("defaultPageButton")),
            kWaitMs);
        QVERIFY(EkTest::clickNamed(view, QStringLiteral("defaultPageButton")));
        QTRY_VERIFY_WITH_TIMEOUT(sendWindow() && sendWindow()->isExposed(), kWaitMs);
        QVERIFY(EkTest::activateWindow(sendWindow(), kWaitMs));
        QVERIFY(EkTest::clickNamed(sendWindow(), QStringLiteral("addNotificationRecipient")));
        QQuickWindow *picker = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            (picker = EkTest::shownWindow(QStringLiteral("notificationRecipientFarm"))) && picker->isExposed(), kWaitMs);
        QVERIFY(picker);
        QVERIFY(QmlDoorSteps::showSelectionLevel(picker, { QStringLiteral("3") }));
        QTRY_VERIFY_WITH_TIMEOUT(EkTest::itemShown(picker, QStringLiteral("selectRow_10003")), kWaitMs);
        QVERIFY(EkTest::clickNamed(picker, QStringLiteral("selectRow_10003")));
        QTRY_VERIFY(EkTest::itemShown(picker, QStringLiteral("chosen_10003")));
        QVERIFY(EkTest::clickNamed(picker, QStringLiteral("selectFinish")));
        QTRY_VERIFY_WITH_TIMEOUT(!EkTest::shownWindow(QStringLiteral("notificationRecipientFarm")), kWaitMs);
        QQuickWindow *editor = sendWindow();
        QVERIFY(editor && EkTest::activateWindow(editor, kWaitMs));
        QTRY_VERIFY(EkTest::itemShown(editor, QStringLiteral("notificationRecipient0")));
        QVERIFY(EkTest::typeText(editor, QStringLiteral("notificationCaptionField"), caption, kWaitMs));
        QVERIFY(EkTest::typeText(editor, QStringLiteral("notificationContentBox"), QStringLiteral("下午三点开会"), kWaitMs));
    }

    // The own presence chosen in the tray's menu, in either interface.
    static void choosePresence(const QString &entry) { QVERIFY(InterfaceSteps::choosePresence(entry, kWaitMs)); }

    static QString alertText() { return EkTest::itemText(sendWindow(), QStringLiteral("alertText")); }

    int notificationsSent() { return m_harness.server().countLogLines(QRegularExpression("notification ekid=10001 ")); }

private slots:
    void initTestCase()
    {
        QVERIFY(ProgramSteps::waitForGlobalInit());
        QVERIFY2(m_harness.start(0, { "--seed-password", kPassword }), qPrintable(m_harness.errorText()));
        ProgramSteps::useServer(m_harness.server());
        QVERIFY(InterfaceSteps::logInAsZhangWei(kPassword, kWaitMs));
    }

    void cleanup()
    {
        if (QTest::currentTestFailed())
            m_harness.dumpLogs();
        m_harness.server().control(QStringLiteral("silence 89 off"));
        m_harness.server().control(QStringLiteral("hold 89/0 off"));
        m_harness.server().control(QStringLiteral("notification-refuse off"));
        QVERIFY(InterfaceSteps::closeWindowsAndGoOnLine({ "newNotification", "notificationView" }, kWaitMs));
    }

    // Off line "保存" sends nothing and says why; the window keeps what was written and sends it
    // once back on line.
    void offLineSendIsRefused()
    {
        writeNotification(QStringLiteral("离线时写的"));
        if (QTest::currentTestFailed())
            return;
        choosePresence(QStringLiteral("离线"));
        QVERIFY(EkTest::activateWindow(sendWindow(), kWaitMs));
        const int before = notificationsSent();
        EkTest::click(sendWindow(), QStringLiteral("notificationSaveButton"));
        QTRY_COMPARE(alertText(), QString("您已处于离线状态，无法发送信息，请上线后再次尝试"));
        EkTest::screenshot(sendWindow(), kShots + QStringLiteral("offline.png"));
        QVERIFY(EkTest::windowItem(sendWindow(), QStringLiteral("notificationSaveButton"))->isEnabled());
        QCOMPARE(EkTest::itemText(sendWindow(), QStringLiteral("notificationCaptionField")), QString("离线时写的"));
        QCOMPARE(notificationsSent(), before);

        choosePresence(QStringLiteral("在线"));
        QVERIFY(EkTest::activateWindow(sendWindow(), kWaitMs));
        EkTest::click(sendWindow(), QStringLiteral("notificationSaveButton"));
        QVERIFY(m_harness.server().waitForLog(QRegularExpression("notification ekid=10001 number=\\d+ recipients=1 result=0")));
        QTRY_VERIFY_WITH_TIMEOUT(!sendWindow(), kWaitMs);
        QCOMPARE(notificationsSent(), before + 1);
    }

    // The service takes the notification and never answers: the window gives up, says so, keeps
    // what was written and sends it again when asked.
    void unansweredSendIsGivenUp()
    {
        writeNotification(QStringLiteral("无人回答"));
        if (QTest::currentTestFailed())
            return;
        m_harness.server().control(QStringLiteral("silence 89 on"));
        EkTest::click(sendWindow(), QStringLiteral("notificationSaveButton"));
        QVERIFY(m_harness.server().waitForLog(QRegularExpression(QStringLiteral("command 89 unanswered"))));
        QVERIFY(!EkTest::windowItem(sendWindow(), QStringLiteral("notificationSaveButton"))->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(alertText(), QString("操作超时!"), kGiveUpMs);
        EkTest::screenshot(sendWindow(), kShots + QStringLiteral("given-up.png"));
        QVERIFY(EkTest::windowItem(sendWindow(), QStringLiteral("notificationSaveButton"))->isEnabled());
        QCOMPARE(EkTest::itemText(sendWindow(), QStringLiteral("notificationCaptionField")), QString("无人回答"));

        m_harness.server().control(QStringLiteral("silence 89 off"));
        const int before = notificationsSent();
        EkTest::click(sendWindow(), QStringLiteral("notificationSaveButton"));
        QVERIFY(m_harness.server().waitForLog(QRegularExpression("notification ekid=10001 number=\\d+ recipients=1 result=0")));
        QTRY_VERIFY_WITH_TIMEOUT(!sendWindow(), kWaitMs);
        QCOMPARE(notificationsSent(), before + 1);
    }

    // The window closed while the service held its answer, a refusal: told once on the main
    // window, in either interface.
    void refusalOfAClosedWindowIsToldOnce()
    {
        writeNotification(QStringLiteral("窗口关了才被拒"));
        if (QTest::currentTestFailed())
            return;
        QVERIFY(!m_harness.server().control(QStringLiteral("notification-refuse on")).isEmpty());
        QVERIFY(!m_harness.server().control(QStringLiteral("hold 89/0 on")).isEmpty());
        const QRegularExpression held(QStringLiteral("command 89/0 held"));
        const int before = m_harness.server().countLogLines(held);
        EkTest::click(sendWindow(), QStringLiteral("notificationSaveButton"));
        QVERIFY(m_harness.server().waitForLog(held, before + 1));
        const QPointer<QQuickWindow> shown(sendWindow());
        EkTest::click(sendWindow(), QStringLiteral("btnClose"));
        QTRY_VERIFY(!shown);
        QSignalSpy told(AnswerTeller::getInstance(), &AnswerTeller::told);
        QVERIFY(!m_harness.server().control(QStringLiteral("hold 89/0 off")).isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(told.count(), 1, kWaitMs);
        QCOMPARE(told.at(0).at(0).toString(), QStringLiteral("新建通知失败"));
#ifdef NOTIFICATION_SEND_QML
        QTRY_VERIFY(EkTest::visibleTexts(ProgramSteps::qmlMainWindow(), QStringLiteral("mainNotice"))
                        .contains(QStringLiteral("新建通知失败")));
#else
        auto *notice = MainWindowSteps::mainWindow()->findChild<QLabel *>(QStringLiteral("mainNotice"));
        QVERIFY(notice);
        QTRY_VERIFY(notice->isVisible() && notice->text() == QStringLiteral("新建通知失败"));
#endif
    }
};

#ifdef NOTIFICATION_SEND_QML
EK_TEST_QML_PROGRAM_MAIN(TestNotificationSend)
#else
EK_TEST_PROGRAM_MAIN(TestNotificationSend)
#endif
#include "tst_notificationsend.moc"
