#pragma once

#include "eksingleton.h"
#include "pendinganswers.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariant>

namespace EKSDK_NAMESPACE {
class EkEnterprise;
}

// Password change for the QML views: the own password (the initial-password prompt and the
// settings window) and, for administrators, a member's password. Relays the service's answer,
// carrying the number changePassWord returned as "requestid" (the service answers in the order
// sent, naming nothing); a refusal made here carries no "result".
class PassWordController : public QObject, public EkSingleton<PassWordController>
{
    Q_OBJECT
    friend class EkSingleton<PassWordController>;

public:
    ~PassWordController() override;

    // {"orgid", "ekid", "userid" (may be empty), "edittype": 2, "oldpassword", "password"}. A
    // member's password (another account) is changed only by an administrator.
    Q_INVOKABLE int changePassWord(QVariant variant);
    // A change whose answer a window no longer waits for is taken as unanswered, and so is every
    // one sent before it.
    Q_INVOKABLE void giveUp(int request);
    // Forgets the remembered password of the current account in the current organisation.
    Q_INVOKABLE void changeAccountPassWord();
    Q_INVOKABLE bool getNoShowAgain();
    Q_INVOKABLE void setNoShowAgain();
    // The password views' checks in their order; the first failure's message, empty when all
    // pass. The initial-password prompt also refuses the old and the initial password as new.
    Q_INVOKABLE QString checkPassWordInput(
        QString oldPassword, QString newPassword, QString confirmPassword, bool initialPrompt = false);
    // Whether the text is the password of the current log-in (the old-password check of the views).
    Q_INVOKABLE bool checkOldPassword(QString oldPassword);
    // Whether the text is the initial password of new accounts (setting password/initial).
    Q_INVOKABLE bool isInitialPassword(QString password);

signals:
    void changePassWordResult(QVariant variant);

private:
    explicit PassWordController(QObject *parent = nullptr);

    bool mayChange(const QVariantMap &request) const;
    // The user number of the request's account from the stored directory; empty when not stored.
    static QString storedUserId(const QVariantMap &request);
    // Sends the change with the stored user number under that number (a new one when 0); the
    // request's number, 0 when the directory has no such row.
    int sendWithStoredUserId(QVariantMap request, int number = 0);
    int send(const QVariantMap &request, int number = 0);
    // A change refused here, told once the call has returned its number.
    int refuseLater(int number = 0);
    void _onChangeResult(QVariant variant);
    // The own account's change waits for the directory, which may still be on its way just after
    // the log-in; it goes out once loaded, or fails when the directory does not bring the row.
    int waitForDirectory(const QVariantMap &request);
    void _sendWaitingChange();
    void _giveUpWaitingChange();

    EKSDK_NAMESPACE::EkEnterprise *m_enterprise;
    QVariantMap m_waitingChange;
    int m_waitingNumber = 0;
    // The changes sent and not answered, in the order sent.
    PendingAnswers m_requests;
    QString m_waitingOwner;
    QTimer m_directoryWait;
};
