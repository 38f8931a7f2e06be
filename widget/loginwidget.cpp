/*
 * Runs the log-in form, from checking the typed account to prompting on a failed answer. initUI
 * has to follow construction, since the constructor makes no input widgets. A running m_loginTimer
 * marks an attempt under way: _onLogin starts it, and an answer, a time-out or a cancel ends it.
 * Remembered passwords arrive later, so m_fillingId names the account whose password is awaited,
 * with -1 for none. Organisations looked up for the typed text join the drop-down as rows with ids
 * from -2 down. Text set by code also reaches _onAccountChanged, so the order of steps matters in
 * many places.
 */
#include "loginwidget.h"

#include "accounttablemodel.h"
#include "cdatabase.h"
#include "comboboxitem.h"
#include "core.h"
#include "csystemtrayicon.h"
#include "ekimagebutton.h"
#include "eklog.h"
#include "hyperlinklabel.h"
#include "logincombobox.h"
#include "loginingwidget.h"
#include "logincontroller.h"
#include "loginlogic.h"
#include "orgarchcontroller.h"

#include <QCheckBox>
#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace {

const QString LoginImages = QStringLiteral(":/widget/components/images/login/");
const int LoginTimeOutMs = 15000;
const int PromptMs = 4000;

QString promptText(int kind)
{
    // The kind is the index into this table, so the order of the texts has to follow the values of
    // LOGIN_FAILDED_TYPE.
    static const char *const Texts[] = { "账号不存在！", "密码错误！", "企业不存在！", "登录失败，请重新登录！",
        "账号错误，请检查并重新输入！", "密码不能为空！", "密码过长或过短，请修改密码！", "登录超时，请检查网络状态！" };
    // The 8 is the table's size and has to grow with it; a kind outside the table gives an empty
    // text.
    return kind >= 0 && kind < 8 ? QObject::tr(Texts[kind]) : QString();
}

} // namespace

LoginWidget::LoginWidget(bool noAutoLogin, QWidget *parent)
    : QWidget(parent)
    , m_noAutoLogin(noAutoLogin)
{
    setObjectName(QStringLiteral("loginWidget"));
    OrgArchController *org = OrgArchController::getInstance();
    // unpaired: the log-in state the library pushes, for the log-in under way and for its own re-logins; an
    // answer of an ended session never comes here.
    connect(org, &OrgArchController::loginOrgResult, this, &LoginWidget::_onLoginOrgResult);
    // unpaired: a view request: the account box takes the organisation the registration window made.
    connect(org, &OrgArchController::signal_onRegisterSuccess, this, &LoginWidget::_onRegisterSuccess);
    connect(org, &OrgArchController::recvEnList, this, &LoginWidget::_onPhoneOrgs);
    // The answer to requestRememberedPassword; onRememberedPassword matches it to the account by
    // its id.
    connect(LoginController::getInstance(), &LoginController::passwordRead, this, &LoginWidget::onRememberedPassword);
    // Null when the database has no model of this type under that name; the form then works
    // without stored accounts, which is why each use of m_accounts checks it.
    m_accounts = qobject_cast<AccountTableModel *>(CDatabase::getInstance()->getModel(QStringLiteral("account")));
    m_logic = new LoginLogic;
    m_loginTimer = new QTimer(this);
    m_loginTimer->setObjectName(QStringLiteral("loginTimer"));
    m_loginTimer->setInterval(LoginTimeOutMs);
    // Single shot, so that isActive() turns false at the time-out as well: _onLoginOrgResult takes
    // an active timer as the sign that an attempt awaits its answer.
    m_loginTimer->setSingleShot(true);
    connect(m_loginTimer, &QTimer::timeout, this, &LoginWidget::_onLoginTimeOut);
}

LoginWidget::~LoginWidget()
{
    // LoginLogic is no QObject and has no parent to delete it.
    delete m_logic;
}

bool LoginWidget::initUI()
{
    // These three can fail for want of a picture or the style sheet; initLayout needs what they
    // make.
    if (!initLoginButton() || !initCheckBoxes() || !initLogo())
        return false;
    initLinks();
    initInputs();
    initLayout();
    const bool prompt = _initPrompt();
    // Filling in the newest account may log in and prompt: only once the prompt exists.
    _onShowLoaclAccouts();
    // Connected after the first account was filled in, so ticking the box during that step brings
    // up no notice by itself.
    connect(m_rememberPassword, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            showKeyringNotice();
    });
    // The keyring may have failed before this form was built, so the reason is asked for once
    // without any click.
    showKeyringNotice();
    return prompt;
}

