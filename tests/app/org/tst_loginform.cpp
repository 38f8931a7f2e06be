#include "accounttablemodel.h"
#include "testscene.h"
#include "devserverprocess.h"
#include "ekkeyringprogrammain.h"
#include "ekquickitems.h"
#include "entrypointsteps.h"
#include "keyring.h"
#include "logincontroller.h"
#include "programsteps.h"

#include <QQuickItem>
#include <QQuickWindow>

namespace {
const QString kPassword = QStringLiteral("s3cret-seed");
const QString kZhangWei = QStringLiteral("13800010001@1001");
const QString kLiNa = QStringLiteral("13800010003@1001");
// 赵敏, still on the organisation's initial password.
const QString kZhaoMin = QStringLiteral("13800010006@1001");
const QString kInitial = QStringLiteral("907381");
const int kWaitMs = 20000;

using ProgramSteps::qmlLoginWindow;

QQuickItem *formItem(const char *name)
{
    return EkTest::windowItem(qmlLoginWindow(), QLatin1String(name));
}

QString formText(const char *name)
{
    QQuickItem *item = formItem(name);
    return item ? item->property("text").toString() : QStringLiteral("<missing>");
}

bool ticked(const char *name)
{
    QQuickItem *item = formItem(name);
    return item && item->property("checked").toBool();
}
} // namespace

// The QML log-in form as a log-out leaves it, with a keyring of the test's own: the account just
// logged out, its password only when one is remembered, and the two boxes as stored. A password
// remembered comes back; one changed, forgotten or never remembered stays out of the field.
class TestLoginForm : public EkTest::CleanStart
{
    Q_OBJECT

private:
    DevServerProcess m_server;

    static QQuickWindow *shownWindow(const char *name) { return EkTest::shownWindow(QLatin1String(name)); }

    // Ticks or unticks "记住密码" as a person does, then logs in with what the form holds.
    void logInWith(const QString &account, const QString &password, bool remember)
    {
        QVERIFY(EkTest::activateWindow(qmlLoginWindow(), kWaitMs));
        if (ticked("rememberBox") != remember)
            EkTest::click(qmlLoginWindow(), "rememberBox");
        QTRY_COMPARE(ticked("rememberBox"), remember);
        QCOMPARE(ProgramSteps::logInThroughView(account, password, kWaitMs), 0);
        QTRY_VERIFY_WITH_TIMEOUT(LoginController::getInstance()->getLogined(), kWaitMs);
    }

    // "注销" of the tray.
    static void logOutFromTheTray()
    {
        QVERIFY(EntryPointSteps::clickTrayEntry(QStringLiteral("注销")));
        QTRY_VERIFY_WITH_TIMEOUT(qmlLoginWindow()->isVisible(), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!LoginController::getInstance()->getLogined(), kWaitMs);
    }

    // The settings window from the tray, on the tab of that name.
    static QQuickWindow *openSettings(const char *tab)
    {
        if (!EntryPointSteps::clickTrayEntry(QStringLiteral("设置")))
            return nullptr;
        QQuickWindow *settings = nullptr;
        if (!QTest::qWaitFor([&] { return (settings = shownWindow("settingView")) && settings->isExposed(); }, kWaitMs))
            return nullptr;
        EkTest::click(settings, tab);
        return settings;
    }

    // The old password, the new one and its confirmation, in a password-change window.
    static void fillPasswords(QQuickWindow *window, const QString &old, const QString &next)
    {
        EkTest::windowItem(window, QStringLiteral("oldPasswordField"))->setProperty("text", old);
        EkTest::windowItem(window, QStringLiteral("newPasswordField"))->setProperty("text", next);
        EkTest::windowItem(window, QStringLiteral("confirmPasswordField"))->setProperty("text", next);
    }

    // What the form shows once the remembered password, if any, has been read.
    static void formShows(const QString &account, const QString &password, bool remember, const char *screenshot)
    {
        QTRY_COMPARE(formText("accountField"), account);
        // The keyring's answer may take its whole time on a loaded machine.
        QTRY_COMPARE_WITH_TIMEOUT(formText("passwordField"), password, kWaitMs);
        QVERIFY2(Keyring::unavailableReason().isEmpty(), "the keyring did not answer in time");
        QCOMPARE(ticked("rememberBox"), remember);
        QVERIFY(!ticked("autoLoginBox"));
        EkTest::screenshot(qmlLoginWindow(), screenshot);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(ProgramSteps::waitForGlobalInit());
        // The keyring's first answer (its collection made) may take longer than the program
        // waits on a loaded machine: it is asked here until it has answered once.
        const auto answered = [](bool reading) {
            Keyring::forgetUnavailable();
            QString secret;
            int answer = -1;
            // An answer later than this look is dropped with the context.
            QObject context;
            const auto done = [&](Keyring::Result result, const QString &text) {
                answer = result;
                secret = text;
            };
            if (reading)
                Keyring::read(QStringLiteral("tst_loginform"), &context, done);
            else
                Keyring::write(QStringLiteral("tst_loginform"), QStringLiteral("ready"), &context, done);
            (void)QTest::qWaitFor([&answer] { return answer >= 0; }, Keyring::AnswerWaitMs + 2000);
            return answer == Keyring::Ok && (!reading || secret == QLatin1String("ready"));
        };
        QVERIFY(EkTest::waitUntil([&] { return answered(false); }, 120000));
        QVERIFY(EkTest::waitUntil([&] { return answered(true); }, 120000));
        Keyring::forgetUnavailable();
        QVERIFY2(m_server.start({ "--seed-password", kPassword }), qPrintable(m_server.errorText()));
        ProgramSteps::useServer(m_server);
        QVERIFY(qmlLoginWindow());
        QTRY_VERIFY_WITH_TIMEOUT(qmlLoginWindow()->isExposed(), 10000);
    }

