/*
 * Calls the log-in, password and demo-account controllers directly, without a window, and compares
 * what they return or emit with expected texts and maps. The controllers, the database models and
 * the settings are shared singletons, so what one test function leaves behind is there for the
 * next, and Qt Test runs the functions in the order they are declared. Input checks are
 * table-driven: a _data function fills the rows that its partner fetches one at a time. Password
 * changes answer later through a signal, matched to the call by its request number.
 */
#include "accounttablemodel.h"
#include "cdatabase.h"
#include "datamanager.h"
#include "ekcontact.h"
#include "ekglobal.h"
#include "ektimings.h"
#include "experiencecontroller.h"
#include "ektestgui.h"
#include "logincontroller.h"
#include "orgarchcontroller.h"
#include "passwordcontroller.h"
#include "utils.h"

#include <QScopeGuard>
#include <QSignalSpy>

// The log-in road's controllers for the QML views: the log-in form's checks and choices, password
// change, the demo account's remembered user.
class TestLoginControllers : public QObject
{
    Q_OBJECT

private:
    LoginController *login() { return LoginController::getInstance(); }
    PassWordController *password() { return PassWordController::getInstance(); }
    Utils *utils() { return Utils::getInstance(); }

private slots:
    void initTestCase()
    {
        // Nothing answers here: requests fail at once.
        EKSDK_NAMESPACE::EkGlobal::getInstance()->setServerAddress("127.0.0.1", 1);
        // The own account: a password change for ekid 1001 counts as the user's own, one for 2002
        // as another member's.
        DataManager::getInstance()->setMyself(EKSDK_NAMESPACE::EkContact(1001));
        DataManager::getInstance()->setOrgId("81000001");
    }

