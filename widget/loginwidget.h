#pragma once

#include "account_info.h"
#include "pendinganswers.h"

#include <QVariant>
#include <QWidget>

class AccountTableModel;
class EkImageButton;
class HyperLinkLabel;
class LoginComboBox;
class LoginLogic;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QTimer;

// The log-in form of the widget log-in window: account box with the remembered accounts, password,
// remember and automatic log-in boxes, the log-in button and two links. It checks the input,
// starts the organisation log-in and shows every refusal in a prompt strip for 4000 ms.
class LoginWidget : public QWidget
{
    Q_OBJECT

public:
    enum LOGIN_FAILDED_TYPE {
        AccountMissing = 0,
        WrongPassword = 1,
        OrganisationMissing = 2,
        LoginFailed = 3,
        AccountInvalid = 4,
        PasswordEmpty = 5,
        PasswordLength = 6,
        LoginTimeOut = 7,
    };

    LoginWidget(bool noAutoLogin, QWidget *parent = nullptr);
    ~LoginWidget() override;

    virtual bool initUI();
    void showPrompt(LOGIN_FAILDED_TYPE kind);
    void showNotice(const QString &text);

signals:
    void sigSwitchToLogining();
    void sigSwitchToLogin();

public slots:
    void onCancelLogin();
    void onPromptHide();

protected slots:
    void _onLogin();
    void _onOpenRegistWindow();
    void _onOpenNetWorkSetting();
    void _onLoginTimeOut();
    void _onLoginOrgResult(QVariant variant);
    void _onAccountChanged(QString strAccount);
    void _onDelAccount(int nId);
    void _onChooseAccount(int nId);
    void _onRegisterSuccess(QString strOrgid, QString strOrgname, QString strPhone);
    void _onShowLoaclAccouts();
    void _onPhoneOrgs(QVariant variant, const QString &asked);
    void onRememberedPassword(int accountId, const QString &password);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool initLoginButton();
    bool initCheckBoxes();
    bool initLogo();
    void initLinks();
    void initInputs();
    void initLayout();
    void showKeyringNotice();
    void _putPrompt(const QString &text, bool timed);
    void setLinksEnabled(bool enabled);
    bool _initPrompt();

    void addAccountRow(const ACCOUNT_INFO &account);
    void showRowsKeepingText(const QList<ACCOUNT_INFO> &rows);
    bool isRowListed(const QString &userid) const;
    void clearAccountRows();
    int rowOfId(int id) const;
    void _listPhoneOrgs(const QString &phone);
    void fillAccount(const ACCOUNT_INFO &account, bool logInAutomatically, bool resume = false);
    void requestRememberedPassword(const ACCOUNT_INFO &account);
    void withdrawLogin();

    AccountTableModel *m_accounts = nullptr;
    QListWidget *m_accountList = nullptr;
    LoginComboBox *m_accountBox = nullptr;
    QLineEdit *m_password = nullptr;
    QCheckBox *m_autoLogin = nullptr;
    QCheckBox *m_rememberPassword = nullptr;
    HyperLinkLabel *m_registerLink = nullptr;
    HyperLinkLabel *m_networkLink = nullptr;
    EkImageButton *m_loginButton = nullptr;
    QLabel *m_promptText = nullptr;
    QLabel *m_prompt = nullptr;
    QTimer *m_promptTimer = nullptr;
    QTimer *m_loginTimer = nullptr;
    LoginLogic *m_logic = nullptr;
    QLabel *m_logo = nullptr;
    bool m_noAutoLogin;
    // The account whose remembered password is awaited, and whether it then logs in.
    int m_fillingId = -1;
    bool m_fillingLogsIn = false;
    // An interface switch logs in again with the remembered password, ticked for auto-login or not.
    bool m_fillingResumes = false;
    // The look-up of what the box holds, under the text looked up: a text typed over forgets its
    // look-up, so its late answer lists nothing under another.
    PendingAnswers m_lookUps;
};