    // A keyring slow to answer one case is asked again in the next.
    void init() { Keyring::forgetUnavailable(); }

    // The one case the form keeps a password: the keyring holds it for the account.
    void rememberedPasswordComesBack()
    {
        logInWith(kZhangWei, kPassword, true);
        // In the keyring by now, the row keeping only its mark.
        QTRY_COMPARE_WITH_TIMEOUT(ProgramSteps::row("select password from account where ekid = '10001'", {})
                                      .value("password").toString(),
            QString::fromLatin1(AccountTableModel::KeyringMark), kWaitMs);
        logOutFromTheTray();
        formShows(kZhangWei, kPassword, true, "loginform-remembered.png");
    }

    // A password belongs to its account: another account typed over the remembered one empties
    // the field, so 登录 asks for its own password instead of logging in with 张伟's.
    void typedAccountTakesNoRememberedPassword()
    {
        logInWith(kZhangWei, kPassword, true);
        logOutFromTheTray();
        formShows(kZhangWei, kPassword, true, "loginform-before-typing.png");
        QVERIFY(EkTest::retypeText(qmlLoginWindow(), "accountField", QStringLiteral("13800010004@1001"), kWaitMs));
        QCOMPARE(formText("passwordField"), QString());
        EkTest::screenshot(qmlLoginWindow(), "loginform-other-account-typed.png");
        EkTest::click(qmlLoginWindow(), "loginButton");
        QTRY_COMPARE(formText("loginMessage"), QString("密码不能为空"));
        QVERIFY(!LoginController::getInstance()->getLogined());
    }

    // "取消记住密码" in the settings, then "注销": nothing is filled in, nothing ticked.
    void forgottenPasswordStaysOut()
    {
        QCOMPARE(ProgramSteps::logInThroughView(kZhangWei, kPassword, kWaitMs), 0);
        QTRY_VERIFY_WITH_TIMEOUT(LoginController::getInstance()->getLogined(), kWaitMs);
        QVERIFY(LoginController::getInstance()->getRememberPassword());
        QQuickWindow *settings = openSettings("basicTab");
        QVERIFY(settings);
        QTRY_VERIFY(EkTest::windowItem(settings, "forgetPasswordButton")->isEnabled());
        EkTest::click(settings, "forgetPasswordButton");
        QTRY_VERIFY(!LoginController::getInstance()->getRememberPassword());
        settings->close();
        QTRY_VERIFY(!shownWindow("settingView"));
        logOutFromTheTray();
        formShows(kZhangWei, QString(), false, "loginform-forgotten.png");
    }

    // "密码修改" logs out: the old password, remembered before, is not offered, and the new one,
    // typed, logs in.
    void changedPasswordStaysOut()
    {
        logInWith(kLiNa, kPassword, true);
        QQuickWindow *settings = openSettings("passwordTab");
        QVERIFY(settings);
        QTRY_VERIFY(EkTest::itemShown(settings, "changePasswordButton"));
        fillPasswords(settings, kPassword, QStringLiteral("lin4pass"));
        EkTest::click(settings, "changePasswordButton");
        QTRY_VERIFY_WITH_TIMEOUT(qmlLoginWindow()->isVisible(), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!LoginController::getInstance()->getLogined(), kWaitMs);
        formShows(kLiNa, QString(), false, "loginform-password-changed.png");
        QCOMPARE(ProgramSteps::logInThroughView(kLiNa, QStringLiteral("lin4pass"), kWaitMs), 0);
        QTRY_VERIFY_WITH_TIMEOUT(LoginController::getInstance()->getLogined(), kWaitMs);
        logOutFromTheTray();
    }

    // 赵敏 never ticks "记住密码": neither the initial password after the forced change nor her
    // new one after "注销" stays in the field.
    void unrememberedPasswordStaysOut()
    {
        logInWith(kZhaoMin, kInitial, false);
        QQuickWindow *change = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((change = shownWindow("changePasswordWindow")) && change->isExposed(), kWaitMs);
        fillPasswords(change, kInitial, QStringLiteral("zha0min1"));
        EkTest::click(change, "changeButton");
        QTRY_VERIFY_WITH_TIMEOUT(qmlLoginWindow()->isVisible(), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!LoginController::getInstance()->getLogined(), kWaitMs);
        formShows(kZhaoMin, QString(), false, "loginform-initial-changed.png");

        logInWith(kZhaoMin, QStringLiteral("zha0min1"), false);
        logOutFromTheTray();
        formShows(kZhaoMin, QString(), false, "loginform-not-remembered.png");
    }
};

EK_TEST_QML_PROGRAM_KEYRING_MAIN(TestLoginForm)

#include "tst_loginform.moc"