bool LoginWidget::initLoginButton()
{
    m_loginButton = new EkImageButton(this);
    m_loginButton->setObjectName(QStringLiteral("loginButton"));
    if (!m_loginButton->setPictures(LoginImages + QStringLiteral("loginNormal.png"), LoginImages + QStringLiteral("loginClicked.png")))
        return false;
    connect(m_loginButton, &EkImageButton::sigClicked, this, &LoginWidget::_onLogin);
    return true;
}

bool LoginWidget::initCheckBoxes()
{
    QFile sheet(QStringLiteral(":/qss/LoginCheckBox.qss"));
    if (!sheet.open(QIODevice::ReadOnly))
        return false;
    QByteArray bytes = sheet.readAll();
    // The sheet ends at its first zero byte, if it has one, so nothing from there on reaches the
    // style parser.
    const int nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    const QString style = QString::fromUtf8(bytes);
    m_rememberPassword = new QCheckBox(tr("记住密码"), this);
    m_rememberPassword->setObjectName(QStringLiteral("rememberPasswordBox"));
    m_autoLogin = new QCheckBox(tr("自动登录"), this);
    m_autoLogin->setObjectName(QStringLiteral("autoLoginBox"));
    for (QCheckBox *box : { m_rememberPassword, m_autoLogin }) {
        box->setStyleSheet(style);
        box->setFixedHeight(15);
    }
    // An automatic log-in needs the password: ticking it remembers the password, forgetting the
    // password ends it.
    connect(m_autoLogin, &QCheckBox::toggled, m_rememberPassword, [this](bool on) {
        if (on)
            m_rememberPassword->setChecked(true);
    });
    // The two connections cannot chase each other: one acts on ticking and the other on unticking.
    // With both boxes ticked, unticking this one unticks the automatic log-in, whose own handler
    // then does nothing.
    connect(m_rememberPassword, &QCheckBox::toggled, m_autoLogin, [this](bool on) {
        if (!on)
            m_autoLogin->setChecked(false);
    });
    return true;
}

bool LoginWidget::initLogo()
{
    m_logo = LoginingWidget::createLogo(this);
    return m_logo != nullptr;
}

void LoginWidget::initLinks()
{
    QFont font(QStringLiteral("微软雅黑"));
    font.setPixelSize(12);
    QPalette palette;
    palette.setColor(QPalette::WindowText, QColor(37, 128, 217));
    m_registerLink = new HyperLinkLabel(this);
    m_registerLink->setObjectName(QStringLiteral("registerLink"));
    m_registerLink->setHyperLinkText(tr("注册组织"));
    m_networkLink = new HyperLinkLabel(this);
    m_networkLink->setObjectName(QStringLiteral("networkSettingLink"));
    m_networkLink->setHyperLinkText(tr("网络设置"));
    for (HyperLinkLabel *link : { m_registerLink, m_networkLink }) {
        link->setPalette(palette);
        link->setFont(font);
        link->setFixedHeight(15);
    }
    connect(m_registerLink, &HyperLinkLabel::clicked, this, &LoginWidget::_onOpenRegistWindow);
    connect(m_networkLink, &HyperLinkLabel::clicked, this, &LoginWidget::_onOpenNetWorkSetting);
}

void LoginWidget::initInputs()
{
    QFont font;
    font.setPixelSize(12);
    m_accountBox = new LoginComboBox(this);
    m_accountBox->setFixedSize(256, 40);
    m_accountBox->setEditable(true);
    m_accountBox->lineEdit()->setPlaceholderText(tr("EK号/手机号@组织号"));
    m_accountBox->setFont(font);
    m_accountList = new QListWidget(m_accountBox);
    m_accountList->setObjectName(QStringLiteral("accountList"));
    m_accountList->setMouseTracking(true);
    // The list widget brings its own model. The box has to be given that model before the view, or
    // the view would not show the rows the box works with.
    m_accountBox->setModel(m_accountList->model());
    m_accountBox->setView(m_accountList);
    // The box emits this before it opens the drop-down, so the rows are there when it shows.
    connect(m_accountBox, &LoginComboBox::sigClickPopup, this, &LoginWidget::_onShowLoaclAccouts);
    // Fires for text set by code too, not just for typing: filling in an account passes through
    // _onAccountChanged.
    connect(m_accountBox, &QComboBox::editTextChanged, this, &LoginWidget::_onAccountChanged);

    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("passwordEdit"));
    m_password->setFixedSize(256, 40);
    m_password->setPlaceholderText(tr("请输入密码"));
    m_password->setFont(font);
    m_password->setEchoMode(QLineEdit::Password);
}

