#include "accounttablemodel.h"
#include "testscene.h"
#include "cdatabase.h"
#include "core.h"
#include "csystemtrayicon.h"
#include "devserverprocess.h"
#include "comboboxitem.h"
#include "datamanager.h"
#include "sdkcore.h"
#include "ekimagebutton.h"
#include "ekquickitems.h"
#include "entrypointsteps.h"
#include "ekpaths.h"
#include "ektestgui.h"
#include "logincombobox.h"
#include "logincontroller.h"
#include "loginwidget.h"
#include "loginwindow.h"
#include "mainwindowsteps.h"
#include "orgarchcontroller.h"
#include "privatekeyring.h"
#include "programsteps.h"
#include "shellstartup.h"
#include "singleapplication.h"
#include "treemodel.h"
#include "windowcontroller.h"
#include "windowmanagersession.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QScopeGuard>
#include <QScreen>
#include <QProcess>
#include <QStackedLayout>
#include <QSystemTrayIcon>
#include <QTimer>

namespace {
const QString kPassword = QStringLiteral("s3cret-seed");
const QString kPhone = QStringLiteral("13800010001"); // 张伟, organisation 1001
const int kWaitMs = 20000;
} // namespace

// The widget log-in window on a real X server against the stand-in: typing into the form and
// clicking as a user does, the answers and refusals, silence, remembered accounts.
class TestLoginWindow : public EkTest::CleanStart
{
    Q_OBJECT

private:
    DevServerProcess m_server;

    static LoginWindow *window() { return qobject_cast<LoginWindow *>(WindowController::getInstance()->getWidgetLoginWindow()); }
    static LoginWidget *form() { return window()->findChild<LoginWidget *>(); }
    static QLineEdit *accountEdit() { return form()->findChild<LoginComboBox *>()->lineEdit(); }
    static QLineEdit *passwordEdit() { return form()->findChild<QLineEdit *>("passwordEdit"); }
    static QCheckBox *box(const char *name) { return form()->findChild<QCheckBox *>(name); }
    static QString promptText() { return form()->findChild<QLabel *>("loginPromptText")->text(); }
    static QWidget *prompt() { return form()->findChild<QWidget *>("loginPrompt"); }
    static bool loggingInShown() { return window()->findChild<QStackedLayout *>()->currentIndex() == 1; }
    // The cursor over both of the form's links, 注册组织 and 网络设置: the pointing hand while they
    // take clicks, the arrow while a log-in is under way.
    static bool linksShow(Qt::CursorShape shape)
    {
        for (const char *name : { "registerLink", "networkSettingLink" }) {
            if (form()->findChild<QWidget *>(name)->cursor().shape() != shape)
                return false;
        }
        return true;
    }
    static QTimer *loginTimer() { return form()->findChild<QTimer *>("loginTimer"); }
    static AccountTableModel *accounts()
    {
        return static_cast<AccountTableModel *>(CDatabase::getInstance()->getModel("account"));
    }

    static void type(QLineEdit *edit, const QString &text)
    {
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    }

    // A click on the box's label, as a person ticks it.
    static void clickBox(const char *name)
    {
        QCheckBox *check = box(name);
        QVERIFY(check->isVisible());
        QTest::mouseClick(check, Qt::LeftButton, Qt::NoModifier, QPoint(check->width() / 2, check->height() / 2));
    }

    // A person's click (press and release) on the X server at a point of the widget; true once Qt
    // has handled the release and what it set off.
    static bool clickOnTheScreen(QWidget *widget, const QPoint &at)
    {
        struct Releases : QObject {
            int count = 0;
            bool eventFilter(QObject *, QEvent *event) override
            {
                count += event->type() == QEvent::MouseButtonRelease;
                return false;
            }
        } releases;
        qApp->installEventFilter(&releases);
        const bool clicked = EkTest::clickOnScreen(widget->mapToGlobal(at))
            && EkTest::waitUntil([&releases] { return releases.count > 0; }, kWaitMs);
        qApp->removeEventFilter(&releases);
        QApplication::processEvents();
        return clicked;
    }

    static void clickLogIn() { QVERIFY(EkTest::clickWidget(form()->findChild<EkImageButton *>("loginButton"))); }

    void screenshot(const QString &name)
    {
        const QString path = EkTest::screenshotPath(name);
        QVERIFY(window()->grab().save(path));
        qInfo("screenshot: %s", qPrintable(path));
    }

    // Whether the X window carries a picture of its own for the window manager to show
    // (_NET_WM_ICON): without one the desktop shows its default.
    static bool carriesAnIcon(QWidget *widget)
    {
        QProcess xprop;
        xprop.start(QStringLiteral("xprop"),
            { QStringLiteral("-id"), QString::number(widget->winId()), QStringLiteral("_NET_WM_ICON") });
        if (!xprop.waitForFinished(kWaitMs))
            return false;
        const QString out = QString::fromLatin1(xprop.readAllStandardOutput());
        return out.startsWith(QStringLiteral("_NET_WM_ICON(CARDINAL) = ")) && out.contains(QStringLiteral("Icon ("));
    }

    int orgLogins(int fromLine)
    {
        int count = 0;
        for (const QString &line : m_server.logLines().mid(fromLine))
            count += line.contains("orglogin ");
        return count;
    }

    // Where a real key goes: the drop-down while it is up, else the window's focus.
    static QWidget *keysTarget()
    {
        QWidget *popup = QApplication::activePopupWidget();
        QWidget *top = popup ? popup : form()->window();
        return top->focusWidget() ? top->focusWidget() : top;
    }

    // A window as the shell makes it at the next start (false) or after a log-out (true).
    void replaceWindow(bool noAutoLogin)
    {
        WindowController *windows = WindowController::getInstance();
        if (QWidget *old = windows->getWidgetLoginWindow()) {
            old->hide();
            windows->destroyLoginWindow();
        }
        auto *fresh = new LoginWindow(noAutoLogin, nullptr);
        windows->setLoginWindow(fresh);
        fresh->show();
        QVERIFY(QTest::qWaitForWindowExposed(fresh));
    }

