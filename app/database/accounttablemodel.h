#pragma once

#include "account_info.h"
#include "csqltablemodel.h"

#include <QList>
#include <QVariantList>

#include <functional>

// The accounts that logged in on this machine, one row per organisation and account number
// (table account, shared by every account: no loginekid). Newest first everywhere: every log-in
// stores a fresh row, so the largest id is the latest.
//
// A remembered password never goes into the table: it is kept in the keyring under the
// organisation and account number, and the row's password column only notes that it is there.
// The lists never carry passwords ("remembered" tells whether one is kept); readPassword reads
// one account's from the keyring. Without a keyring the account is remembered without its
// password. A password in clear left by an older program stays in its row until the keyring
// has taken it (it counts as remembered meanwhile).
class AccountTableModel : public CSqlTableModel
{
    Q_OBJECT

public:
    // What the password column holds for a password kept in the keyring.
    static const char *const KeyringMark;

    AccountTableModel(QSqlDatabase db, QObject *parent);
    ~AccountTableModel() override;

    QHash<int, QByteArray> roleNames() const override;

    // After a successful organisation log-in; userid is "<what was typed>@<orgid>".
    void addAccount(QString orgid, QString userid, QString ekid, QString password, bool rememberPassword,
        bool autoLogin, QString orgname);
    QList<ACCOUNT_INFO> localAccounts();
    // Rows whose userid contains text.
    QList<ACCOUNT_INFO> phoneOrgs(const QString &text);
    ACCOUNT_INFO accountInfo(int id);
    // Maps with "id", "orgid", "userid", "ekid", "remembered", "autologin", "orgname".
    QVariantList getAccount();
    // Rows whose ekid or userid begins with text.
    QVariantList getAccountByContent(QString text);
    void delAccount(int id);
    // The remembered password of the row with that id, read from the keyring without waiting:
    // done gets it later on context's thread (empty when none is kept or the keyring does not
    // answer), never when context is gone.
    void readPassword(int id, QObject *context, const std::function<void(QString)> &done);
    // Forgets the remembered passwords (and the auto-login) of an account number, in one
    // organisation or, with an empty orgid, in all.
    void forgetPasswords(const QString &ekid, const QString &orgid = QString());

    static QString keyringKey(const QString &orgid, const QString &ekid);

private:
    QList<QVariantMap> rows(const QString &sql, const QVariantList &values = QVariantList());
    static QVariantMap withoutPassword(QVariantMap row);
    static ACCOUNT_INFO toInfo(const QVariantMap &row);
    // Rows of an older file may hold a password in clear: moved to the keyring, or dropped.
    void secureStoredPasswords();
};