void LoginWidget::initLayout()
{
    auto *checks = new QHBoxLayout;
    checks->addWidget(m_rememberPassword, 0, Qt::AlignLeft);
    checks->addWidget(m_autoLogin, 0, Qt::AlignRight);
    checks->setContentsMargins(20, 0, 20, 0);
    auto *links = new QHBoxLayout;
    links->addWidget(m_registerLink, 0, Qt::AlignLeft);
    links->addWidget(m_networkLink, 0, Qt::AlignRight);
    links->setContentsMargins(20, 0, 20, 0);

    auto *column = new QVBoxLayout;
    column->setSpacing(0);
    column->addSpacing(10);
    column->addWidget(m_logo, 0, Qt::AlignHCenter);
    column->addSpacing(20);
    column->addWidget(m_accountBox, 0, Qt::AlignHCenter);
    column->addSpacing(-1);
    column->addWidget(m_password, 0, Qt::AlignHCenter);
    column->addSpacing(10);
    column->addLayout(checks);
    column->addSpacing(20);
    column->addWidget(m_loginButton, 0, Qt::AlignHCenter);
    column->addSpacing(20);
    column->addLayout(links);
    column->addSpacing(20);
    column->setContentsMargins(0, 0, 0, 0);
    setLayout(column);
}

bool LoginWidget::_initPrompt()
{
    const QPixmap background(LoginImages + QStringLiteral("promptBG.png"));
    if (background.isNull()) {
        EkLog_Debug(QStringLiteral("eksdk"), QStringLiteral("LoginWidget::_initPrompt()。 pixmap.isNull"));
        return false;
    }
    m_prompt = new QLabel(this);
    m_prompt->setObjectName(QStringLiteral("loginPrompt"));
    m_prompt->setPixmap(background);
    m_prompt->setFixedSize(background.size());
    m_prompt->setWindowFlags(m_prompt->windowFlags() | Qt::WindowStaysOnTopHint);
    // The strip is in no layout. It lies over the form at this fixed place and does not move along
    // when the column in initLayout changes.
    if (m_accountBox)
        m_prompt->move(20, 59);

    auto *close = new EkImageButton(m_prompt);
    close->setObjectName(QStringLiteral("promptCloseButton"));
    if (!close->setPictures(LoginImages + QStringLiteral("promptClose.png")))
        return false;
    connect(close, &EkImageButton::sigClicked, this, &LoginWidget::onPromptHide);

    m_promptText = new QLabel(m_prompt);
    m_promptText->setObjectName(QStringLiteral("loginPromptText"));
    QFont font;
    font.setPixelSize(14);
    m_promptText->setFont(font);
    QPalette palette = m_promptText->palette();
    palette.setColor(QPalette::WindowText, QColor(141, 126, 41));
    m_promptText->setPalette(palette);
    m_promptText->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    auto *row = new QHBoxLayout(m_prompt);
    row->addWidget(close, 0, Qt::AlignVCenter);
    row->addWidget(m_promptText, 0, Qt::AlignVCenter);
    row->addStretch(1);
    row->setSpacing(15);

    m_promptTimer = new QTimer(this);
    // This timer repeats: it goes on ticking after it has hidden a prompt, until _putPrompt stops
    // or restarts it.
    m_promptTimer->setInterval(PromptMs);
    connect(m_promptTimer, &QTimer::timeout, this, &LoginWidget::onPromptHide);
    m_prompt->hide();
    return true;
}

void LoginWidget::showPrompt(LOGIN_FAILDED_TYPE kind)
{
    _putPrompt(promptText(kind), true);
    // The failure may come while the waiting page is shown, so the form asks to be brought back.
    // For input refused before the attempt started the signal goes out as well.
    emit sigSwitchToLogin();
}

// A notice of what ended the last session stays until the user closes it or the next prompt.
void LoginWidget::showNotice(const QString &text)
{
    _putPrompt(text, false);
}

