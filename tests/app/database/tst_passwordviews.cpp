#include "core.h"
#include "devserverprocess.h"
#include "ekqmlprogrammain.h"
#include "ekquickitems.h"
#include "entrypointsteps.h"
#include "harness.h"
#include "interfacesteps.h"
#include "onlinestatcontroller.h"
#include "programsteps.h"
#ifdef PASSWORD_VIEWS_QML
#include "qmldoorsteps.h"
#else
#include "mainwindowsteps.h"
#include "treemodel.h"
#endif

#include <QMenu>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>

namespace {

const QString kPassword = QStringLiteral("s3cret-seed");
const int kWaitMs = 20000;
// The member's password dialog gives an answer up after 15 s.
const int kGiveUpMs = 30000;
const QString kOffLine = QStringLiteral("您已处于离线状态，请上线后再次尝试");
#ifdef PASSWORD_VIEWS_QML
const QString kShots = QStringLiteral("passwordviews-qml-");
#else
const QString kShots = QStringLiteral("passwordviews-widget-");
#endif

} // namespace

// The password changes of one interface (built once for each), from its logged-in main window:
// the settings' "密码修改" and the administrator's "设置成员密码" send nothing off line and say
// why; the member's dialog gives up an answer that never comes, so that it can be used again.
class TestPasswordViews : public QObject
{
    Q_OBJECT

private:
    Harness m_harness;

    static QQuickWindow *memberDialog() { return EkTest::shownWindow(QStringLiteral("changePassWordDialog")); }

    // 李娜's "编辑成员" from the organisation tab, then its "设置成员密码".
    static void openMemberDialog()
    {
#ifdef PASSWORD_VIEWS_QML
        QQuickWindow *main = ProgramSteps::qmlMainWindow();
        QVERIFY(EkTest::activateWindow(main, kWaitMs));
        QmlDoorSteps::showOrgTop();
        QmlDoorSteps::clickInMainView({ "treeRow_dept3" });
        QTRY_VERIFY_WITH_TIMEOUT(EkTest::itemShown(main, QStringLiteral("treeRow_10003")), kWaitMs);
        EkTest::click(main, QStringLiteral("treeRow_10003"), Qt::RightButton);
        QVERIFY(EntryPointSteps::clickMenuEntry(Core::getInstance()->lastMenu(), QStringLiteral("编辑成员")));
#else
        QVERIFY(MainWindowSteps::activateMainWindow(kWaitMs));
        MainWindowSteps::clickTab(2);
        const QList<MainWindowSteps::TreeStep> market { { TreeModel::DeptNoRole, "3" } };
        QTRY_VERIFY_WITH_TIMEOUT(MainWindowSteps::rowAt(market).isValid(), kWaitMs);
        QVERIFY(MainWindowSteps::expandTreeRow(MainWindowSteps::rowAt(market), kWaitMs));
        QModelIndex lina;
        QTRY_VERIFY_WITH_TIMEOUT(
            (lina = MainWindowSteps::treeRow(MainWindowSteps::rowAt(market), TreeModel::ContactEkidRole, "10003")).isValid(),
            kWaitMs);
        MainWindowSteps::rightClickTreeRow(lina);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(EntryPointSteps::clickMenuEntry(Core::getInstance()->lastMenu(), QStringLiteral("编辑成员")));
#endif
        QQuickWindow *form = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((form = EkTest::shownWindow(QStringLiteral("empEditView"))) && form->isExposed(), kWaitMs);
        QVERIFY(EkTest::activateWindow(form, kWaitMs));
        QTRY_VERIFY_WITH_TIMEOUT(EkTest::itemShown(form, QStringLiteral("memberPasswordButton")), kWaitMs);
        EkTest::click(form, QStringLiteral("memberPasswordButton"));
        QTRY_VERIFY_WITH_TIMEOUT(memberDialog() && memberDialog()->isExposed(), kWaitMs);
        QVERIFY(EkTest::activateWindow(memberDialog(), kWaitMs));
    }

    // The settings window on its "密码修改" tab.
    static QQuickWindow *openPasswordTab()
    {
#ifdef PASSWORD_VIEWS_QML
        if (!QmlDoorSteps::clickMainMenuEntry(QStringLiteral(" 设 置")))
            return nullptr;
#else
        MainWindowSteps::clickSettingsMenuEntry(QStringLiteral("设置"));
#endif
        QQuickWindow *settings = nullptr;
        if (!QTest::qWaitFor([&] { return (settings = EkTest::shownWindow(QStringLiteral("settingView"))) && settings->isExposed(); },
                kWaitMs)
            || !EkTest::activateWindow(settings, kWaitMs))
            return nullptr;
        EkTest::click(settings, QStringLiteral("passwordTab"));
        return QTest::qWaitFor([&] { return EkTest::itemShown(settings, QStringLiteral("oldPasswordField")); }, kWaitMs)
            ? settings
            : nullptr;
    }

    // The own presence chosen in the tray's menu, in either interface.
    static void choosePresence(const QString &entry) { QVERIFY(InterfaceSteps::choosePresence(entry, kWaitMs)); }

