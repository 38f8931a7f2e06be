#include "answerteller.h"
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
#include <QPointer>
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
// why; the member's dialog gives up an answer that never comes, so that it can be used again; two
// members' dialogs waiting at once each take their own answer.
class TestPasswordViews : public QObject
{
    Q_OBJECT

private:
    Harness m_harness;

    static QQuickWindow *memberDialog() { return EkTest::shownWindow(QStringLiteral("changePassWordDialog")); }

    // 李娜's "编辑成员" from the organisation tab, then its "设置成员密码".
    static void openMemberDialog() { QVERIFY(openMemberDialogOf({ "3" }, "10003")); }

    // The "设置成员密码" of the colleague in that department (its path from the top), besides the
    // member forms and dialogs shown already; null when it did not show.
    static QQuickWindow *openMemberDialogOf(const QStringList &departments, const QString &ekid)
    {
        const QList<QQuickWindow *> forms = EkTest::shownWindows(QStringLiteral("empEditView"));
        const QList<QQuickWindow *> dialogs = EkTest::shownWindows(QStringLiteral("changePassWordDialog"));
#ifdef PASSWORD_VIEWS_QML
        QQuickWindow *main = ProgramSteps::qmlMainWindow();
        if (!EkTest::activateWindow(main, kWaitMs))
            return nullptr;
        QmlDoorSteps::showOrgTop();
        for (const QString &department : departments)
            QmlDoorSteps::clickInMainView({ "treeRow_dept" + department });
        const QString row = "treeRow_" + ekid;
        if (QTest::currentTestFailed() || !QTest::qWaitFor([&] { return EkTest::itemShown(main, row); }, kWaitMs))
            return nullptr;
        EkTest::click(main, row, Qt::RightButton);
#else
        if (!MainWindowSteps::activateMainWindow(kWaitMs))
            return nullptr;
        MainWindowSteps::clickTab(2);
        QList<MainWindowSteps::TreeStep> path;
        for (const QString &department : departments) {
            path.append({ TreeModel::DeptNoRole, department });
            if (!QTest::qWaitFor([&] { return MainWindowSteps::rowAt(path).isValid(); }, kWaitMs)
                || !MainWindowSteps::expandTreeRow(MainWindowSteps::rowAt(path), kWaitMs))
                return nullptr;
        }
        QModelIndex member;
        if (!QTest::qWaitFor(
                [&] { return (member = MainWindowSteps::treeRow(MainWindowSteps::rowAt(path), TreeModel::ContactEkidRole, ekid)).isValid(); },
                kWaitMs))
            return nullptr;
        MainWindowSteps::rightClickTreeRow(member);
        if (QTest::currentTestFailed())
            return nullptr;
#endif
        if (!EntryPointSteps::clickMenuEntry(Core::getInstance()->lastMenu(), QStringLiteral("编辑成员")))
            return nullptr;
        QQuickWindow *form = nullptr;
        if (!QTest::qWaitFor([&] { return (form = EkTest::shownWindowBesides(QStringLiteral("empEditView"), forms)) && form->isExposed(); },
                kWaitMs)
            || !EkTest::activateWindow(form, kWaitMs)
            || !QTest::qWaitFor([&] { return EkTest::itemShown(form, QStringLiteral("memberPasswordButton")); }, kWaitMs))
            return nullptr;
        EkTest::click(form, QStringLiteral("memberPasswordButton"));
        QQuickWindow *dialog = nullptr;
        if (!QTest::qWaitFor(
                [&] { return (dialog = EkTest::shownWindowBesides(QStringLiteral("changePassWordDialog"), dialogs)) && dialog->isExposed(); },
                kWaitMs))
            return nullptr;
        return EkTest::activateWindow(dialog, kWaitMs) ? dialog : nullptr;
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
        m_harness.server().control(QStringLiteral("hold 87/9 off"));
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
    // The first answer after it may be the late one of the change given up, so the dialog says the
    // outcome is not known and stays; the next change is answered as its own.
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
        const QRegularExpression done("password change ekid=10001 of 10003 done");
        const int before = m_harness.server().countLogLines(done);
        EkTest::click(memberDialog(), QStringLiteral("memberPasswordOk"));
        QVERIFY(m_harness.server().waitForLog(done, before + 1));
        QTRY_COMPARE_WITH_TIMEOUT(EkTest::itemText(memberDialog(), QStringLiteral("memberPasswordAlert")),
            AnswerTeller::notKnownText(), kWaitMs);
        EkTest::screenshot(memberDialog(), kShots + QStringLiteral("member-not-known.png"));
        QVERIFY(EkTest::windowItem(memberDialog(), QStringLiteral("memberPasswordOk"))->isEnabled());
        EkTest::click(memberDialog(), QStringLiteral("memberPasswordOk"));
        QVERIFY(m_harness.server().waitForLog(done, before + 2));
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

    // "设置成员密码" of 李娜 and of 王芳, each from her own member form, both sent while the
    // service holds the answers and gives them one at a time: the first dialog closes and its form
    // says so while the second still waits, telling nothing; its own answer then closes it.
    void twoChangesEachTakeTheirOwnAnswer()
    {
        QQuickWindow *lina = openMemberDialogOf({ "3" }, "10003");
        QVERIFY(lina);
        QVERIFY(EkTest::typeText(lina, QStringLiteral("memberPasswordField"), QStringLiteral("n3wpass8"), kWaitMs));
        QQuickWindow *wang = openMemberDialogOf({ "2", "4" }, "10002");
        QVERIFY(wang);
        QVERIFY(EkTest::typeText(wang, QStringLiteral("memberPasswordField"), QStringLiteral("n3wpass9"), kWaitMs));
        QVERIFY(!m_harness.server().control(QStringLiteral("hold 87/9 on")).contains("error"));
        const QRegularExpression held(QStringLiteral("command 87/9 held"));
        for (QQuickWindow *dialog : { lina, wang }) {
            QVERIFY(EkTest::activateWindow(dialog, kWaitMs));
            const int before = m_harness.server().countLogLines(held);
            EkTest::click(dialog, QStringLiteral("memberPasswordOk"));
            QVERIFY(m_harness.server().waitForLog(held, before + 1));
        }
        QPointer<QQuickWindow> linaShown(lina);
        QPointer<QQuickWindow> wangShown(wang);

        QCOMPARE(m_harness.server().control(QStringLiteral("hold 87/9 next")).value("answered").toInt(), 1);
        QVERIFY(m_harness.server().waitForLog(QRegularExpression("password change ekid=10001 of 10003 done")));
        QTRY_VERIFY_WITH_TIMEOUT(!linaShown || !linaShown->isVisible(), kWaitMs);
        QVERIFY2(wangShown && wangShown->isVisible(), "王芳's dialog took 李娜's answer");
        QCOMPARE(EkTest::itemText(wang, QStringLiteral("memberPasswordAlert")), QString());
        QVERIFY(!EkTest::windowItem(wang, QStringLiteral("memberPasswordOk"))->isEnabled());
        EkTest::screenshot(wang, kShots + QStringLiteral("second-member-waits.png"));

        QVERIFY(!m_harness.server().control(QStringLiteral("hold 87/9 off")).contains("error"));
        QVERIFY(m_harness.server().waitForLog(QRegularExpression("password change ekid=10001 of 10002 done")));
        QTRY_VERIFY_WITH_TIMEOUT(!wangShown || !wangShown->isVisible(), kWaitMs);
    }
};

#ifdef PASSWORD_VIEWS_QML
EK_TEST_QML_PROGRAM_MAIN(TestPasswordViews)
#else
EK_TEST_PROGRAM_MAIN(TestPasswordViews)
#endif
#include "tst_passwordviews.moc"