void LoginWidget::_putPrompt(const QString &text, bool timed)
{
    // Without its background picture the strip was never made; the message is then dropped.
    if (!m_prompt)
        return;
    m_promptText->setText(text);
    m_prompt->show();
    m_prompt->raise();
    // Starting again gives each timed prompt its full 4 seconds. The stop is needed because the
    // timer repeats: after a prompt at 0 s, a notice shown at 6 s would otherwise vanish with the
    // tick at 8 s.
    if (timed)
        m_promptTimer->start();
    else
        m_promptTimer->stop();
}

// Why "记住密码" keeps nothing, once the keyring failed in this session: in the prompt, and on the
// box for as long as the window shows.
void LoginWidget::showKeyringNotice()
{
    const QString reason = LoginController::getInstance()->passwordNotKeptReason();
    // Escaped because a tool tip that looks like mark-up is shown as mark-up. An empty reason
    // clears the tip.
    m_rememberPassword->setToolTip(reason.toHtmlEscaped());
    if (!reason.isEmpty())
        _putPrompt(reason, true);
}

void LoginWidget::onPromptHide()
{
    if (m_prompt)
        m_prompt->hide();
}

// ---- Log-in ---------------------------------------------------------------------------------

void LoginWidget::_onLogin()
{
    QString account = m_accountBox->currentText();
    QStringList parts = account.split(QLatin1Char('@'));
    // Without exactly one "@" the default organisation is added and the text split again: "100"
    // becomes "100@81000001" when the built-in id applies, while "a@b@c" becomes four parts and is
    // refused.
    if (parts.size() != 2) {
        account += QLatin1Char('@') + m_logic->defaultOrgId();
        parts = account.split(QLatin1Char('@'));
        if (parts.size() != 2) {
            showPrompt(AccountInvalid);
            return;
        }
    }
    const QString orgId = parts.at(1);
    // "100@" has two parts, so it gets no default organisation and is refused here.
    if (orgId.isEmpty() || orgId.contains(QLatin1Char(' '))) {
        showPrompt(AccountInvalid);
        return;
    }
    const QString password = m_password->text();
    if (password.isEmpty()) {
        showPrompt(PasswordEmpty);
        return;
    }
    // 6 and 16 characters pass, 5 and 17 do not. All checks come before the page switch and the
    // timer, so refused input leaves no attempt to undo.
    if (password.length() < 6 || password.length() > 16) {
        showPrompt(PasswordLength);
        return;
    }
    emit sigSwitchToLogining();
    // Started before loginOrg is called: an answer that finds the timer inactive is ignored,
    // however quickly it comes.
    m_loginTimer->start();
    setLinksEnabled(false);
    // The settings window offers the automatic log-in and forgetting the password after these.
    LoginController::getInstance()->setLoginState(
        account, password, m_rememberPassword->isChecked(), m_autoLogin->isChecked());
    // The library gets the number and the organisation apart, while setLoginState above takes them
    // joined by "@", with the default organisation if it was added.
    const QVariantMap map { { QStringLiteral("userno"), parts.at(0) }, { QStringLiteral("orgid"), orgId },
        { QStringLiteral("password"), password }, { QStringLiteral("rememberpassword"), m_rememberPassword->isChecked() },
        { QStringLiteral("autologin"), m_autoLogin->isChecked() }, { QStringLiteral("clearAll"), true } };
    OrgArchController::getInstance()->loginOrg(QVariant(map));
}

void LoginWidget::_onLoginOrgResult(QVariant variant)
{
    // Answers of re-logins come this way too: only an attempt of this form is answered here.
    if (!m_loginTimer->isActive())
        return;
    // Ends the attempt, so a second answer to it, or one to a later re-login, is not prompted for.
    m_loginTimer->stop();
    setLinksEnabled(true);
    const int result = variant.toMap().value(QStringLiteral("result")).toInt();
    switch (result) {
    // Success needs nothing from the form: no prompt, and no request to switch back from the
    // waiting page.
    case 0:
        break;
    case 2:
        showPrompt(AccountMissing);
        break;
    case 3:
        showPrompt(WrongPassword);
        break;
    case 4:
        showPrompt(OrganisationMissing);
        break;
    default:
        // 1, and any answer this form does not know: the attempt failed.
        showPrompt(LoginFailed);
        break;
    }
}