    void logOut()
    {
        Core::getInstance()->getSystemTrayIcon()->slot_onLogout();
        QTRY_VERIFY_WITH_TIMEOUT(window() && window()->isVisible(), kWaitMs);
        QVERIFY(window()->noAutoLogin());
        QVERIFY(QTest::qWaitForWindowExposed(window()));
        QVERIFY(!LoginController::getInstance()->getLogined());
    }

    static ACCOUNT_INFO storedAccount(const QString &userid)
    {
        for (const auto &account : accounts()->localAccounts())
            if (account.userid == userid)
                return account;
        return ACCOUNT_INFO();
    }

    // Logs in with "记住密码" and "自动登录" ticked, then opens "设置" from the main window's menu.
    void logInRememberedAndOpenSettings(const QString &userid, QQuickWindow *&settings)
    {
        QSignalSpy answers(OrgArchController::getInstance(), &OrgArchController::loginOrgResult);
        type(accountEdit(), userid);
        type(passwordEdit(), kPassword);
        box("rememberPasswordBox")->setChecked(true);
        box("autoLoginBox")->setChecked(true);
        clickLogIn();
        waitForLogIn(answers);
        QVERIFY(storedAccount(userid).autologin);
        QTRY_VERIFY_WITH_TIMEOUT(MainWindowSteps::mainWindow() && MainWindowSteps::mainWindow()->isVisible(), kWaitMs);
        MainWindowSteps::clickSettingsMenuEntry(QStringLiteral("设置"));
        QTRY_VERIFY_WITH_TIMEOUT((settings = EkTest::shownWindow("settingView")) && settings->isExposed(), kWaitMs);
    }

    void waitForLogIn(QSignalSpy &answers)
    {
        QTRY_VERIFY_WITH_TIMEOUT(!answers.isEmpty(), kWaitMs);
        QCOMPARE(answers.last().first().toMap().value("result").toInt(), 0);
        QVERIFY(LoginController::getInstance()->getLogined());
        QTRY_VERIFY_WITH_TIMEOUT(!window(), kWaitMs);
    }

    // Logs the account in through the window, nothing remembered, and waits for its directory and
    // its main window.
    void logInToTheMainWindow(const QString &account, const QString &password)
    {
        QSignalSpy answers(OrgArchController::getInstance(), &OrgArchController::loginOrgResult);
        QSignalSpy loaded(OrgArchController::getInstance(), &OrgArchController::loadCompleteResult);
        type(accountEdit(), account);
        type(passwordEdit(), password);
        box("rememberPasswordBox")->setChecked(false);
        box("autoLoginBox")->setChecked(false);
        clickLogIn();
        waitForLogIn(answers);
        QVERIFY(loaded.count() || loaded.wait(kWaitMs));
        QTRY_VERIFY_WITH_TIMEOUT(MainWindowSteps::mainWindow() && MainWindowSteps::mainWindow()->isVisible(), kWaitMs);
    }

    // After a failure: logged out, and no window of the failed function left for the next one.
    void cleanup()
    {
        m_server.control(QStringLiteral("hold 87/8 off"));
        if (QTest::currentTestFailed())
            ProgramSteps::endFailedSession(window() ? window()->windowHandle() : nullptr);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(ProgramSteps::waitForGlobalInit());
        QVERIFY2(m_server.start({ "--seed-password", kPassword }), qPrintable(m_server.errorText()));
        LoginController::getInstance()->setServerAddress("127.0.0.1", m_server.loginPort());
        QVERIFY(window());
        QVERIFY(QTest::qWaitForWindowExposed(window()));
        QCOMPARE(window()->size(), QSize(318, 358));
        screenshot("loginwindow-start.png");
    }

    // "注册组织" opens the registration window in the middle of the screen, and again there after
    // its "取消": a window manager placed it the first time, and kept the corner it was shown
    // again at.
    void registrationOpensInTheMiddleEachTime()
    {
        EkTest::WindowManagerSession windowManager;
        QVERIFY(windowManager.start(kWaitMs));
        for (const char *step : { "first", "again" }) {
            auto *link = form()->findChild<QWidget *>(QStringLiteral("registerLink"));
            QVERIFY(EkTest::clickWidget(link));
            QQuickWindow *registration = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((registration = EkTest::shownWindow("registerWindow")) && registration->isExposed(), kWaitMs);
            const QPoint middle = registration->screen()->geometry().center()
                - QPoint(registration->width() / 2, registration->height() / 2);
            // Where the X server shows it, once the window manager has placed it.
            QTRY_VERIFY2_WITH_TIMEOUT((EkTest::screenPositionOf(registration->winId()) - middle).manhattanLength() <= 4,
                qPrintable(QStringLiteral("%1: at %2,%3").arg(step).arg(EkTest::screenPositionOf(registration->winId()).x())
                               .arg(EkTest::screenPositionOf(registration->winId()).y())),
                kWaitMs);
            QVERIFY(EkTest::saveScreenshot(registration, QStringLiteral("loginwindow-register-%1.png").arg(step)));
            EkTest::click(registration, "registerCancel");
            QTRY_VERIFY(!registration->isVisible());
        }
    }

