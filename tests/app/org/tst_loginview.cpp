#include "cdatabase.h"
#include "testscene.h"
#include "core.h"
#include "csystemtrayicon.h"
#include "devserverprocess.h"
#include "entrypointsteps.h"
#include "ekqmlprogrammain.h"
#include "ekquickitems.h"
#include "keyring.h"
#include "logincontroller.h"
#include "onlinestatcontroller.h"
#include "orgarchcontroller.h"
#include "orgsteps.h"
#include "peerprocess.h"
#include "programsteps.h"
#include "qmldoorsteps.h"
#include "registercontroller.h"
#include "treemodel.h"
#include "utils.h"
#include "windowcontroller.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlQuery>

#include <functional>

namespace {
const QString kPassword = QStringLiteral("s3cret-seed");
const QString kPhone = QStringLiteral("13800010001"); // 张伟, organisation 1001
const int kWaitMs = 20000;

using EkTest::screenshot;
using ProgramSteps::logInThroughView;
using ProgramSteps::qmlLoginWindow;
} // namespace

// The QML log-in road on a real X server against the stand-in service: the log-in view and its
// answers, the directory it loads, log-out, password change, the demo account and the
// registration of an organisation.
class TestLoginView : public EkTest::CleanStart
{
    Q_OBJECT

private:
    DevServerProcess m_server;

    QObject *root() { return Core::getInstance()->getQmlApplicationEngine()->rootObjects().value(0); }
    OrgArchController *org() { return OrgArchController::getInstance(); }

    static QRectF sceneRect(QQuickItem *shown) { return shown->mapRectToScene(QRectF(0, 0, shown->width(), shown->height())); }

    static QQuickItem *item(QQuickWindow *window, const char *name)
    {
        return window ? window->findChild<QQuickItem *>(QLatin1String(name)) : nullptr;
    }

    // Clicks the middle of a control, as the user does.
    static void click(QQuickWindow *window, const char *name)
    {
        QQuickItem *control = item(window, name);
        QVERIFY2(control && control->isVisible(), name);
        const QPointF centre = control->mapToScene(QPointF(control->width() / 2, control->height() / 2));
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }

    static void type(QQuickWindow *window, const char *name, const QString &text)
    {
        QQuickItem *field = item(window, name);
        QVERIFY2(field, name);
        field->setProperty("text", text);
    }

    QString message() { return item(qmlLoginWindow(), "loginMessage")->property("text").toString(); }

    // The row of the account drop-down that shows the text; -1 when none does.
    static int dropRowShowing(QQuickItem *drop, const QString &text)
    {
        for (int row = 0; row < drop->property("count").toInt(); ++row) {
            QQuickItem *shown = EkTest::findItem(drop, QStringLiteral("accountRowText%1").arg(row));
            if (shown && shown->isVisible() && shown->property("text").toString() == text)
                return row;
        }
        return -1;
    }

    static int employeeRows()
    {
        QSqlQuery query(CDatabase::getInstance()->connection());
        query.exec("select count(*) from emp");
        return query.next() ? query.value(0).toInt() : -1;
    }

    // A window created by the root view, found by its object name.
    static QQuickWindow *window(const char *name)
    {
        for (QWindow *candidate : QGuiApplication::topLevelWindows())
            if (candidate->objectName() == QLatin1String(name))
                return qobject_cast<QQuickWindow *>(candidate);
        return nullptr;
    }

    // Asks the root view to open one of its windows and waits until it shows.
    QQuickWindow *openFromRoot(const char *method, const char *name)
    {
        if (qstrcmp(method, "openRegisterWindow") == 0)
            QMetaObject::invokeMethod(root(), method, Q_ARG(QVariant, ""), Q_ARG(QVariant, ""));
        else
            QMetaObject::invokeMethod(root(), method);
        QQuickWindow *opened = window(name);
        if (opened && !EkTest::waitUntil([&] { return opened->isExposed(); }, 10000))
            return nullptr;
        return opened;
    }

    // "注册组织" of the log-in view clicked, and the registration window it shows.
    QQuickWindow *openRegistration()
    {
        click(qmlLoginWindow(), "registerLink");
        QQuickWindow *opened = nullptr;
        (void)QTest::qWaitFor([&] { return (opened = EkTest::shownWindow("registerWindow")) && opened->isExposed(); }, kWaitMs);
        return opened;
    }

    bool logOutSent(int fromLine)
    {
        return EkTest::waitUntil([&] {
            for (const DevReceived &packet : m_server.received(fromLine))
                if (packet.origin.startsWith("tcp/sub") && packet.command == 35)
                    return true;
            return false;
        }, kWaitMs);
    }

    void logOut()
    {
        const int line = m_server.logLines().size();
        Core::getInstance()->getSystemTrayIcon()->slot_onLogout();
        QVERIFY(logOutSent(line));
        QTRY_VERIFY_WITH_TIMEOUT(qmlLoginWindow()->isVisible(), kWaitMs);
        QVERIFY(!LoginController::getInstance()->getLogined());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(ProgramSteps::waitForGlobalInit());
        QVERIFY2(m_server.start({ "--seed-password", kPassword, "--employees", "300" }), qPrintable(m_server.errorText()));
        ProgramSteps::useServer(m_server);
        QVERIFY(qmlLoginWindow());
        QTRY_VERIFY_WITH_TIMEOUT(qmlLoginWindow()->isExposed(), 10000);
    }