void LoginWidget::withdrawLogin()
{
    // There may be no tray icon; the withdrawal below has to happen either way.
    if (CSystemTrayIcon *tray = Core::getInstance()->getSystemTrayIcon())
        tray->slot_onLogout();
    // Nobody is logged in yet, so the tray's log-out does not reach the library: withdrawn here.
    OrgArchController::getInstance()->cancelLoginOrg();
    // From here on a late answer to the withdrawn attempt finds the timer inactive and is dropped
    // by _onLoginOrgResult.
    m_loginTimer->stop();
    setLinksEnabled(true);
}

// Registration and the network settings wait while a log-in is under way.
void LoginWidget::setLinksEnabled(bool enabled)
{
    m_registerLink->setHyperLinkEnabled(enabled);
    m_networkLink->setHyperLinkEnabled(enabled);
}

void LoginWidget::_onLoginTimeOut()
{
    withdrawLogin();
    // Comes after the withdrawal; it also asks for the switch back to the form.
    showPrompt(LoginTimeOut);
}

void LoginWidget::onCancelLogin()
{
    // Unlike the time-out this shows no prompt and emits no sigSwitchToLogin: the page switch is
    // left to the caller.
    withdrawLogin();
}

void LoginWidget::keyPressEvent(QKeyEvent *event)
{
    // The main and the keypad Enter key do what the button does, with the same checks.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        _onLogin();
}

void LoginWidget::_onOpenRegistWindow()
{
    OrgArchController::getInstance()->openRegisterView();
}

void LoginWidget::_onOpenNetWorkSetting()
{
    OrgArchController::getInstance()->openWebSettingView();
}

// The registration window closes on its success: the form says it, with the founder's account
// filled in and the password left to be typed (never the previous account's remembered one).
void LoginWidget::_onRegisterSuccess(QString strOrgid, QString strOrgname, QString strPhone)
{
    // Drops a password answer still on its way. It would otherwise put the previous account's
    // password beside the new account.
    m_fillingId = -1;
    m_accountBox->lineEdit()->setText(strPhone + QLatin1Char('@') + strOrgid);
    m_password->clear();
    m_rememberPassword->setChecked(false);
    m_autoLogin->setChecked(false);
    Q_UNUSED(strOrgname)
    // The window's own word, with the number the founder logs in with: the strip holds one short line.
    showNotice(tr("创建成功，组织号%1").arg(strOrgid));
    // Has to come last: the new text in the account box may run _onAccountChanged, which moves the
    // focus to that box.
    m_password->setFocus(Qt::OtherFocusReason);
}

// ---- Remembered accounts --------------------------------------------------------------------

void LoginWidget::addAccountRow(const ACCOUNT_INFO &account)
{
    // Given the list as parent, the item is appended at once.
    auto *row = new QListWidgetItem(m_accountList);
    auto *item = new ComboBoxItem;
    item->setItemData(account);
    // The list owns the widget from here on. The row's id and text live in this widget, not in the
    // item, so rowOfId and isRowListed look there.
    m_accountList->setItemWidget(row, item);
    connect(item, &ComboBoxItem::sigSelected, this, &LoginWidget::_onChooseAccount);
    connect(item, &ComboBoxItem::sigDelete, this, &LoginWidget::_onDelAccount);
}

void LoginWidget::clearAccountRows()
{
    if (m_accountList->count() > 0)
        m_accountList->clear();
}

int LoginWidget::rowOfId(int id) const
{
    for (int row = 0; row < m_accountList->count(); ++row) {
        auto *item = qobject_cast<ComboBoxItem *>(m_accountList->itemWidget(m_accountList->item(row)));
        if (item && item->id() == id)
            return row;
    }
    // No row has this id; the callers test for a negative row.
    return -1;
}

void LoginWidget::_onShowLoaclAccouts()
{
    clearAccountRows();
    const QList<ACCOUNT_INFO> accounts = m_accounts ? m_accounts->localAccounts() : QList<ACCOUNT_INFO>();
    for (const ACCOUNT_INFO &account : accounts)
        addAccountRow(account);
    // An interface switch logs in again as the last account did.
    const bool resume = LoginController::getInstance()->takeResumeLogin();
    // With the box empty the first stored account is filled in. A form made with noAutoLogin
    // passes false here, which holds back the stored automatic log-in and the resumed one alike.
    if (m_accountBox->currentText().isEmpty() && !accounts.isEmpty())
        fillAccount(accounts.first(), !m_noAutoLogin, resume);
}

