#include "ekqmlprogrammain.h"
#include "testscene.h"
#include "ekquickitems.h"
#include "entrypointsteps.h"
#include "harness.h"
#include "onlinestatcontroller.h"
#include "programsteps.h"
#ifdef SUGGESTIONS_QML
#include "qmldoorsteps.h"
#else
#include "mainwindowsteps.h"
#endif

#include <QJsonArray>
#include <QQuickItem>
#include <QQuickWindow>

namespace {

const QString kPassword = QStringLiteral("s3cret-seed");
const int kWaitMs = 20000;
#ifdef SUGGESTIONS_QML
const QString kShots = QStringLiteral("suggestions-qml-");
#else
const QString kShots = QStringLiteral("suggestions-widget-");
#endif

} // namespace

// The settings window's "意见反馈", reached from the logged-in main window of one interface (built
// once for each): a suggestion reaches the service's feedback account and is kept nowhere in the
// program; an empty one, or one written off line, is refused in the window.
class TestSuggestions : public EkTest::CleanStart
{
    Q_OBJECT

private:
    Harness m_harness;

    static QQuickWindow *settingWindow() { return EkTest::shownWindow(QStringLiteral("settingView")); }

    // The settings window opened as a person opens it, on its "意见反馈" tab.
    static void openFeedbackTab()
    {
#ifdef SUGGESTIONS_QML
        QVERIFY(QmlDoorSteps::clickMainMenuEntry(QStringLiteral(" 设 置")));
#else
        MainWindowSteps::clickSettingsMenuEntry(QStringLiteral("设置"));
#endif
        QTRY_VERIFY_WITH_TIMEOUT(settingWindow() && settingWindow()->isExposed(), kWaitMs);
        QVERIFY(EkTest::activateWindow(settingWindow(), kWaitMs));
        EkTest::click(settingWindow(), QStringLiteral("feedbackTab"));
        QTRY_VERIFY(EkTest::itemShown(settingWindow(), QStringLiteral("feedbackInput")));
    }

    QJsonArray feedback() { return m_harness.server().control("feedback").value("feedback").toArray(); }

    static QString alertText() { return EkTest::itemText(settingWindow(), QStringLiteral("feedbackAlert")); }

private slots:
    void initTestCase()
    {
        QVERIFY(ProgramSteps::waitForGlobalInit());
        QVERIFY2(m_harness.start(0, { "--seed-password", kPassword }), qPrintable(m_harness.errorText()));
        ProgramSteps::useServer(m_harness.server());
#ifdef SUGGESTIONS_QML
        QTRY_VERIFY_WITH_TIMEOUT(ProgramSteps::qmlLoginWindow() && ProgramSteps::qmlLoginWindow()->isExposed(), kWaitMs);
        QCOMPARE(ProgramSteps::logInThroughView("13800010001@1001", kPassword, kWaitMs), 0);
        QTRY_VERIFY_WITH_TIMEOUT(ProgramSteps::qmlMainWindow() && ProgramSteps::qmlMainWindow()->isExposed(), kWaitMs);
#else
        QVERIFY(MainWindowSteps::logInThroughTheWindow("zhangwei@1001", kPassword, kWaitMs));
#endif
        QTRY_COMPARE_WITH_TIMEOUT(OnlineStatController::getInstance()->getOnlineStat(), 0, kWaitMs);
    }

    void cleanup()
    {
        EkTest::afterTestFunction();
        if (QTest::currentTestFailed())
            m_harness.dumpLogs();
    }

    // Typed as a person types it, mark-up and all: the service gets the text as typed, and
    // neither a record nor a conversation of the feedback account is kept.
    void suggestionReachesTheServiceOnly()
    {
        openFeedbackTab();
        if (QTest::currentTestFailed())
            return;
        const QString typed = QStringLiteral("希望增加<b>夜间模式</b> & 更大的字体");
        QVERIFY(EkTest::typeText(settingWindow(), QStringLiteral("feedbackInput"), typed, kWaitMs));
        EkTest::saveScreenshot(settingWindow(), kShots + "typed.png");
        EkTest::click(settingWindow(), QStringLiteral("feedbackSendButton"));
        QTRY_COMPARE(alertText(), QString("已发送，感谢您的意见"));
        QCOMPARE(EkTest::itemText(settingWindow(), QStringLiteral("feedbackInput")), QString());
        EkTest::saveScreenshot(settingWindow(), kShots + "sent.png");
        QTRY_COMPARE_WITH_TIMEOUT(feedback().size(), 1, kWaitMs);
        const QJsonObject kept = feedback().first().toObject();
        QCOMPARE(kept.value("text").toString(), typed);
        QCOMPARE(kept.value("ekid").toInt(), 10001);
        QCOMPARE(kept.value("type").toInt(), 0);
        QCOMPARE(ProgramSteps::count("select count(*) from msgrecord where ekid = '800'"), 0);
        QCOMPARE(ProgramSteps::count("select count(*) from msgrecord where content = ?", { typed }), 0);
    }

    // Nothing goes out for an empty box, nor while the user is off line; the window says why.
    void refusedInTheWindow_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("offline");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("empty") << QStringLiteral("   ") << false << QStringLiteral("请输入您的意见或建议");
        QTest::newRow("off line") << QStringLiteral("离线时写的建议") << true
                                  << QStringLiteral("您已处于离线状态，无法发送信息，请上线后再次尝试");
    }

    void refusedInTheWindow()
    {
        QFETCH(QString, typed);
        QFETCH(bool, offline);
        QFETCH(QString, refusal);
        const int before = feedback().size();
        if (offline) {
            QVERIFY(EntryPointSteps::clickTrayEntry(QStringLiteral("离线")));
            QTRY_COMPARE_WITH_TIMEOUT(OnlineStatController::getInstance()->getOnlineStat(), 1, kWaitMs);
        }
        openFeedbackTab();
        if (QTest::currentTestFailed())
            return;
        QVERIFY(EkTest::retypeText(settingWindow(), QStringLiteral("feedbackInput"), typed));
        EkTest::click(settingWindow(), QStringLiteral("feedbackSendButton"));
        QTRY_COMPARE(alertText(), refusal);
        EkTest::saveScreenshot(settingWindow(), kShots + QStringLiteral("refused-%1.png").arg(QTest::currentDataTag()));
        // Typed text stays for a later try.
        QCOMPARE(EkTest::itemText(settingWindow(), QStringLiteral("feedbackInput")), typed);
        if (offline) {
            QVERIFY(EntryPointSteps::clickTrayEntry(QStringLiteral("在线")));
            QTRY_COMPARE_WITH_TIMEOUT(OnlineStatController::getInstance()->getOnlineStat(), 0, kWaitMs);
            // Back on line, the next suggestion reaches the service: the refused one never did.
            EkTest::click(settingWindow(), QStringLiteral("feedbackSendButton"));
            QTRY_COMPARE_WITH_TIMEOUT(feedback().size(), before + 1, kWaitMs);
            QCOMPARE(feedback().last().toObject().value("text").toString(), typed);
        } else {
            QCOMPARE(feedback().size(), before);
        }
    }
};

#ifdef SUGGESTIONS_QML
EK_TEST_QML_PROGRAM_MAIN(TestSuggestions)
#else
EK_TEST_PROGRAM_MAIN(TestSuggestions)
#endif
#include "tst_suggestions.moc"