    // After a failure: logged out, and no window of the failed function left for the next one.
    void cleanup()
    {
        for (const char *held : { "hold 87/8 off", "hold 52 off" })
            m_server.control(QString::fromLatin1(held));
        if (QTest::currentTestFailed())
            ProgramSteps::endFailedSession(qmlLoginWindow());
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("shown");
        QTest::newRow("checked in the view") << "" << kPassword << "用户名不能为空";
        QTest::newRow("1 account left") << "13800010005@1001" << kPassword << "登录失败";
        QTest::newRow("2 no such account") << "13899999999@1001" << kPassword << "帐号不存在";
        QTest::newRow("3 wrong password") << kPhone + "@1001" << "wrong-pass" << "密码错误";
        QTest::newRow("4 no such organisation") << kPhone + "@9999" << kPassword << "企业不存在";
    }

    void refusals()
    {
        QFETCH(QString, account);
        QFETCH(QString, password);
        QFETCH(QString, shown);
        type(qmlLoginWindow(), "accountField", account);
        type(qmlLoginWindow(), "passwordField", password);
        click(qmlLoginWindow(), "loginButton");
        QTRY_COMPARE_WITH_TIMEOUT(message(), shown, kWaitMs);
        QCOMPARE(item(qmlLoginWindow(), "loginButton")->property("text").toString(), QString("登  录"));
        if (shown == "密码错误")
            QCOMPARE(item(qmlLoginWindow(), "passwordField")->property("text").toString(), QString());
        QVERIFY(qmlLoginWindow()->isVisible());
        QVERIFY(!LoginController::getInstance()->getLogined());
    }

    // A phone typed in the account box (11 characters, no "@") asks the service for its
    // organisations. Each comes as a row of the drop-down, the phone "@" the organisation, which
    // fills the box when clicked.
    void typedPhoneOffersItsOrganisations()
    {
        QQuickWindow *login = qmlLoginWindow();
        QSignalSpy answers(org(), &OrgArchController::recvEnList);
        QVERIFY(EkTest::retypeText(login, "accountField", "13800010004", kWaitMs));
        QVERIFY(answers.count() || answers.wait(kWaitMs));
        QQuickItem *drop = item(login, "accountDrop");
        int row = -1;
        QTRY_VERIFY_WITH_TIMEOUT((row = dropRowShowing(drop, "13800010004@1001  Ekvo")) >= 0, kWaitMs);
        screenshot(login, "loginview-offered-phone.png");
        QQuickItem *entry = EkTest::findItem(drop, QStringLiteral("accountRow%1").arg(row));
        QVERIFY(EkTest::clickItem(login, entry));
        QTRY_COMPARE(item(login, "accountField")->property("text").toString(), QString("13800010004@1001"));
        QTRY_COMPARE(drop->property("count").toInt(), 0);
        type(login, "accountField", "");
    }

    // A phone typed while the service holds its look-up, then changed to one of no organisation:
    // the first number's answer, come late, lists nothing under the second, and the second's
    // answer lists nothing either.
    void lateLookUpListsNothingUnderAnotherPhone()
    {
        QQuickWindow *login = qmlLoginWindow();
        QQuickItem *drop = item(login, "accountDrop");
        const QRegularExpression held(QStringLiteral("command 87/8 held"));
        const int heldBefore = m_server.countLogLines(held);
        QVERIFY(!m_server.control(QStringLiteral("hold 87/8 on")).contains("error"));
        QSignalSpy answers(org(), &OrgArchController::recvEnList);
        QVERIFY(EkTest::retypeText(login, "accountField", kPhone, kWaitMs));
        QVERIFY(m_server.waitForLog(held, heldBefore + 1));
        QTest::keyClick(login, Qt::Key_End);
        QTest::keyClick(login, Qt::Key_Backspace);
        QTest::keyClick(login, Qt::Key_9);
        QTRY_COMPARE(item(login, "accountField")->property("text").toString(), QString("13800010009"));
        QVERIFY(m_server.waitForLog(held, heldBefore + 2));

        QCOMPARE(m_server.control(QStringLiteral("hold 87/8 next")).value("answered").toInt(), 1);
        QVERIFY(answers.count() == 1 || answers.wait(kWaitMs));
        QCOMPARE(dropRowShowing(drop, "13800010009@1001  Ekvo"), -1);
        QCOMPARE(drop->property("count").toInt(), 0);
        QCOMPARE(answers.at(0).value(1).toString(), kPhone);
        QVERIFY(!m_server.control(QStringLiteral("hold 87/8 off")).contains("error"));
        QVERIFY(answers.count() == 2 || answers.wait(kWaitMs));
        QCOMPARE(drop->property("count").toInt(), 0);
        QCOMPARE(answers.at(1).value(1).toString(), QString("13800010009"));
        screenshot(login, "loginview-late-lookup.png");
        type(login, "accountField", "");
    }