void LoginWidget::fillAccount(const ACCOUNT_INFO &account, bool logInAutomatically, bool resume)
{
    // Comes first because it may run _onAccountChanged, which can list rows, start a look-up and
    // move the focus.
    m_accountBox->setEditText(account.userid);
    m_password->clear();
    // Has to precede the automatic box: unticking this one unticks that one. In the order used, an
    // account stored with automatic log-in ends with both ticked, in the reverse order with
    // neither.
    m_rememberPassword->setChecked(false);
    m_autoLogin->setChecked(account.autologin);
    // Set before the password is asked for, since the answer is compared with it.
    m_fillingId = account.id;
    // An account stored without automatic log-in but resumed sets both flags; one stored with it
    // and not resumed sets just this one. onRememberedPassword treats the two cases differently
    // when no password comes.
    m_fillingLogsIn = logInAutomatically && (account.autologin || resume);
    m_fillingResumes = logInAutomatically && resume;
    requestRememberedPassword(account);
}

// The remembered password comes from the keyring only, and only for the account chosen; the
// answer comes later (passwordRead).
void LoginWidget::requestRememberedPassword(const ACCOUNT_INFO &account)
{
    LoginController::getInstance()->readPassword(account.id);
}

void LoginWidget::onRememberedPassword(int accountId, const QString &password)
{
    if (accountId != m_fillingId)
        return; // another account was chosen meanwhile
    // The answer is used once; another for the same account no longer matches.
    m_fillingId = -1;
    // Stored with automatic log-in, the account logs in, also without a password: the form then
    // says that the password is missing.
    const bool automatic = m_autoLogin->isChecked();
    m_password->setText(password);
    // An empty password unticks this box, and with it the automatic log-in. That is why the
    // automatic state was read into a variable before.
    m_rememberPassword->setChecked(!password.isEmpty());
    // With an empty password a stored automatic log-in still goes on to _onLogin and ends in its
    // prompt, while a log-in that is just resumed stays silent on the form.
    if (m_fillingLogsIn && (automatic || (m_fillingResumes && !password.isEmpty())))
        _onLogin();
}

void LoginWidget::_onChooseAccount(int nId)
{
    const int row = rowOfId(nId);
    if (row < 0)
        return;
    m_accountList->setCurrentRow(row);
    m_accountBox->hidePopup();
    // Rows from _onPhoneOrgs have ids of -2 and below. No stored account stands behind them, so
    // just their text is taken and no password is asked for.
    if (nId <= -2) {
        auto *item = qobject_cast<ComboBoxItem *>(m_accountList->itemWidget(m_accountList->item(row)));
        // An answer for an account chosen earlier must not fill the password of this one.
        m_fillingId = -1;
        m_accountBox->setEditText(item->accountText());
        m_password->clear();
        m_rememberPassword->setChecked(false);
        m_autoLogin->setChecked(false);
        return;
    }
    // An account picked by hand may log in at once, even on a form made with noAutoLogin.
    if (m_accounts)
        fillAccount(m_accounts->accountInfo(nId), true);
}

void LoginWidget::_onDelAccount(int nId)
{
    const int row = rowOfId(nId);
    if (row >= 0) {
        QListWidgetItem *item = m_accountList->item(row);
        // The widget is the sender of the signal being handled, so it must outlive this call;
        // deleteLater removes it once control is back in the event loop.
        if (QWidget *widget = m_accountList->itemWidget(item))
            widget->deleteLater();
        // takeItem hands the item over to the caller, who has to delete it.
        delete m_accountList->takeItem(row);
    }
    if (m_accounts)
        m_accounts->delAccount(nId);
    // A password still awaited, perhaps for the deleted account, must not arrive in the cleared
    // form.
    m_fillingId = -1;
    m_password->clear();
    m_rememberPassword->setChecked(false);
    m_autoLogin->setChecked(false);
    // The drop-down is shown with the rows that are left, so the user can go on choosing or
    // deleting.
    m_accountBox->showPopup();
}

