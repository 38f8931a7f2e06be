#pragma once

#include "ekgetloginserverargs.h"
#include "ekloginresultargs.h"
#include "eksingleton.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

namespace EKSDK_NAMESPACE {
class EkGlobal;
}
class AccountTableModel;

// The log-in controller of the QML interface: the program-wide logged-in flag, the remembered
// accounts for the log-in view, the remember-password and auto-login choices, the log-in server,
// the defaults of ekvologin.xml and the library's own account log-in road.
class LoginController : public QObject, public EkSingleton<LoginController>
{
    Q_OBJECT
    friend class EkSingleton<LoginController>;

public:
    ~LoginController() override;

    // Records the five values and asks the log-in server for the sub-server; the account log-in
    // follows.
    Q_INVOKABLE void login(QString account, QString password, int type, bool rememberPassword = false,
        bool autoLogin = false);
    // Records the four values only (the QML log-in view, before the organisation log-in).
    Q_INVOKABLE void setLoginState(
        QString account, QString password, bool rememberPassword = false, bool autoLogin = false);

    // The log-in view's checks of its two fields, in the view's order: {"message": the first
    // failure} or, when both pass, {"account": the text completed with "@" and the default
    // organisation, "userno", "orgid"}.
    Q_INVOKABLE QVariantMap checkLoginInput(QString account, QString password);

    // The remembered accounts, without passwords ("remembered": one is kept in the keyring).
    Q_INVOKABLE QVariantList getAccount();
    Q_INVOKABLE QVariantList getAccountByInputContent(QString strInputContent);
    // Reads the remembered password of the account row with that id from the keyring, without
    // waiting; the answer is passwordRead (an empty password when none is kept or the keyring does
    // not answer in time). For the log-in views, when one account is picked.
    Q_INVOKABLE void readPassword(int accountId);
    Q_INVOKABLE void delAccount(int id);
    Q_INVOKABLE bool getRememberPassword();
    // Once, true when this copy was started by an interface switch of a logged-in user: the log-in
    // window then logs in as the last account did, as its auto-login would.
    Q_INVOKABLE bool takeResumeLogin();
    // The arguments of the copy that takes over: this copy's own, with the resume flag when asked.
    static QStringList restartArguments(bool resumeLogin);
    static const char *const ResumeLoginOption;
    // Why "记住密码" keeps nothing in this session (no keyring answered); empty when it works.
    Q_INVOKABLE QString passwordNotKeptReason();
    Q_INVOKABLE bool getAutoLogin();
    // Forgets the remembered passwords and auto-login of the logged-in account.
    Q_INVOKABLE void cancelRememberPassword();
    Q_INVOKABLE void setAutoLogin(bool autoLogin);

    Q_INVOKABLE void setServerAddress(QString address, ushort port);
    Q_INVOKABLE QVariantMap serverAddress();
    Q_INVOKABLE QString getUuid();
    // DefaultOrgId of ekvologin.xml in the program's folder; login/lastorgid when there is none.
    Q_INVOKABLE QString getDefaultOrgId();
    // DefaultServerAddress of ekvologin.xml in the program's folder, else the service's own host.
    Q_INVOKABLE QString getDefaultServerAddress();
    static QString defaultOrgIdIn(const QString &folder);
    static QString defaultServerAddressIn(const QString &folder);
    // The text of an element under RootNode of the ekvologin.xml of a folder; empty when the file
    // is not a log-in file (no "</RootNode>", another root) or lacks the element.
    static QString loginFileValue(const QString &folder, const QString &element);

    Q_INVOKABLE bool getLogined();
    Q_INVOKABLE void setLogined(const bool &logined);

signals:
    void loginResult(int result, QString ekid, QString phone);
    void passwordRead(int accountId, QString password);

public slots:
    void slot_onGetLoginServer(EKSDK_NAMESPACE::EkGetLoginServerArgs args);
    void slot_onLoginResult(EKSDK_NAMESPACE::EkLoginResultArgs args);

private:
    explicit LoginController(QObject *parent = nullptr);

    static AccountTableModel *accountModel();

    EKSDK_NAMESPACE::EkGlobal *m_global;
    QString m_account;
    QString m_password;
    int m_loginType = 0;
    bool m_rememberPassword = false;
    bool m_autoLogin = false;
    bool m_logined = false;
};