    // A refused row has a message and no completed account; an accepted one has an empty message
    // and the full account@organisation.
    void loginInput_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("completed");
        QTest::newRow("empty account") << "" << "secret1" << "用户名不能为空" << "";
        QTest::newRow("two at signs") << "a@b@c" << "secret1" << "用户名格式不正确" << "";
        QTest::newRow("neither phone nor account") << "12ab@81000001" << "secret1" << "请在@字符前输入正确的手机号或EK号" << "";
        // "810 01" is no number either, but the blank has its own message, which must win over the
        // one for a bad number.
        QTest::newRow("blank in organisation") << "1234567@810 01" << "secret1" << "组织号中存在空格符" << "";
        QTest::newRow("organisation not a number") << "1234567@abc" << "secret1" << "输入工号格式或配置文件不正确" << "";
        // A trailing @ is refused; the default organisation is filled in only when there is no @
        // at all, as in the last row.
        QTest::newRow("organisation empty") << "1234567@" << "secret1" << "输入工号格式或配置文件不正确" << "";
        QTest::newRow("empty password") << "1234567@81000001" << "" << "密码不能为空" << "";
        // Five characters here and 17 in the next row lie just outside the 6 to 16 allowed; the
        // two accepted rows use exactly 6 and 16.
        QTest::newRow("short password") << "1234567@81000001" << "12345" << "密码为6~16位" << "";
        QTest::newRow("long password") << "1234567@81000001" << "12345678901234567" << "密码为6~16位" << "";
        // The organisation typed, 81000002, is kept although the default is 81000001.
        QTest::newRow("phone with organisation") << "13800138000@81000002" << "123456" << "" << "13800138000@81000002";
        QTest::newRow("default organisation") << "1234567" << "1234567890123456" << "" << "1234567@81000001";
    }

    void loginInput()
    {
        QFETCH(QString, account);
        QFETCH(QString, password);
        QFETCH(QString, message);
        QFETCH(QString, completed);
        const QVariantMap checked = login()->checkLoginInput(account, password);
        QCOMPARE(checked.value("message").toString(), message);
        // A key missing from the map reads as an empty string, so a refused row passes whether the
        // account is absent or empty.
        QCOMPARE(checked.value("account").toString(), completed);
        // Skipped for refused input: two empty parts would still join to "@", which does not equal
        // the empty expected text.
        if (!completed.isEmpty()) {
            QCOMPARE(checked.value("userno").toString() + "@" + checked.value("orgid").toString(), completed);
        }
    }

    void defaultOrganisationFollowsLastLogIn()
    {
        QCOMPARE(login()->getDefaultOrgId(), QString("81000001"));
        utils()->writeConfig("lastorgid", "login", "81000007");
        QCOMPARE(login()->getDefaultOrgId(), QString("81000007"));
        QCOMPARE(login()->checkLoginInput("1234567", "secret1").value("orgid").toString(), QString("81000007"));
        // The setting outlives this function, so the number expected at its start is put back.
        utils()->writeConfig("lastorgid", "login", "81000001");
    }

    void rememberedChoices()
    {
        auto *accounts = qobject_cast<AccountTableModel *>(CDatabase::getInstance()->getModel("account"));
        accounts->addAccount("81000001", "1001@81000001", "1001", "secret1", true, true, "组织");
        accounts->addAccount("81000001", "2002@81000001", "2002", "secret2", false, false, "组织");
        // Makes 1001 the current account with both choices on; 2002 was stored with neither.
        login()->setLoginState("1001@81000001", "secret1", true, true);
        QVERIFY(login()->getRememberPassword());
        QVERIFY(login()->getAutoLogin());

        login()->setAutoLogin(false);
        QVERIFY(!login()->getAutoLogin());
        QVERIFY(!login()->getAccount().first().toMap().value("autologin").toBool());
        login()->setAutoLogin(true);
        QVERIFY(login()->getAccount().last().toMap().value("autologin").toBool());

        login()->cancelRememberPassword();
        QVERIFY(!login()->getRememberPassword());
        QVERIFY(!login()->getAutoLogin());
        // Cancelling must clear the automatic log-in and the stored password of every listed
        // account, not just the current one.
        for (const QVariant &row : login()->getAccount()) {
            QVERIFY(!row.toMap().value("autologin").toBool());
            QCOMPARE(row.toMap().value("password").toString(), QString());
        }
        // The accounts themselves stay listed. "20" occurs in 2002@81000001 but nowhere in
        // 1001@81000001, hence one match.
        QCOMPARE(login()->getAccountByInputContent("20").size(), 1);
    }

    // An empty message means the input is accepted. With prompt false, reusing the old password or
    // taking the initial one passes without a text; the rows ending in "in settings" pin that.
    void passwordInput_data()
    {
        QTest::addColumn<QString>("oldPassword");
        QTest::addColumn<QString>("newPassword");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<bool>("prompt");
        QTest::addColumn<QString>("message");
        QTest::newRow("old empty") << "" << "abcdef" << "abcdef" << true << "请输入原密码";
        QTest::newRow("new empty") << "oldpass1" << "" << "abcdef" << true << "请输入新密码";
        // An empty confirmation also differs from the new password, yet it must be reported as
        // missing, not as different.
        QTest::newRow("confirmation empty") << "oldpass1" << "abcdef" << "" << true << "请输入确认密码";
        QTest::newRow("too short") << "oldpass1" << "abcde" << "abcde" << true << "新密码长度为6-16位";
        QTest::newRow("same as old") << "oldpass1" << "oldpass1" << "oldpass1" << true << "新密码不能与原密码相同";
        QTest::newRow("same as old in settings") << "oldpass1" << "oldpass1" << "oldpass1" << false << "";
        QTest::newRow("confirmation differs") << "oldpass1" << "abcdef" << "abcdeg" << true << "两次输入密码不相同";
        // Six characters long, confirmed and unlike the old password, so only the rule about the
        // initial password can refuse it.
        QTest::newRow("initial password") << "oldpass1" << "907381" << "907381" << true << "新密码不能为初始密码";
        QTest::newRow("initial password in settings") << "oldpass1" << "907381" << "907381" << false << "";
        QTest::newRow("wrong old password") << "oldpass2" << "abcdef" << "abcdef" << true << "旧密码输入错误";
        QTest::newRow("all good") << "oldpass1" << "abcdef" << "abcdef" << true << "";
    }

    void passwordInput()
    {
        QFETCH(QString, oldPassword);
        QFETCH(QString, newPassword);
        QFETCH(QString, confirm);
        QFETCH(bool, prompt);
        QFETCH(QString, message);
        // Sets the password that the old one is checked against: oldpass1 matches, while oldpass2
        // in the "wrong old password" row does not. It runs again for each row.
        OrgArchController::getInstance()->loginOrg(QVariantMap { { "userno", "1001" }, { "orgid", "81000001" },
            { "password", "oldpass1" } });
        QCOMPARE(password()->checkPassWordInput(oldPassword, newPassword, confirm, prompt), message);
    }

    void initialPasswordIsASetting()
    {
        QVERIFY(password()->isInitialPassword("907381"));
        utils()->writeConfig("initial", "password", "112233");
        QVERIFY(!password()->isInitialPassword("907381"));
        QVERIFY(password()->isInitialPassword("112233"));
        // Written back because the initial password is read from the settings, which later code in
        // this process shares.
        utils()->writeConfig("initial", "password", "907381");
    }

    // Refusals answer after the call without a result (the views show "修改失败"), under the
    // number the call returned, and send nothing.
    void changeRefused_data()
    {
        QTest::addColumn<QVariantMap>("request");
        // User 2002 is not the own account 1001, so this asks to set another member's password,
        // with no old password given.
        QTest::newRow("member password, not an administrator")
            << QVariantMap { { "orgid", "81000001" }, { "ekid", "2002" }, { "userid", "u2002" }, { "edittype", 2 },
                   { "oldpassword", "" }, { "password", "newpass1" } };
    }

    void changeRefused()
    {
        QFETCH(QVariantMap, request);
        // Connected before the call, so an answer emitted inside changePassWord would be counted
        // and fail the check for 0 below.
        QSignalSpy answered(password(), &PassWordController::changePassWordResult);
        const int number = password()->changePassWord(request);
        QVERIFY(number > 0);
        QCOMPARE(answered.size(), 0);
        QTRY_COMPARE(answered.size(), 1);
        // The whole map is compared, so any additional key, such as a result, would fail.
        QCOMPARE(answered.first().first().toMap(), (QVariantMap { { "requestid", number } }));
    }

    // The own row comes with the directory, which may still be on its way after a log-in: the own
    // change waits for the load instead of failing at once, and fails only when the loaded
    // directory, or none in time, brings no row.
    void ownChangeWaitsForTheDirectory()
    {
        const QVariantMap own { { "orgid", "81000001" }, { "ekid", "1001" }, { "edittype", 2 },
            { "oldpassword", "oldpass1" }, { "password", "newpass1" } };
        QSignalSpy answered(password(), &PassWordController::changePassWordResult);
        const int waiting = password()->changePassWord(own);
        QCOMPARE(answered.size(), 0);
        // Reports the directory as loaded although this test has put no row for 1001 into it, so
        // the waiting change ends with its number alone.
        OrgArchController::getInstance()->loadComplete();
        QTRY_COMPARE(answered.size(), 1);
        QCOMPARE(answered.first().first().toMap(), (QVariantMap { { "requestid", waiting } }));

        const double scale = EKSDK_NAMESPACE::EkTimings::scale();
        // A failing check returns from the function at once; the guard still restores the scale,
        // which the whole process shares.
        const auto restore = qScopeGuard([scale] { EKSDK_NAMESPACE::EkTimings::setScale(scale); });
        // Set before the next change is requested, so that its wait for the directory is cut short
        // and ends within the 5 s allowed below. No load is reported this time.
        EKSDK_NAMESPACE::EkTimings::setScale(0.01);
        const int givenUp = password()->changePassWord(own);
        // Still only the answer to the first change: the second must not be answered within its
        // own call.
        QCOMPARE(answered.size(), 1);
        QVERIFY(answered.wait(5000));
        QCOMPARE(answered.last().first().toMap(), (QVariantMap { { "requestid", givenUp } }));
    }

    void noShowAgain()
    {
        // Needs a start without the choice stored; nothing here takes it back afterwards.
        QVERIFY(!password()->getNoShowAgain());
        password()->setNoShowAgain();
        QVERIFY(password()->getNoShowAgain());
    }

    void demoUser()
    {
        ExperienceController *experience = ExperienceController::getInstance();
        QVariantMap last = experience->readExperienceAccount().toMap();
        // Before anything is recorded the keys are missing altogether, not present with empty
        // values.
        QVERIFY(!last.value("expA").isValid() && !last.value("expP").isValid() && !last.value("expF").isValid());
        experience->recordExperienceAccount("张三", "13800138000", "1");
        // An empty name and phone must not overwrite the user remembered by the line before.
        experience->recordExperienceAccount("", "", "1");
        last = experience->readExperienceAccount().toMap();
        QCOMPARE(last.value("expA").toString(), QString("张三"));
        QCOMPARE(last.value("expP").toString(), QString("13800138000"));
        QCOMPARE(last.value("expF").toString(), QString("1"));
        // Without the third argument the flag reads "0", replacing the "1" recorded earlier.
        experience->recordExperienceAccount("李四", "13900139000");
        QCOMPARE(experience->readExperienceAccount().toMap().value("expF").toString(), QString("0"));
    }
};

EK_TEST_MAIN(TestLoginControllers)
#include "tst_logincontrollers.moc"