void LoginWidget::_onAccountChanged(QString strAccount)
{
    // With no account in the box, its password and the rows offered for it go too.
    if (strAccount.isEmpty()) {
        m_accountBox->hidePopup();
        m_password->clear();
    }
    OrgArchController *org = OrgArchController::getInstance();
    const QString lookUp = org->organisationLookUpText(strAccount);
    // A text not yet asked about makes the earlier questions out of date; _onPhoneOrgs then drops
    // their answers.
    if (!m_lookUps.has(lookUp))
        m_lookUps.clear();
    // Just the length is tested: any 11 characters count as a phone number here.
    const bool phone = strAccount.length() == 11;
    // An empty look-up text means there is nothing to ask. The second test stops a loop:
    // _listPhoneOrgs sets the same 11 characters again with the drop-down open, and that must not
    // list them anew.
    if (!lookUp.isEmpty() && !(phone && m_accountBox->isPopupShown())) {
        if (phone)
            _listPhoneOrgs(strAccount);
        // Noted after the rows were rebuilt, because rebuilding can change the box's text and come
        // back into this method, which would clear the note. It is noted before the request, so
        // that even an immediate answer finds it.
        m_lookUps.ask(lookUp);
        org->getEnterprise(QVariant(QVariantMap { { QStringLiteral("content"), lookUp } }));
    }
    // Opening the drop-down can take the focus away; typing has to go on in the box. Code that
    // wants the focus elsewhere must set it after changing the account text.
    m_accountBox->lineEdit()->setFocus(Qt::OtherFocusReason);
}

void LoginWidget::_listPhoneOrgs(const QString &phone)
{
    clearAccountRows();
    if (m_accounts) {
        for (const ACCOUNT_INFO &account : m_accounts->phoneOrgs(phone))
            addAccountRow(account);
    }
    // Opened before the text is put back: setEditText may call _onAccountChanged with the phone
    // number, and the open drop-down is what keeps that call from ending up here again.
    m_accountBox->showPopup();
    m_accountBox->setEditText(phone);
}

// The organisations of the text the box still looks up, each as that text "@" the organisation.
void LoginWidget::_onPhoneOrgs(QVariant variant, const QString &asked)
{
    // Nobody waits for this text any more, so its answer must not add rows to a list meant for
    // another.
    if (!m_lookUps.take(asked))
        return;
    QList<ACCOUNT_INFO> offered;
    const QVariantList orgs = variant.toList();
    for (int i = 0; i < orgs.size(); ++i) {
        const QVariantMap org = orgs.at(i).toMap();
        ACCOUNT_INFO account;
        // The first organisation gets -2, the second -3. -1 is kept free, since it stands for no
        // account in m_fillingId and for no row in rowOfId. Skipped duplicates leave gaps, which
        // do no harm.
        account.id = -2 - i;
        account.orgid = -1;
        // For the asked text "100" and the organisation 81000001 this gives "100@81000001", the
        // form _onLogin splits again.
        account.userid = asked + QLatin1Char('@') + org.value(QStringLiteral("orgid")).toString();
        account.orgname = org.value(QStringLiteral("orgname")).toString();
        account.ekid = -1;
        const bool twice = std::any_of(offered.cbegin(), offered.cend(),
            [&account](const ACCOUNT_INFO &listed) { return listed.userid == account.userid; });
        // An organisation named twice in the answer is offered once, and one whose account text
        // already has a row is left out, so a stored account keeps its own row and id.
        if (!twice && !isRowListed(account.userid))
            offered << account;
    }
    // Called even when nothing new is offered; the drop-down then opens with the rows it already
    // had.
    showRowsKeepingText(offered);
}

bool LoginWidget::isRowListed(const QString &userid) const
{
    for (int row = 0; row < m_accountList->count(); ++row) {
        auto *item = qobject_cast<ComboBoxItem *>(m_accountList->itemWidget(m_accountList->item(row)));
        if (item && item->accountText() == userid)
            return true;
    }
    return false;
}

// Adds the rows and shows the drop-down. The first row of an empty list would become the box's
// current one and replace what was typed, so the box keeps its text.
void LoginWidget::showRowsKeepingText(const QList<ACCOUNT_INFO> &rows)
{
    const QString typed = m_accountBox->currentText();
    // Until this method returns the box emits no signals, so neither the passing text nor the
    // restored one starts another look-up through _onAccountChanged.
    const QSignalBlocker keepTyped(m_accountBox);
    for (const ACCOUNT_INFO &account : rows)
        addAccountRow(account);
    m_accountBox->showPopup();
    // Last, because adding the rows may have replaced the text.
    m_accountBox->setEditText(typed);
}