    // An organisation registered from the log-in window: the window closes on its success and the
    // form says so, the founder's account filled in, the password left to be typed.
    void registrationIsToldOnTheForm()
    {
        type(passwordEdit(), kPassword);
        QVERIFY(EkTest::clickWidget(form()->findChild<QWidget *>(QStringLiteral("registerLink"))));
        QQuickWindow *registration = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((registration = EkTest::shownWindow("registerWindow")) && registration->isExposed(), kWaitMs);
        const QList<std::pair<const char *, QString>> fields { { "orgNameField", QStringLiteral("窗口注册组织有限公司") },
            { "founderNameField", QStringLiteral("孙七") }, { "founderPhoneField", QStringLiteral("13711114444") },
            { "founderPasswordField", QStringLiteral("found3r-pass") } };
        for (const auto &[name, text] : fields) {
            QQuickItem *field = EkTest::windowItem(registration, QLatin1String(name));
            QVERIFY2(field && field->isVisible(), name);
            field->setProperty("text", text);
        }
        const int line = m_server.logLines().size();
        EkTest::click(registration, "codeButton");
        const QString code = m_server.waitForCapture(QRegularExpression("auth code phone=13711114444 code=(\\d+)"), line);
        QVERIFY(!code.isEmpty());
        EkTest::windowItem(registration, "codeField")->setProperty("text", code);
        EkTest::click(registration, "registerOk");
        QTRY_VERIFY_WITH_TIMEOUT(!registration->isVisible(), kWaitMs);
        QTRY_VERIFY(prompt()->isVisible());
        QVERIFY(accountEdit()->text().startsWith(QStringLiteral("13711114444@")));
        QCOMPARE(promptText(), QStringLiteral("创建成功，组织号") + accountEdit()->text().section('@', 1));
        // One line, whole, inside the strip.
        auto *shown = form()->findChild<QLabel *>("loginPromptText");
        QVERIFY(shown->geometry().right() < prompt()->width());
        QVERIFY(shown->width() >= shown->fontMetrics().horizontalAdvance(promptText()));
        QCOMPARE(passwordEdit()->text(), QString());
        screenshot("loginwindow-registered.png");
    }

    // Without a tray host (none under this X server) a hidden window could not come back.
    void minimiseWithoutATray()
    {
        QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
        QVERIFY(EkTest::clickWidget(window()->findChild<EkImageButton *>("loginMinimizeButton")));
        QTRY_VERIFY(window()->isMinimized());
        QVERIFY(window()->isVisible());
        window()->showNormal();
        QVERIFY(QTest::qWaitForWindowExposed(window()));
    }