    // What 登录 refuses before the at sign is not offered: neither a user number nor eight
    // characters up to an "@" ask the service (the widget form, which logs in with them, does).
    // A phone typed after them is the mark: the service answers in order, so by its answer any
    // question about them would have been answered too.
    void typedUserNumberIsNotOffered_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("user number") << "zhangwei";
        QTest::newRow("account number before the @") << "10004@10";
    }

    void typedUserNumberIsNotOffered()
    {
        QFETCH(QString, typed);
        QQuickWindow *login = qmlLoginWindow();
        const QRegularExpression asked("organisations of " + QRegularExpression::escape(typed.section('@', 0, 0)) + ":");
        const QRegularExpression mark("organisations of 13800010004:");
        const int askedBefore = m_server.countLogLines(asked);
        const int marksBefore = m_server.countLogLines(mark);
        QVERIFY(EkTest::retypeText(login, "accountField", typed, kWaitMs));
        screenshot(login, QStringLiteral("loginview-not-offered-%1.png").arg(QTest::currentDataTag()).replace(' ', '-'));
        QVERIFY(EkTest::retypeText(login, "accountField", "13800010004", kWaitMs));
        QVERIFY(EkTest::waitUntil([&] { return m_server.countLogLines(mark) > marksBefore; }, kWaitMs));
        QCOMPARE(m_server.countLogLines(asked), askedBefore);
        type(login, "accountField", "");
    }

    void logInLoadsTheDirectory()
    {
        QSignalSpy loaded(org(), &OrgArchController::loadCompleteResult);
        screenshot(qmlLoginWindow(), "loginview.png");
        // The password typed into its field and sent with Enter, so the field keeps the keys.
        QSignalSpy answers(org(), &OrgArchController::loginOrgResult);
        type(qmlLoginWindow(), "accountField", kPhone + "@1001");
        type(qmlLoginWindow(), "passwordField", kPassword);
        click(qmlLoginWindow(), "passwordField");
        QTRY_VERIFY(item(qmlLoginWindow(), "passwordField")->property("cursorVisible").toBool());
        QTest::keyClick(qmlLoginWindow(), Qt::Key_Return);
        QVERIFY(answers.count() || answers.wait(kWaitMs));
        QCOMPARE(answers.first().first().toMap().value("result").toInt(), 0);
        QVERIFY(loaded.count() || loaded.wait(kWaitMs));
        QTRY_VERIFY_WITH_TIMEOUT(employeeRows() >= 300, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!qmlLoginWindow()->isVisible(), kWaitMs);
        // The hidden log-in window blinks no caret: its timer woke the idle program twice a second.
        for (const char *field : { "accountField", "passwordField" })
            QVERIFY2(!item(qmlLoginWindow(), field)->property("cursorVisible").toBool(), field);
        QVERIFY(LoginController::getInstance()->getLogined());
        QCOMPARE(LoginController::getInstance()->getAccount().value(0).toMap().value("userid").toString(), kPhone + "@1001");
        QCOMPARE(Utils::getInstance()->readConfig("lastorgid", "login").toString(), QString("1001"));
        // The organisation group with its first page: the top-level departments.
        TreeModel *tree = Core::getInstance()->getTreeModel();
        QCOMPARE(tree->rowCount(), 3);
        const QModelIndex group = tree->index(1, 0);
        QCOMPARE(tree->data(group, TreeModel::ModelTypeRole).toString(), QString("1"));
        QTRY_VERIFY_WITH_TIMEOUT(tree->rowCount(group) >= 3, kWaitMs);
        QCOMPARE(tree->data(tree->index(0, 0, group), TreeModel::NodeTypeRole).toString(), QString("dept"));
    }

    void logOutReturnsToTheLogInView()
    {
        if (!LoginController::getInstance()->getLogined())
            QCOMPARE(logInThroughView(kPhone + "@1001", kPassword), 0);
        logOut();
        QCOMPARE(item(qmlLoginWindow(), "accountField")->property("text").toString(), kPhone + "@1001");
        // The password of the account filled in takes what is typed next.
        QVERIFY(EkTest::activateWindow(qmlLoginWindow(), kWaitMs));
        QTRY_COMPARE(qmlLoginWindow()->activeFocusItem(), item(qmlLoginWindow(), "passwordField"));
    }

    // The account signs in on another device: this session ends at once and the log-in view says
    // why; the other device keeps its session.
    void signingInElsewhereEndsTheSession()
    {
        QCOMPARE(logInThroughView(kPhone + "@1001", kPassword), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!qmlLoginWindow()->isVisible(), kWaitMs);
        PeerOptions options;
        options.loginPort = m_server.loginPort();
        PeerProcess elsewhere;
        QVERIFY2(elsewhere.start(options), qPrintable(elsewhere.errorText()));
        QCOMPARE(OrgSteps::logIn(elsewhere, "zhangwei", kPassword).value("result").toInt(-1), 0);
        QTRY_VERIFY_WITH_TIMEOUT(qmlLoginWindow()->isVisible(), kWaitMs);
        QVERIFY(!LoginController::getInstance()->getLogined());
        QTRY_COMPARE(message(), QString("您的帐号已在其他地方登录"));
        QVERIFY(item(qmlLoginWindow(), "loginMessage")->isVisible());
        screenshot(qmlLoginWindow(), "loginview-signed-in-elsewhere.png");
        const auto sessionsOfZhangWei = [this] {
            int sessions = 0;
            for (const QJsonValue &login : m_server.control("logins").value("logins").toArray())
                sessions += login.toObject().value("ekid").toInt() == 10001 ? 1 : 0;
            return sessions;
        };
        QTRY_COMPARE_WITH_TIMEOUT(sessionsOfZhangWei(), 1, kWaitMs);
        QVERIFY(elsewhere.stop());
    }

    // Without a keyring "记住密码" keeps nothing: the log-in view says why, once the keyring has
    // failed, and picking the remembered account from the drop-down fills it in without a fault.
    void rememberedPasswordWithoutKeyring()
    {
        Keyring::forgetUnavailable();
        QVERIFY(!item(qmlLoginWindow(), "keyringNotice")->isVisible());
        type(qmlLoginWindow(), "accountField", kPhone + "@1001");
        type(qmlLoginWindow(), "passwordField", kPassword);
        if (!item(qmlLoginWindow(), "rememberBox")->property("checked").toBool())
            click(qmlLoginWindow(), "rememberBox");
        QTRY_VERIFY(item(qmlLoginWindow(), "rememberBox")->property("checked").toBool());
        click(qmlLoginWindow(), "loginButton");
        QTRY_VERIFY_WITH_TIMEOUT(LoginController::getInstance()->getLogined(), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!Keyring::unavailableReason().isEmpty(), kWaitMs);
        logOut();
        QTRY_COMPARE(item(qmlLoginWindow(), "keyringNotice")->property("text").toString(),
            QString("系统密钥环不可用，密码未保存"));
        QVERIFY(item(qmlLoginWindow(), "keyringNotice")->isVisible());
        screenshot(qmlLoginWindow(), "loginview-no-keyring.png");

        static QStringList faults;
        faults.clear();
        const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
            if (type != QtDebugMsg && text.contains("Error"))
                faults << text;
        });
        type(qmlLoginWindow(), "accountField", "");
        QVERIFY(EkTest::typeText(qmlLoginWindow(), "accountField", "1380001"));
        QQuickItem *drop = item(qmlLoginWindow(), "accountDrop");
        QTRY_VERIFY(drop->property("count").toInt() >= 1);
        // The form makes room for the rows in its next frame: until then the fields below cover them.
        EkTest::waitForLayout(qmlLoginWindow());
        QQuickItem *first = nullptr;
        QTRY_VERIFY((first = EkTest::findItem(drop, "accountRow0")) && first->isVisible());
        const QPointF centre = first->mapToScene(QPointF(20, first->height() / 2));
        QTest::mouseClick(qmlLoginWindow(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        QTRY_COMPARE(drop->property("count").toInt(), 0);
        qInstallMessageHandler(previous);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
        QCOMPARE(item(qmlLoginWindow(), "accountField")->property("text").toString(), kPhone + "@1001");
        Keyring::forgetUnavailable();
    }

    // 赵敏 is asked for a new password and has the settings open when she logs out from the tray:
    // both go with her session, and 张伟, who logs in next, sees neither, so nothing typed there
    // goes out for her account.
    void accountWindowsCloseAtLogOut()
    {
        QCOMPARE(logInThroughView(QStringLiteral("13800010006@1001"), QStringLiteral("907381")), 0);
        QTRY_VERIFY_WITH_TIMEOUT(window("changePasswordWindow") && window("changePasswordWindow")->isExposed(), kWaitMs);
        QVERIFY(EntryPointSteps::clickTrayEntry(QStringLiteral("设置")));
        QTRY_VERIFY_WITH_TIMEOUT(window("settingView") && window("settingView")->isExposed(), kWaitMs);
        screenshot(window("changePasswordWindow"), "loginview-prompt-before-logout.png");
        const int line = m_server.logLines().size();
        QVERIFY(EntryPointSteps::clickTrayEntry(QStringLiteral("注销")));
        QVERIFY(logOutSent(line));
        QTRY_VERIFY_WITH_TIMEOUT(qmlLoginWindow()->isVisible(), kWaitMs);
        QTRY_COMPARE(EkTest::shownWindowNames(), QStringList { "loginView" });

        QSignalSpy loaded(org(), &OrgArchController::loadCompleteResult);
        QCOMPARE(logInThroughView(kPhone + "@1001", kPassword), 0);
        QVERIFY(loaded.count() || loaded.wait(kWaitMs));
        QTRY_VERIFY_WITH_TIMEOUT(window("mainView") && window("mainView")->isExposed(), kWaitMs);
        QVERIFY(!EkTest::shownWindowNames().contains("changePasswordWindow"));
        QVERIFY(!EkTest::shownWindowNames().contains("settingView"));
        logOut();
    }

    // 张伟, the administrator, has 组织信息, 创建组织, 我的手机 and a new department's form open
    // when he logs out from the tray: every one of them goes with his session, and 王芳, who logs in
    // next, finds none of them, so nothing typed there goes out on her session.
    void organisationWindowsCloseAtLogOut()
    {
        QSignalSpy loaded(org(), &OrgArchController::loadCompleteResult);
        QCOMPARE(logInThroughView(kPhone + "@1001", kPassword), 0);
        QVERIFY(loaded.count() || loaded.wait(kWaitMs));
        QQuickWindow *main = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((main = ProgramSteps::qmlMainWindow()) && main->isExposed(), kWaitMs);
        const QStringList opened { "organizationView", "newOrganizationView", "myPhoneWindow", "deptEditView" };
        const auto openFromMain = [&](const QString &name, const std::function<void()> &clicks) {
            QVERIFY(EkTest::activateWindow(main, kWaitMs));
            clicks();
            QVERIFY2(QmlDoorSteps::waitForShownWindow(name), qPrintable(name));
        };
        openFromMain("organizationView", [] {
            QmlDoorSteps::showOrgTop();
            QmlDoorSteps::clickInMainView({ "organizationButton" });
        });
        openFromMain("newOrganizationView", [] {
            QmlDoorSteps::showOrgTop();
            QmlDoorSteps::clickInMainView({ "newOrganizationButton" });
        });
        openFromMain("myPhoneWindow", [main] {
            QmlDoorSteps::showOrgTop();
            QVERIFY(EkTest::clickNamed(main, "treeRow_myPhone", Qt::LeftButton, true));
        });
        openFromMain("deptEditView", [] {
            QmlDoorSteps::showOrgTop();
            QmlDoorSteps::rightClickBelowOrgRows();
            QVERIFY(EntryPointSteps::clickPoppedUpEntry(QStringLiteral("新增部门")));
        });
        for (const QString &name : opened)
            QVERIFY2(EkTest::shownWindowNames().contains(name), qPrintable(EkTest::shownWindowNames().join(' ')));
        screenshot(EkTest::shownWindow("organizationView"), "loginview-organisation-before-logout.png");

        const int line = m_server.logLines().size();
        QVERIFY(EntryPointSteps::clickTrayEntry(QStringLiteral("注销")));
        QVERIFY(logOutSent(line));
        QTRY_VERIFY_WITH_TIMEOUT(qmlLoginWindow()->isVisible(), kWaitMs);
        QTRY_COMPARE(EkTest::shownWindowNames(), QStringList { "loginView" });

        loaded.clear();
        QCOMPARE(logInThroughView("13800010002@1001", kPassword), 0);
        QVERIFY(loaded.count() || loaded.wait(kWaitMs));
        QTRY_VERIFY_WITH_TIMEOUT((main = ProgramSteps::qmlMainWindow()) && main->isExposed(), kWaitMs);
        for (const QString &name : opened)
            QVERIFY2(!EkTest::shownWindowNames().contains(name), qPrintable(EkTest::shownWindowNames().join(' ')));
        // No organisation change (87/1) went out after the log-out.
        QCOMPARE(m_server.logLines().mid(line).filter(QRegularExpression("^org sub=1 ")), QStringList());
        logOut();
    }

    // An account still on the organisation's default password is asked for a new one once its
    // directory is loaded; the change logs out, the log-in view says it was made, and the new
    // password logs in without the prompt.
    void newcomerIsAskedForANewPassword()
    {
        const QString newcomer = QStringLiteral("13800010006@1001");
        const QString initial = QStringLiteral("907381");
        QSignalSpy loaded(org(), &OrgArchController::loadCompleteResult);
        QCOMPARE(logInThroughView(newcomer, initial), 0);
        QTRY_VERIFY_WITH_TIMEOUT(window("changePasswordWindow") && window("changePasswordWindow")->isExposed(), kWaitMs);
        QQuickWindow *change = window("changePasswordWindow");
        type(change, "oldPasswordField", initial);
        type(change, "newPasswordField", initial);
        type(change, "confirmPasswordField", initial);
        click(change, "changeButton");
        QTRY_COMPARE(item(change, "passwordAlert")->property("text").toString(), QString("新密码不能与原密码相同"));
        // The red line has a place of its own in the window, below the buttons, not over them.
        const QRectF alert = sceneRect(item(change, "passwordAlert"));
        QVERIFY(QRectF(0, 0, change->width(), change->height()).contains(alert));
        for (const char *button : { "changeButton", "closeButton" })
            QVERIFY2(!alert.intersects(sceneRect(item(change, button))), button);
        screenshot(change, "loginview-initial-password-alert.png");
        type(change, "oldPasswordField", "not-the-one");
        type(change, "newPasswordField", "n3w-pass");
        type(change, "confirmPasswordField", "n3w-pass");
        click(change, "changeButton");
        QTRY_COMPARE(item(change, "passwordAlert")->property("text").toString(), QString("旧密码输入错误"));
        screenshot(change, "loginview-initial-password.png");

        // Off line the change is not sent: the prompt says why and stays.
        QVERIFY(EntryPointSteps::clickTrayEntry(QStringLiteral("离线")));
        QTRY_COMPARE_WITH_TIMEOUT(OnlineStatController::getInstance()->getOnlineStat(), 1, kWaitMs);
        QVERIFY(EkTest::activateWindow(change, kWaitMs));
        const int offLine = m_server.logLines().size();
        type(change, "oldPasswordField", initial);
        type(change, "newPasswordField", "n3w-pass");
        type(change, "confirmPasswordField", "n3w-pass");
        click(change, "changeButton");
        QTRY_COMPARE(item(change, "passwordAlert")->property("text").toString(), QString("您已处于离线状态，请上线后再次尝试"));
        screenshot(change, "loginview-initial-password-offline.png");
        QVERIFY(EntryPointSteps::clickTrayEntry(QStringLiteral("在线")));
        QTRY_COMPARE_WITH_TIMEOUT(OnlineStatController::getInstance()->getOnlineStat(), 0, kWaitMs);
        QVERIFY(m_server.logLines().mid(offLine).filter(QRegularExpression("password change ekid=10006")).isEmpty());
        QVERIFY(EkTest::activateWindow(change, kWaitMs));

        const int line = m_server.logLines().size();
        type(change, "oldPasswordField", initial);
        type(change, "newPasswordField", "n3w-pass");
        type(change, "confirmPasswordField", "n3w-pass");
        click(change, "changeButton");
        QVERIFY(logOutSent(line));
        QTRY_VERIFY_WITH_TIMEOUT(qmlLoginWindow()->isVisible(), kWaitMs);
        QVERIFY(!EkTest::shownWindow("changePasswordWindow"));
        // The prompt went with the session: the log-in view tells the change.
        QTRY_COMPARE(message(), QString("修改成功"));
        QVERIFY(item(qmlLoginWindow(), "loginMessage")->isVisible());
        screenshot(qmlLoginWindow(), "loginview-initial-password-changed.png");
        QCOMPARE(LoginController::getInstance()->getAccount().value(0).toMap().value("password").toString(), QString());

        QCOMPARE(logInThroughView(newcomer, initial), 3);
        loaded.clear();
        QCOMPARE(logInThroughView(newcomer, "n3w-pass"), 0);
        QVERIFY(loaded.wait(kWaitMs) || !loaded.isEmpty());
        QVERIFY(!EkTest::shownWindow("changePasswordWindow"));
        logOut();
    }

    // The tray's settings: the automatic log-in and forgetting the password of an account logged
    // in with "记住密码", then "密码修改", which checks the old password and logs out on a change.
    void settingsWindowChangesThePassword()
    {
        const QString lina = QStringLiteral("13800010003@1001");
        if (!item(qmlLoginWindow(), "rememberBox")->property("checked").toBool())
            click(qmlLoginWindow(), "rememberBox");
        QCOMPARE(logInThroughView(lina, kPassword), 0);
        QVERIFY(EntryPointSteps::clickTrayEntry(QStringLiteral("设置")));
        QQuickWindow *settings = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((settings = window("settingView")) && settings->isExposed(), kWaitMs);
        const auto autoLogin = [] {
            QSqlQuery query(CDatabase::getInstance()->connection());
            query.exec("select autologin from account where ekid = '10003'");
            return query.next() ? query.value(0).toInt() : -1;
        };
        QQuickItem *autoLoginBox = item(settings, "autoLoginBox");
        QTRY_VERIFY(autoLoginBox->isEnabled());
        QVERIFY(!autoLoginBox->property("checked").toBool());
        click(settings, "autoLoginBox");
        QTRY_COMPARE(autoLogin(), 1);
        QVERIFY(LoginController::getInstance()->getAutoLogin());
        screenshot(settings, "settings-basic.png");
        click(settings, "forgetPasswordButton");
        QTRY_COMPARE(autoLogin(), 0);
        QVERIFY(!autoLoginBox->isEnabled() && !autoLoginBox->property("checked").toBool());
        QVERIFY(!item(settings, "forgetPasswordButton")->isEnabled());
        QVERIFY(!LoginController::getInstance()->getRememberPassword());

        click(settings, "passwordTab");
        QTRY_VERIFY(item(settings, "changePasswordButton")->isVisible());
        const QRegularExpression sent("password change ekid=10003");
        type(settings, "oldPasswordField", "not-the-one");
        type(settings, "newPasswordField", "lin4pass");
        type(settings, "confirmPasswordField", "lin4pass");
        click(settings, "changePasswordButton");
        QTRY_COMPARE(item(settings, "passwordAlert")->property("text").toString(), QString("旧密码输入错误"));
        QCOMPARE(m_server.countLogLines(sent), 0);
        screenshot(settings, "settings-password.png");

        const int line = m_server.logLines().size();
        type(settings, "oldPasswordField", kPassword);
        click(settings, "changePasswordButton");
        QVERIFY(logOutSent(line));
        QTRY_VERIFY_WITH_TIMEOUT(qmlLoginWindow()->isVisible(), kWaitMs);
        QVERIFY(!EkTest::shownWindow("settingView"));
        QTRY_COMPARE(message(), QString("修改成功"));
        QCOMPARE(m_server.countLogLines(sent), 1);
        QCOMPARE(logInThroughView(lina, "lin4pass"), 0);
        logOut();
    }

    // "组织信息" under the organisation tab, for an employee: the own telephone, which the
    // stand-in and the stored directory keep; the organisation's fields are not editable.
    void organisationWindowEditsTheOwnTelephone()
    {
        QSignalSpy loaded(org(), &OrgArchController::loadCompleteResult);
        QCOMPARE(logInThroughView("13800010002@1001", kPassword), 0);
        QVERIFY(loaded.wait(kWaitMs) || !loaded.isEmpty());
        // The whole directory stored first: the edit's refresh is a download of its own.
        QTRY_VERIFY_WITH_TIMEOUT(
            ProgramSteps::count("select count(*) from emp where loginekid = '10002'") >= 300, kWaitMs);
        QQuickWindow *main = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((main = ProgramSteps::qmlMainWindow()) && main->isExposed(), kWaitMs);
        QVERIFY(EkTest::activateWindow(main, kWaitMs));
        EkTest::click(main, "orgTab");
        QTRY_VERIFY_WITH_TIMEOUT(EkTest::itemShown(main, "organizationButton"), kWaitMs);
        EkTest::click(main, "organizationButton");
        QQuickWindow *view = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((view = EkTest::shownWindow("organizationView")) && view->isExposed(), kWaitMs);
        QVERIFY(!item(view, "orgNameField")->isEnabled());
        QCOMPARE(EkTest::itemText(view, "ownTelField"), QString("010-62800002"));
        QVERIFY(EkTest::retypeText(view, "ownTelField", "010-88886666", kWaitMs));
        EkTest::click(view, "orgSaveButton");
        QTRY_COMPARE_WITH_TIMEOUT(EkTest::itemText(view, "noticeText"), QString("编辑成功"), kWaitMs);
        screenshot(view, "organization-own-telephone.png");
        QTRY_VERIFY_WITH_TIMEOUT(m_server.countLogLines(QRegularExpression("employee edit .*10002")) >= 1, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(ProgramSteps::row("select tel from emp where loginekid = '10002' and ekid = '10002'", {}).value("tel").toString(),
            QString("010-88886666"), kWaitMs);
        view->close();
        QTRY_VERIFY(!EkTest::shownWindow("organizationView"));

        // "创建组织" names the password field it refuses; nothing goes to the service.
        EkTest::click(main, "newOrganizationButton");
        QQuickWindow *founding = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((founding = EkTest::shownWindow("newOrganizationView")) && founding->isExposed(), kWaitMs);
        QVERIFY(EkTest::retypeText(founding, "newOrgNameField", QStringLiteral("王芳的新公司"), kWaitMs));
        for (const auto &[admin, shown] : { std::pair { "", "管理员密码为6~16位" }, std::pair { "adm1npass", "默认密码为6~16位" } }) {
            item(founding, "newOrgAdminPasswordField")->setProperty("text", QString::fromUtf8(admin));
            EkTest::click(founding, "newOrgCreateButton");
            QTRY_COMPARE(EkTest::itemText(founding, "noticeText"), QString::fromUtf8(shown));
        }
        screenshot(founding, "neworganization-default-password.png");
        QCOMPARE(m_server.countLogLines(QRegularExpression("registration type=0")), 0);
        founding->close();
        QTRY_VERIFY(!EkTest::shownWindow("newOrganizationView"));
        logOut();
    }

    void demoAccountLogsIn()
    {
        QSignalSpy answers(org(), &OrgArchController::loginOrgResult);
        QQuickWindow *demo = openFromRoot("openExperienceFrame", "experienceWindow");
        QVERIFY(demo);
        type(demo, "experiencePhone", "13912345678");
        type(demo, "experienceName", "体验者");
        click(demo, "experienceStart");
        QTRY_VERIFY_WITH_TIMEOUT(!answers.isEmpty(), kWaitMs);
        QCOMPARE(answers.first().first().toMap().value("result").toInt(), 0);
        QTRY_VERIFY(!demo->isVisible());
        QVERIFY(org()->getIsExperience());
        QCOMPARE(Utils::getInstance()->readConfig("expF", "Experience").toString(), QString("1"));
        // The demo visit ends in the registration, filled in with the demo user.
        logOut();
        QQuickWindow *registration = window("registerWindow");
        QVERIFY(registration);
        QTRY_VERIFY(registration->isVisible());
        QCOMPARE(item(registration, "founderPhoneField")->property("text").toString(), QString("13912345678"));
        registration->close();
    }

    // "注册组织" of the log-in view: closing the window during the countdown of "获取验证码" ends
    // it, and the window opens again as new, where a code can be asked for at once; its
    // "服务及隐私协议" shows the agreement.
    void registrationOpensCleanAfterAClose()
    {
        QQuickWindow *registration = openRegistration();
        QVERIFY(registration);
        type(registration, "founderPhoneField", "13711113333");
        const QRegularExpression sent("auth code phone=13711113333 ");
        click(registration, "codeButton");
        QVERIFY(m_server.waitForLog(sent, 1, kWaitMs));
        QTRY_COMPARE(item(registration, "registerAlert")->property("text").toString(), QString("验证码已发,请注意查收"));
        QVERIFY(!item(registration, "codeButton")->property("enabled").toBool());
        QVERIFY(item(registration, "codeButton")->property("text").toString().endsWith("秒后再获取"));
        screenshot(registration, "loginview-register-countdown.png");

        click(registration, "registerCancel");
        QTRY_VERIFY(!registration->isVisible());
        registration = openRegistration();
        QVERIFY(registration);
        QCOMPARE(item(registration, "codeButton")->property("text").toString(), QString("获取验证码"));
        QVERIFY(item(registration, "codeButton")->property("enabled").toBool());
        QCOMPARE(item(registration, "registerAlert")->property("text").toString(), QString());
        QCOMPARE(item(registration, "founderPhoneField")->property("text").toString(), QString());
        screenshot(registration, "loginview-register-reopened.png");
        type(registration, "founderPhoneField", "13711113333");
        click(registration, "codeButton");
        QVERIFY(m_server.waitForLog(sent, 2, kWaitMs));
        QTRY_VERIFY(!item(registration, "codeButton")->property("enabled").toBool());

        click(registration, "agreementLink");
        QQuickWindow *agreement = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((agreement = EkTest::shownWindow("agreementView")) && agreement->isExposed(), kWaitMs);
        QVERIFY(EkTest::itemText(agreement, "agreementText").contains("个人信息"));
        screenshot(agreement, "loginview-register-agreement.png");
        click(agreement, "agreementClose");
        QTRY_VERIFY(!EkTest::shownWindow("agreementView"));

        click(registration, "registerCancel");
        QTRY_VERIFY(!registration->isVisible());
    }

    // A code asked for one phone while the service holds the answers, the window closed, opened
    // again and a code asked for another phone: the first phone's answer, come late, is not told
    // as the second's; the second's answer is.
    void lateCodeAnswerIsNotTheReopenedWindows()
    {
        const QRegularExpression held(QStringLiteral("command 52 held"));
        const int heldBefore = m_server.countLogLines(held);
        QVERIFY(!m_server.control(QStringLiteral("hold 52 on")).contains("error"));
        QSignalSpy answers(RegisterController::getInstance(), &RegisterController::recvAuthCode);
        QQuickWindow *registration = openRegistration();
        QVERIFY(registration);
        type(registration, "founderPhoneField", "13711113333");
        click(registration, "codeButton");
        QVERIFY(m_server.waitForLog(held, heldBefore + 1));
        click(registration, "registerCancel");
        QTRY_VERIFY(!registration->isVisible());
        registration = openRegistration();
        QVERIFY(registration);
        type(registration, "founderPhoneField", "13711114444");
        click(registration, "codeButton");
        QVERIFY(m_server.waitForLog(held, heldBefore + 2));

        QCOMPARE(m_server.control(QStringLiteral("hold 52 next")).value("answered").toInt(), 1);
        QVERIFY(answers.count() == 1 || answers.wait(kWaitMs));
        QCOMPARE(item(registration, "registerAlert")->property("text").toString(), QString());
        QCOMPARE(answers.at(0).first().toMap().value("phone").toString(), QString("13711113333"));
        QVERIFY(!m_server.control(QStringLiteral("hold 52 off")).contains("error"));
        QTRY_COMPARE_WITH_TIMEOUT(item(registration, "registerAlert")->property("text").toString(),
            QString("验证码已发,请注意查收"), kWaitMs);
        QCOMPARE(answers.at(1).first().toMap().value("phone").toString(), QString("13711114444"));
        click(registration, "registerCancel");
        QTRY_VERIFY(!registration->isVisible());
    }

    void registeringAnOrganisation()
    {
        // The previous account's password, as remembered, stands in the field.
        type(qmlLoginWindow(), "passwordField", kPassword);
        QQuickWindow *registration = openFromRoot("openRegisterWindow", "registerWindow");
        QVERIFY(registration);
        type(registration, "orgNameField", "测试注册组织有限公司");
        type(registration, "founderNameField", "赵六");
        type(registration, "founderPhoneField", "13711112222");
        type(registration, "founderPasswordField", "found3r-pass");
        const int line = m_server.logLines().size();
        click(registration, "codeButton");
        const QString code = m_server.waitForCapture(QRegularExpression("auth code phone=13711112222 code=(\\d+)"), line);
        QVERIFY(!code.isEmpty());
        type(registration, "codeField", code);
        click(registration, "registerOk");
        QTRY_VERIFY_WITH_TIMEOUT(!registration->isVisible(), kWaitMs);
        QVERIFY(message().startsWith("注册\"测试注册组织有限公司\"组织成功，组织号"));
        QVERIFY(item(qmlLoginWindow(), "accountField")->property("text").toString().startsWith("13711112222@"));
        QCOMPARE(item(qmlLoginWindow(), "passwordField")->property("text").toString(), QString());
        QTRY_VERIFY(item(qmlLoginWindow(), "passwordField")->hasActiveFocus());
        screenshot(qmlLoginWindow(), "loginview-registered.png");
        // The founder logs in with what he types next.
        for (const char key : QByteArray("found3r-pass"))
            QTest::keyClick(qmlLoginWindow(), key);
        click(qmlLoginWindow(), "loginButton");
        QTRY_VERIFY_WITH_TIMEOUT(LoginController::getInstance()->getLogined(), kWaitMs);
        logOut();
    }
};

EK_TEST_QML_PROGRAM_MAIN(TestLoginView)

#include "tst_loginview.moc"