    int passwordChanges() { return m_harness.server().countLogLines(QRegularExpression("password change ekid=10001")); }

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
        m_harness.server().control(QStringLiteral("org-silence 9 off"));
        QVERIFY(InterfaceSteps::closeWindowsAndGoOnLine({ "changePassWordDialog", "empEditView", "settingView" }, kWaitMs));
    }

    // Off line "确定" sends nothing and says why; back on line the member's password is set.
    void memberPasswordOffLineIsRefused()
    {
        openMemberDialog();
        if (QTest::currentTestFailed())
            return;
        QVERIFY(EkTest::typeText(memberDialog(), QStringLiteral("memberPasswordField"), QStringLiteral("n3wpass1"), kWaitMs));
        choosePresence(QStringLiteral("离线"));
        QVERIFY(EkTest::activateWindow(memberDialog(), kWaitMs));
        const int before = passwordChanges();
        EkTest::click(memberDialog(), QStringLiteral("memberPasswordOk"));
        QTRY_COMPARE(EkTest::itemText(memberDialog(), QStringLiteral("memberPasswordAlert")), kOffLine);
        EkTest::screenshot(memberDialog(), kShots + QStringLiteral("member-offline.png"));
        QVERIFY(EkTest::windowItem(memberDialog(), QStringLiteral("memberPasswordOk"))->isEnabled());
        QCOMPARE(passwordChanges(), before);

        choosePresence(QStringLiteral("在线"));
        QVERIFY(EkTest::activateWindow(memberDialog(), kWaitMs));
        EkTest::click(memberDialog(), QStringLiteral("memberPasswordOk"));
        QVERIFY(m_harness.server().waitForLog(QRegularExpression("password change ekid=10001 of 10003 done")));
        QTRY_VERIFY_WITH_TIMEOUT(!memberDialog(), kWaitMs);
        QCOMPARE(passwordChanges(), before + 1);
    }

    // The service takes the change and never answers: the dialog gives up and can be used again.
    void memberPasswordUnansweredIsGivenUp()
    {
        openMemberDialog();
        if (QTest::currentTestFailed())
            return;
        QVERIFY(EkTest::typeText(memberDialog(), QStringLiteral("memberPasswordField"), QStringLiteral("n3wpass2"), kWaitMs));
        m_harness.server().control(QStringLiteral("org-silence 9 on"));
        EkTest::click(memberDialog(), QStringLiteral("memberPasswordOk"));
        QVERIFY(m_harness.server().waitForLog(QRegularExpression(QStringLiteral("org sub=9 unanswered"))));
        QVERIFY(!EkTest::windowItem(memberDialog(), QStringLiteral("memberPasswordOk"))->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(EkTest::itemText(memberDialog(), QStringLiteral("memberPasswordAlert")),
            QString("操作超时!"), kGiveUpMs);
        EkTest::screenshot(memberDialog(), kShots + QStringLiteral("member-given-up.png"));
        QVERIFY(EkTest::windowItem(memberDialog(), QStringLiteral("memberPasswordOk"))->isEnabled());

        m_harness.server().control(QStringLiteral("org-silence 9 off"));
        EkTest::click(memberDialog(), QStringLiteral("memberPasswordOk"));
        QVERIFY(m_harness.server().waitForLog(QRegularExpression("password change ekid=10001 of 10003 done"), 2));
        QTRY_VERIFY_WITH_TIMEOUT(!memberDialog(), kWaitMs);
    }

    // Off line the own password is not sent: the settings say why and keep what was typed.
    void ownPasswordOffLineIsRefused()
    {
        QQuickWindow *settings = openPasswordTab();
        QVERIFY(settings);
        QVERIFY(EkTest::typeText(settings, QStringLiteral("oldPasswordField"), kPassword, kWaitMs));
        QVERIFY(EkTest::typeText(settings, QStringLiteral("newPasswordField"), QStringLiteral("n3wown12"), kWaitMs));
        QVERIFY(EkTest::typeText(settings, QStringLiteral("confirmPasswordField"), QStringLiteral("n3wown12"), kWaitMs));
        choosePresence(QStringLiteral("离线"));
        QVERIFY(EkTest::activateWindow(settings, kWaitMs));
        const int before = passwordChanges();
        EkTest::click(settings, QStringLiteral("changePasswordButton"));
        QTRY_COMPARE(EkTest::itemText(settings, QStringLiteral("passwordAlert")), kOffLine);
        EkTest::screenshot(settings, kShots + QStringLiteral("own-offline.png"));
        QCOMPARE(EkTest::itemText(settings, QStringLiteral("newPasswordField")), QString("n3wown12"));
        QCOMPARE(passwordChanges(), before);
    }
};

#ifdef PASSWORD_VIEWS_QML
EK_TEST_QML_PROGRAM_MAIN(TestPasswordViews)
#else
EK_TEST_PROGRAM_MAIN(TestPasswordViews)
#endif
#include "tst_passwordviews.moc"