    void answers_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("sentOrg"); // empty: refused before any request
        QTest::newRow("1 employee has left") << "chenjing@1001" << kPassword << "登录失败，请重新登录！" << "1001";
        QTest::newRow("2 no such account") << "nobody@1001" << kPassword << "账号不存在！" << "1001";
        QTest::newRow("3 wrong password, 16 characters") << "zhangwei@1001" << "abcdefghijklmnop" << "密码错误！" << "1001";
        QTest::newRow("3 wrong password, 6 characters") << "zhangwei@1001" << "abcdef" << "密码错误！" << "1001";
        QTest::newRow("4 no such organisation") << "zhangwei@9999" << kPassword << "企业不存在！" << "9999";
        QTest::newRow("bare account: default organisation") << "zhangwei" << kPassword << "企业不存在！" << "81000001";
        QTest::newRow("empty user number") << "@1001" << kPassword << "账号不存在！" << "1001";
        QTest::newRow("only @") << "@" << kPassword << "账号错误，请检查并重新输入！" << "";
        QTest::newRow("two @") << "zhangwei@1001@1001" << kPassword << "账号错误，请检查并重新输入！" << "";
        QTest::newRow("blank in organisation") << "zhangwei@10 01" << kPassword << "账号错误，请检查并重新输入！" << "";
        QTest::newRow("empty password") << "zhangwei@1001" << "" << "密码不能为空！" << "";
        QTest::newRow("5 characters") << "zhangwei@1001" << "abcde" << "密码过长或过短，请修改密码！" << "";
        QTest::newRow("17 characters") << "zhangwei@1001" << "abcdefghijklmnopq" << "密码过长或过短，请修改密码！" << "";
    }

    void answers()
    {
        QFETCH(QString, account);
        QFETCH(QString, password);
        QFETCH(QString, shown);
        QFETCH(QString, sentOrg);
        form()->onPromptHide();
        form()->findChild<QLabel *>("loginPromptText")->clear();
        const int line = m_server.logLines().size();
        QSignalSpy logining(form(), &LoginWidget::sigSwitchToLogining);
        type(accountEdit(), account);
        type(passwordEdit(), password);
        clickLogIn();
        if (sentOrg.isEmpty()) {
            QCOMPARE(logining.size(), 0);
            QVERIFY(!loginTimer()->isActive());
        } else {
            QCOMPARE(logining.size(), 1);
            QVERIFY(loggingInShown());
            QVERIFY(linksShow(Qt::ArrowCursor));
            QVERIFY(m_server.waitForLog(QRegularExpression("orglogin .*org=" + sentOrg + " "), 1, kWaitMs));
        }
        QTRY_COMPARE_WITH_TIMEOUT(promptText(), shown, kWaitMs);
        QVERIFY(prompt()->isVisible());
        QVERIFY(!loggingInShown());
        QVERIFY(linksShow(Qt::PointingHandCursor));
        screenshot("loginwindow-" + QString(QTest::currentDataTag()).replace(' ', '-').replace(',', "") + ".png");
        QVERIFY(!LoginController::getInstance()->getLogined());
        QCOMPARE(orgLogins(line), sentOrg.isEmpty() ? 0 : 1);
    }

    // Silence: one time-out prompt; the attempt is withdrawn, so a late answer logs nobody in.
    void silenceTimesOutOnce()
    {
        QCOMPARE(m_server.control("orglogin-silence on").value("orgLoginSilent").toBool(), true);
        loginTimer()->setInterval(1500);
        const int line = m_server.logLines().size();
        QSignalSpy logining(form(), &LoginWidget::sigSwitchToLogining);
        type(accountEdit(), "zhangwei@1001");
        type(passwordEdit(), kPassword);
        QTest::keyClick(passwordEdit(), Qt::Key_Return);
        QCOMPARE(logining.size(), 1);
        QVERIFY(m_server.waitForLog(QRegularExpression("orglogin unanswered .*org=1001"), 1, kWaitMs));
        QVERIFY(loggingInShown());
        screenshot("loginwindow-logging-in.png");
        QTRY_COMPARE_WITH_TIMEOUT(promptText(), QString("登录超时，请检查网络状态！"), kWaitMs);
        QVERIFY(!loggingInShown());
        screenshot("loginwindow-timeout.png");
        QSignalSpy switches(form(), &LoginWidget::sigSwitchToLogin);
        // The answer the silent server never sent arrives now: nothing happens.
        QSignalSpy answers(OrgArchController::getInstance(), &OrgArchController::loginOrgResult);
        OrgArchController::getInstance()->slot_onLoginOrgResult(
            QVariantMap { { "result", 0 }, { "ekid", 10001 }, { "orgid", 1001 } });
        QCOMPARE(answers.size(), 0);
        QVERIFY(!LoginController::getInstance()->getLogined());
        QVERIFY(window()->isVisible());
        QVERIFY(!loginTimer()->isActive());
        QCOMPARE(switches.size(), 0);
        QCOMPARE(orgLogins(line), 1);
        m_server.control("orglogin-silence off");
        loginTimer()->setInterval(15000);
    }

    void cancelWithdrawsTheAttempt()
    {
        m_server.control("orglogin-silence on");
        type(accountEdit(), "zhangwei@1001");
        type(passwordEdit(), kPassword);
        clickLogIn();
        QVERIFY(loggingInShown());
        QVERIFY(m_server.waitForLog(QRegularExpression("orglogin unanswered"), 2, kWaitMs));
        QVERIFY(linksShow(Qt::ArrowCursor));
        QVERIFY(EkTest::clickWidget(window()->findChild<EkImageButton *>("loginCancelButton")));
        QVERIFY(!loggingInShown());
        QVERIFY(linksShow(Qt::PointingHandCursor));
        QVERIFY(!loginTimer()->isActive());
        QSignalSpy answers(OrgArchController::getInstance(), &OrgArchController::loginOrgResult);
        OrgArchController::getInstance()->slot_onLoginOrgResult(QVariantMap { { "result", 0 } });
        QCOMPARE(answers.size(), 0);
        QVERIFY(!LoginController::getInstance()->getLogined());
        m_server.control("orglogin-silence off");
    }

    void logInReachesTheCompletion()
    {
        // The log-in window and the main window show the program's picture, as its others do.
        QVERIFY(carriesAnIcon(window()));
        const int line = m_server.logLines().size();
        QSignalSpy answers(OrgArchController::getInstance(), &OrgArchController::loginOrgResult);
        type(accountEdit(), "zhangwei@1001");
        type(passwordEdit(), kPassword);
        // An automatic log-in needs the password: ticking it ticks "记住密码", unticking that
        // unticks it again.
        box("autoLoginBox")->setChecked(false);
        box("rememberPasswordBox")->setChecked(false);
        clickBox("autoLoginBox");
        QVERIFY(box("autoLoginBox")->isChecked() && box("rememberPasswordBox")->isChecked());
        clickBox("rememberPasswordBox");
        QVERIFY(!box("autoLoginBox")->isChecked() && !box("rememberPasswordBox")->isChecked());
        clickBox("autoLoginBox");
        QVERIFY(box("autoLoginBox")->isChecked() && box("rememberPasswordBox")->isChecked());
        screenshot("loginwindow-automatic-login-ticked.png");
        clickLogIn();
        QTRY_VERIFY_WITH_TIMEOUT(!answers.isEmpty(), kWaitMs);
        QCOMPARE(answers.first().first().toMap().value("result").toInt(), 0);
        QVERIFY2(m_server.waitForLog(QRegularExpression("orglogin ekid=10001 result=0 org=1001 userno=zhangwei "), 1, kWaitMs), qPrintable(m_server.log()));
        QVERIFY(LoginController::getInstance()->getLogined());
        QTRY_VERIFY_WITH_TIMEOUT(!window(), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(MainWindowSteps::mainWindow() && MainWindowSteps::mainWindow()->isVisible(), kWaitMs);
        QVERIFY(carriesAnIcon(MainWindowSteps::mainWindow()));
        QCOMPARE(accounts()->localAccounts().value(0).userid, QString("zhangwei@1001"));
        QVERIFY(accounts()->localAccounts().value(0).autologin);
        QCOMPARE(orgLogins(line), 1);
    }

    // After a log-out the newest account is filled in with its password from the keyring but not
    // logged in; at the next start it logs in by itself.
    void rememberedAccountLogsInAtStart()
    {
        logOut();
        QCOMPARE(accountEdit()->text(), QString("zhangwei@1001"));
        // The keyring answers later.
        QTRY_COMPARE_WITH_TIMEOUT(passwordEdit()->text(), kPassword, kWaitMs);
        QVERIFY(box("rememberPasswordBox")->isChecked() && box("autoLoginBox")->isChecked());
        QVERIFY(!loggingInShown());
        QVERIFY(!loginTimer()->isActive());
        QVERIFY(prompt()->isHidden());
        screenshot("loginwindow-after-logout.png");

        const int line = m_server.logLines().size();
        QSignalSpy answers(OrgArchController::getInstance(), &OrgArchController::loginOrgResult);
        replaceWindow(false);
        waitForLogIn(answers);
        QCOMPARE(orgLogins(line), 1);
        logOut();
    }

    // An account kept for automatic log-in whose password is gone (as an older program left it, or
    // a keyring that lost it) logs in at start all the same and says that the password is missing;
    // with it both boxes are unticked.
    void automaticLogInWithoutPasswordSaysSo()
    {
        QSqlQuery forget(CDatabase::getInstance()->connection());
        QVERIFY(forget.exec("select password from account where userid = 'zhangwei@1001'") && forget.next());
        const QString kept = forget.value(0).toString();
        // The keyring keeps the password: the row gets its mark back for the cases after this one.
        const auto restore = qScopeGuard([kept] {
            QSqlQuery back(CDatabase::getInstance()->connection());
            back.prepare("update account set password = ? where userid = 'zhangwei@1001'");
            back.addBindValue(kept);
            back.exec();
        });
        QVERIFY(forget.exec("update account set password = '', autologin = 1 where userid = 'zhangwei@1001'"));
        QVERIFY(storedAccount("zhangwei@1001").autologin);
        const int line = m_server.logLines().size();
        replaceWindow(false);
        QCOMPARE(accountEdit()->text(), QString("zhangwei@1001"));
        QTRY_VERIFY_WITH_TIMEOUT(prompt()->isVisible(), kWaitMs);
        QCOMPARE(promptText(), QString("密码不能为空！"));
        QVERIFY(!box("rememberPasswordBox")->isChecked() && !box("autoLoginBox")->isChecked());
        QVERIFY(passwordEdit()->text().isEmpty());
        QCOMPARE(orgLogins(line), 0);
        screenshot("loginwindow-automatic-without-password.png");
    }

    // The account box's arrow and the rows of its drop-down clicked as a person clicks them, on
    // the X server: the press and the release, each where the server hands it.
    void dropDownChoosesAndDeletes()
    {
        accounts()->addAccount("1001", "wangfang@1001", "10002", "", false, false, "Ekvo");
        replaceWindow(true);
        QCOMPARE(accountEdit()->text(), QString("wangfang@1001"));
        QVERIFY(passwordEdit()->text().isEmpty() && !box("rememberPasswordBox")->isChecked());
        auto *combo = form()->findChild<LoginComboBox *>();
        auto *list = form()->findChild<QListWidget *>("accountList");
        // Anywhere along the arrow a click opens the list and the next click closes it.
        for (int fromRight : { 2, 6, 10, 14, 18 }) {
            const QPoint at(combo->width() - fromRight, combo->height() / 2);
            QVERIFY(clickOnTheScreen(combo, at));
            QVERIFY2(list->isVisible(), qPrintable(QString("%1 px from the right").arg(fromRight)));
            QCOMPARE(list->count(), 2);
            QVERIFY(clickOnTheScreen(combo, at));
            QVERIFY2(!list->isVisible(), qPrintable(QString("%1 px from the right").arg(fromRight)));
        }
        const QPoint arrow(combo->width() - 8, combo->height() / 2);
        QVERIFY(clickOnTheScreen(combo, arrow));
        QVERIFY(list->isVisible());
        screenshot("loginwindow-dropdown.png");
        QVERIFY(list->grab().save(EkTest::screenshotPath("loginwindow-dropdown-list.png")));
        // A click elsewhere closes it.
        QVERIFY(clickOnTheScreen(passwordEdit(), passwordEdit()->rect().center()));
        QVERIFY(!list->isVisible());
        QVERIFY(clickOnTheScreen(combo, arrow));
        QVERIFY(list->isVisible());
        // Chosen with automatic log-in stored, the account logs in at once, even after a log-out.
        QSignalSpy answers(OrgArchController::getInstance(), &OrgArchController::loginOrgResult);
        auto *second = qobject_cast<ComboBoxItem *>(list->itemWidget(list->item(1)));
        QVERIFY(clickOnTheScreen(second, second->rect().center()));
        waitForLogIn(answers);
        logOut();

        // After the log-out: the arrow lists both, a row chosen fills the form, its ✕ forgets it.
        combo = form()->findChild<LoginComboBox *>();
        list = form()->findChild<QListWidget *>("accountList");
        QVERIFY(clickOnTheScreen(combo, arrow));
        QVERIFY(list->isVisible());
        QCOMPARE(list->count(), 2);
        screenshot("loginwindow-dropdown-after-logout.png");
        auto *first = qobject_cast<ComboBoxItem *>(list->itemWidget(list->item(0)));
        QCOMPARE(first->accountText(), QString("zhangwei@1001"));
        QVERIFY(clickOnTheScreen(first, QPoint(20, first->height() / 2)));
        QVERIFY(!list->isVisible());
        QCOMPARE(accountEdit()->text(), QString("zhangwei@1001"));
        QVERIFY(clickOnTheScreen(combo, arrow));
        QVERIFY(list->isVisible());
        first = qobject_cast<ComboBoxItem *>(list->itemWidget(list->item(0)));
        auto *forget = first->findChild<QPushButton *>("btnDelComboBoxItem");
        QVERIFY(clickOnTheScreen(forget, forget->rect().center()));
        QCOMPARE(list->count(), 1);
        QCOMPARE(accounts()->localAccounts().size(), 1);
        QCOMPARE(accounts()->localAccounts().first().userid, QString("wangfang@1001"));
        QVERIFY(!box("autoLoginBox")->isChecked() && !box("rememberPasswordBox")->isChecked());
        QCOMPARE(passwordEdit()->text(), QString());
        combo->hidePopup();
    }

    // An 11-digit phone lists the remembered accounts holding it, then the service's organisations.
    void phoneAddsTheServicesOrganisations()
    {
        accounts()->addAccount("2002", kPhone + "@2002", "10001", "", false, false, "别的组织");
        accounts()->addAccount("1001", "13800010002@1001", "10002", "", false, false, "Ekvo");
        replaceWindow(true);
        auto *list = form()->findChild<QListWidget *>("accountList");
        QSignalSpy orgs(OrgArchController::getInstance(), &OrgArchController::recvEnList);
        accountEdit()->clear();
        QTest::keyClicks(accountEdit(), kPhone);
        QTRY_VERIFY(list->isVisible());
        QCOMPARE(list->count(), 1);
        // Its first eight digits were asked for on the way, as a user number.
        QTRY_COMPARE_WITH_TIMEOUT(orgs.count(), 2, kWaitMs);
        QCOMPARE(orgs.last().first().toList().value(0).toMap().value("orgid").toString(), QString("1001"));
        QTRY_COMPARE(list->count(), 2);
        QStringList shown;
        for (int row = 0; row < list->count(); ++row)
            shown << qobject_cast<ComboBoxItem *>(list->itemWidget(list->item(row)))->accountText();
        QCOMPARE(shown, QStringList({ kPhone + "@2002", kPhone + "@1001" }));
        QCOMPARE(accountEdit()->text(), kPhone);
        screenshot("loginwindow-phone.png");
        QVERIFY(list->grab().save(EkTest::screenshotPath("loginwindow-phone-list.png")));
        // Choosing the service's organisation fills it in without password or choices.
        QTest::mouseClick(qobject_cast<ComboBoxItem *>(list->itemWidget(list->item(1))), Qt::LeftButton);
        QCOMPARE(accountEdit()->text(), kPhone + "@1001");
        QVERIFY(passwordEdit()->text().isEmpty() && !box("autoLoginBox")->isChecked());
    }

    // Eight characters ask for the organisations too: a user number, or a number up to its "@".
    // Each comes under the account box as the looked-up text "@" the organisation.
    void eightCharactersListTheirOrganisations_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("offered");
        QTest::newRow("user number") << "zhangwei" << "zhangwei@1001";
        QTest::newRow("account number before the @") << "10004@10" << "10004@1001";
    }

    void eightCharactersListTheirOrganisations()
    {
        QFETCH(QString, typed);
        QFETCH(QString, offered);
        replaceWindow(true);
        auto *list = form()->findChild<QListWidget *>("accountList");
        QSignalSpy orgs(OrgArchController::getInstance(), &OrgArchController::recvEnList);
        accountEdit()->clear();
        QTest::keyClicks(accountEdit(), typed);
        QVERIFY(orgs.count() || orgs.wait(kWaitMs));
        const auto rowOffered = [&] {
            for (int row = 0; row < list->count(); ++row) {
                auto *item = qobject_cast<ComboBoxItem *>(list->itemWidget(list->item(row)));
                if (item && item->accountText() == offered)
                    return item;
            }
            return static_cast<ComboBoxItem *>(nullptr);
        };
        QTRY_VERIFY(list->isVisible() && rowOffered());
        QCOMPARE(accountEdit()->text(), typed);
        QVERIFY(list->grab().save(EkTest::screenshotPath(
            QStringLiteral("loginwindow-offered-%1.png").arg(QString(QTest::currentDataTag()).replace(' ', '-')))));
        QVERIFY(EkTest::clickWidget(rowOffered()));
        QCOMPARE(accountEdit()->text(), offered);
        QVERIFY(!list->isVisible());
    }

    // A phone typed while the service holds the look-ups, its last digit then changed to that of
    // a phone of no organisation: the answers of what was typed before, come late, list nothing
    // under it.
    void lateLookUpListsNothingUnderAnotherPhone()
    {
        // Remembered under the first phone, so the drop-down opens at once.
        accounts()->addAccount("2002", kPhone + "@2002", "10001", "", false, false, "别的组织");
        replaceWindow(true);
        auto *list = form()->findChild<QListWidget *>("accountList");
        const QRegularExpression held(QStringLiteral("command 87/8 held"));
        const int heldBefore = m_server.countLogLines(held);
        QVERIFY(!m_server.control(QStringLiteral("hold 87/8 on")).contains("error"));
        QSignalSpy orgs(OrgArchController::getInstance(), &OrgArchController::recvEnList);
        accountEdit()->clear();
        QTest::keyClicks(accountEdit(), kPhone);
        QTRY_VERIFY(list->isVisible());
        // Its first eight digits, as a user number, then the phone.
        QVERIFY(m_server.waitForLog(held, heldBefore + 2));
        QTest::keyClick(keysTarget(), Qt::Key_Backspace);
        QTest::keyClick(keysTarget(), '9');
        QCOMPARE(accountEdit()->text(), QString("13800010009"));
        QVERIFY(m_server.waitForLog(held, heldBefore + 3));

        QCOMPARE(m_server.control(QStringLiteral("hold 87/8 off")).value("answered").toInt(), 3);
        QTRY_COMPARE_WITH_TIMEOUT(orgs.count(), 3, kWaitMs);
        QStringList shown;
        for (int row = 0; row < list->count(); ++row)
            shown << qobject_cast<ComboBoxItem *>(list->itemWidget(list->item(row)))->accountText();
        QVERIFY2(!shown.contains("13800010009@1001"), qPrintable(shown.join(", ")));
        QCOMPARE(shown, QStringList());
        QCOMPARE(orgs.at(1).value(1).toString(), kPhone);
        QCOMPARE(accountEdit()->text(), QString("13800010009"));
        screenshot("loginwindow-late-lookup.png");
    }

    // Typing on past the phone number, where the keys go to the drop-down that opened by itself:
    // nothing typed is lost, the drop-down closes and the box keeps the keys.
    void typingGoesOnPastTheOpenedDropDown()
    {
        replaceWindow(true);
        auto *list = form()->findChild<QListWidget *>("accountList");
        accountEdit()->clear();
        QTest::keyClicks(accountEdit(), kPhone);
        QTRY_VERIFY(list->isVisible());
        QVERIFY(keysTarget() != accountEdit());
        for (const QChar c : QString("@1001x"))
            QTest::keyClick(keysTarget(), c.toLatin1());
        QTest::keyClick(keysTarget(), Qt::Key_Backspace);
        QCOMPARE(accountEdit()->text(), kPhone + "@1001");
        QVERIFY(!list->isVisible());
        QVERIFY(form()->window()->focusWidget() == form()->findChild<LoginComboBox *>()
            || form()->window()->focusWidget() == accountEdit());
    }

    // The settings window from the main window's "设置" menu: the automatic log-in of an account
    // logged in with "记住密码" is switched off there and the remembered password forgotten; the
    // log-in window after a log-out fills in neither.
    void settingsForgetTheRememberedPassword()
    {
        const auto zhangwei = [] { return storedAccount("zhangwei@1001"); };
        QQuickWindow *settings = nullptr;
        logInRememberedAndOpenSettings("zhangwei@1001", settings);
        QVERIFY(settings);
        QQuickItem *autoLogin = EkTest::windowItem(settings, "autoLoginBox");
        QTRY_VERIFY(autoLogin->isEnabled() && autoLogin->property("checked").toBool());
        EkTest::click(settings, "autoLoginBox");
        QTRY_VERIFY(!zhangwei().autologin);
        EkTest::click(settings, "forgetPasswordButton");
        QTRY_VERIFY(!EkTest::windowItem(settings, "forgetPasswordButton")->isEnabled());
        QVERIFY(!autoLogin->isEnabled());
        QVERIFY(EkTest::saveScreenshot(settings, "loginwindow-settings-forgotten.png"));
        settings->close();
        QTRY_VERIFY(!settings->isVisible());

        logOut();
        QCOMPARE(accountEdit()->text(), QString("zhangwei@1001"));
        QVERIFY(passwordEdit()->text().isEmpty());
        QVERIFY(!box("rememberPasswordBox")->isChecked() && !box("autoLoginBox")->isChecked());
    }

    // "密码修改" forgets the remembered password and with it the automatic log-in, which cannot
    // log in without it: the log-in window after the change, which logs out, ticks neither.
    void passwordChangeForgetsTheAutomaticLogIn()
    {
        const auto wangfang = [] { return storedAccount("wangfang@1001"); };
        QQuickWindow *settings = nullptr;
        logInRememberedAndOpenSettings("wangfang@1001", settings);
        QVERIFY(settings);
        EkTest::click(settings, "passwordTab");
        QTRY_VERIFY(EkTest::itemShown(settings, "changePasswordButton"));
        QVERIFY(EkTest::typeText(settings, "oldPasswordField", kPassword, kWaitMs));
        QVERIFY(EkTest::typeText(settings, "newPasswordField", "wang4pass", kWaitMs));
        QVERIFY(EkTest::typeText(settings, "confirmPasswordField", "wang4pass", kWaitMs));
        QVERIFY(EkTest::saveScreenshot(settings, "loginwindow-settings-password.png"));
        EkTest::click(settings, "changePasswordButton");
        QTRY_VERIFY_WITH_TIMEOUT(window() && window()->isVisible(), kWaitMs);
        QVERIFY(QTest::qWaitForWindowExposed(window()));
        QCOMPARE(accountEdit()->text(), QString("wangfang@1001"));
        QVERIFY(passwordEdit()->text().isEmpty());
        QVERIFY(!box("rememberPasswordBox")->isChecked());
        QVERIFY(!box("autoLoginBox")->isChecked());
        QVERIFY(!wangfang().autologin);
        // The settings went with the session: the log-in window tells the change.
        QTRY_COMPARE(promptText(), QString("修改成功"));
        QVERIFY(prompt()->isVisible());
        screenshot("loginwindow-after-password-change.png");
    }

    // 赵敏, still on the initial password, is asked for a new one and has the settings open when
    // she logs out from the tray: both go with her session, and 张伟, who logs in next, sees
    // neither, so nothing typed there goes out for her account.
    void accountWindowsCloseAtLogOut()
    {
        QSignalSpy answers(OrgArchController::getInstance(), &OrgArchController::loginOrgResult);
        type(accountEdit(), "13800010006@1001");
        type(passwordEdit(), "907381");
        box("rememberPasswordBox")->setChecked(false);
        box("autoLoginBox")->setChecked(false);
        clickLogIn();
        waitForLogIn(answers);
        QQuickWindow *prompt = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((prompt = EkTest::shownWindow("changePasswordWindow")) && prompt->isExposed(), kWaitMs);
        QVERIFY(EntryPointSteps::clickTrayEntry(QStringLiteral("设置")));
        QTRY_VERIFY_WITH_TIMEOUT(EkTest::shownWindow("settingView") && EkTest::shownWindow("settingView")->isExposed(), kWaitMs);
        QVERIFY(EkTest::saveScreenshot(prompt, "loginwindow-prompt-before-logout.png"));
        QVERIFY(EntryPointSteps::clickTrayEntry(QStringLiteral("注销")));
        QTRY_VERIFY_WITH_TIMEOUT(window() && window()->isVisible(), kWaitMs);
        QVERIFY(QTest::qWaitForWindowExposed(window()));
        QTRY_COMPARE(EkTest::shownWindowNames(), QStringList { window()->windowHandle()->objectName() });

        answers.clear();
        QSignalSpy loaded(OrgArchController::getInstance(), &OrgArchController::loadCompleteResult);
        type(accountEdit(), "zhangwei@1001");
        type(passwordEdit(), kPassword);
        clickLogIn();
        waitForLogIn(answers);
        QVERIFY(loaded.count() || loaded.wait(kWaitMs));
        QTRY_VERIFY_WITH_TIMEOUT(MainWindowSteps::mainWindow() && MainWindowSteps::mainWindow()->isVisible(), kWaitMs);
        QVERIFY(!EkTest::shownWindow("changePasswordWindow"));
        QVERIFY(!EkTest::shownWindow("settingView"));
        logOut();
    }

    // 张伟, the administrator, opens 组织信息 and 我的手机 from the widget main window and logs out
    // from the tray: both go with his session, and 李娜, who logs in next, finds neither, so nothing
    // typed in 组织信息 goes out as an organisation change on her session.
    void organisationWindowCloseAtLogOut()
    {
        logInToTheMainWindow("zhangwei@1001", kPassword);
        QVERIFY(MainWindowSteps::activateMainWindow(kWaitMs));
        MainWindowSteps::clickTab(2);
        auto *organisation = MainWindowSteps::mainWindow()->findChild<QPushButton *>("organizationBtn");
        QVERIFY(organisation && organisation->isVisible());
        QTest::mouseClick(organisation, Qt::LeftButton);
        QQuickWindow *view = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((view = EkTest::shownWindow("organizationView")) && view->isExposed(), kWaitMs);
        QVERIFY(EkTest::itemShown(view, "orgNameField"));
        QVERIFY(MainWindowSteps::activateMainWindow(kWaitMs));
        QString missing;
        const QModelIndex phone = MainWindowSteps::openedTreeRow({ "group0", "myPhone" }, kWaitMs, &missing);
        QVERIFY2(phone.isValid(), qPrintable(missing));
        MainWindowSteps::doubleClickTreeRow(phone);
        QTRY_VERIFY_WITH_TIMEOUT(EkTest::shownWindow("myPhoneWindow"), kWaitMs);
        QVERIFY(EkTest::saveScreenshot(view, "loginwindow-organisation-before-logout.png"));

        const int line = m_server.logLines().size();
        QVERIFY(EntryPointSteps::clickTrayEntry(QStringLiteral("注销")));
        QTRY_VERIFY_WITH_TIMEOUT(window() && window()->isVisible(), kWaitMs);
        QVERIFY(QTest::qWaitForWindowExposed(window()));
        QTRY_COMPARE(EkTest::shownWindowNames(), QStringList { window()->windowHandle()->objectName() });

        logInToTheMainWindow("lina@1001", kPassword);
        QVERIFY(!EkTest::shownWindow("organizationView"));
        QVERIFY(!EkTest::shownWindow("myPhoneWindow"));
        QCOMPARE(m_server.logLines().mid(line).filter(QRegularExpression("^org sub=1 ")), QStringList());
        logOut();
    }

    // 李娜's session is logging in again (the service asked for it; its answer held) when she logs
    // out from the tray; the answer comes after the log-out. It is of her session gone: no main
    // window of hers comes back over the log-in window, and 张伟, who logs in next, sees his own
    // name with his administrator's buttons.
    void lateLogInAnswerOfTheLastSessionIsNotTaken()
    {
        logInToTheMainWindow("lina@1001", kPassword);
        QVERIFY(m_server.control("hold 87/12 on").value("held").toBool());
        const auto release = qScopeGuard([this] { m_server.control("hold 87/12 off"); });
        const QRegularExpression held("^command 87/12 held");
        const int heldBefore = m_server.countLogLines(held);
        QCOMPARE(m_server.control("relogin 10003").value("sent").toInt(), 1);
        QVERIFY(m_server.waitForLog(held, heldBefore + 1, kWaitMs));
        QVERIFY(EntryPointSteps::clickTrayEntry(QStringLiteral("注销")));
        QTRY_VERIFY_WITH_TIMEOUT(window() && window()->isVisible(), kWaitMs);
        QVERIFY(QTest::qWaitForWindowExposed(window()));

        QSignalSpy answers(OrgArchController::getInstance(), &OrgArchController::loginOrgResult);
        const quint64 dropped = EKSDK_NAMESPACE::Core::answersOfEndedSessions();
        QCOMPARE(m_server.control("hold 87/12 off").value("answered").toInt(), 1);
        // Read and dropped; before, it came back as a log-in of hers and opened her main window.
        QVERIFY(QTest::qWaitFor(
            [&] { return EKSDK_NAMESPACE::Core::answersOfEndedSessions() > dropped || !answers.isEmpty(); }, kWaitMs));
        QCOMPARE(answers.count(), 0);
        QVERIFY(!MainWindowSteps::mainWindow());
        QVERIFY(!LoginController::getInstance()->getLogined());
        QCOMPARE(EkTest::shownWindowNames(), QStringList { window()->windowHandle()->objectName() });

        logInToTheMainWindow("zhangwei@1001", kPassword);
        auto *name = MainWindowSteps::mainWindow()->findChild<QLabel *>("userNameLabel");
        QVERIFY(name);
        QTRY_COMPARE(name->text(), QString("张伟"));
        MainWindowSteps::clickTab(2);
        auto *addDepartment = MainWindowSteps::mainWindow()->findChild<QPushButton *>("createDeptBtn");
        QTRY_VERIFY(addDepartment && addDepartment->isVisible());
        QCOMPARE(DataManager::getInstance()->myselfText(), QString("10001"));
        QVERIFY(QTest::qWaitForWindowExposed(MainWindowSteps::mainWindow()));
        QVERIFY(MainWindowSteps::mainWindow()->grab().save(EkTest::screenshotPath("loginwindow-after-a-late-answer.png")));
        logOut();
    }

    // With a tray on the desktop, "最小化" hides the log-in window; while nobody is logged in a
    // double click on the tray icon brings it back, from hidden or minimised, and activates it.
    void trayDoubleClickBringsTheLogInWindowBack()
    {
        QVERIFY(!LoginController::getInstance()->getLogined());
        QProcess tray;
        tray.start(QStringLiteral("trayer"), { "--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "60",
                                                 "--height", "24", "--expand", "false" });
        QVERIFY2(tray.waitForStarted(kWaitMs), "trayer (scripts/setup) did not start");
        const auto stopTray = qScopeGuard([&tray] {
            tray.terminate();
            tray.waitForFinished(kWaitMs);
        });
        QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), kWaitMs);
        // The tray icon is a small window of its own in the tray.
        QWidget *icon = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((icon = MainWindowSteps::trayIconWidget()) && icon->isVisible(), kWaitMs);
        QVERIFY(QTest::qWaitForWindowExposed(icon, kWaitMs));

        QVERIFY(EkTest::clickWidget(window()->findChild<EkImageButton *>("loginMinimizeButton")));
        QTRY_VERIFY(!window()->isVisible());
        QTest::mouseDClick(icon, Qt::LeftButton, Qt::NoModifier, icon->rect().center());
        QTRY_VERIFY(window()->isVisible());
        QVERIFY(QTest::qWaitForWindowActive(window(), kWaitMs));
        screenshot("loginwindow-back-from-tray.png");

        window()->showMinimized();
        QTRY_VERIFY(window()->isMinimized());
        QTest::mouseDClick(icon, Qt::LeftButton, Qt::NoModifier, icon->rect().center());
        QTRY_VERIFY(!window()->isMinimized() && window()->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(window()));
    }
};

int main(int argc, char *argv[])
{
    EK_TEST_START_DISPLAY()
    SingleApplication application(argc, argv);
    if (application.isRunning())
        return 1;
    PrivateKeyring keyring;
    if (!keyring.start()) {
        std::fprintf(stderr, "no private keyring (dbus-daemon and gnome-keyring-daemon of scripts/setup)\n");
        return 1;
    }
    ShellStartup::prepare(application);
    TestLoginWindow tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_loginwindow.moc"
