/*
 * Stores the accounts that logged in and keeps each row's password column in step with the
 * keyring. The keyring answers later through callbacks, so the row is written first and corrected
 * afterwards, and each correction matches on the password value it expects, leaving a row changed
 * meanwhile alone. Reads go through rows, whose maps still hold the password column; toInfo and
 * withoutPassword take it out before a list leaves the class. Code that removes a secret reads the
 * row beforehand, because the keyring key is built from its orgid and ekid.
 */
#include "accounttablemodel.h"

#include "eklog.h"
#include "ekloggermanager.h"
#include "keyring.h"
#include "sqlconnections.h"
#include "sqltransaction.h"

#include <QMutexLocker>

namespace {

// 257 is Qt::UserRole + 1, the first value after the roles Qt keeps for itself.
enum Role { IdRole = 257, OrgIdRole, UserIdRole, EkidRole, PasswordRole, AutoLoginRole, OrgNameRole };

const QString SelectAll = QStringLiteral("select * from account");
const QString NewestFirst = QStringLiteral(" order by id desc");

} // namespace

const char *const AccountTableModel::KeyringMark = "{keyring}";

AccountTableModel::AccountTableModel(QSqlDatabase db, QObject *parent)
    : CSqlTableModel(QStringLiteral("account"), db, parent)
{
    EKSDK_NAMESPACE::EkLoggerManager::getInstance()->addDestination(
        QStringLiteral("eksdk.log"), { QStringLiteral("AccountTableModel") }, EKSDK_NAMESPACE::Trace);
    // Only starts the move: the rows change when the keyring answers, after the constructor has
    // returned.
    secureStoredPasswords();
}

AccountTableModel::~AccountTableModel() = default;

QHash<int, QByteArray> AccountTableModel::roleNames() const
{
    static const QHash<int, QByteArray> names {
        { IdRole, "id" },
        { OrgIdRole, "orgid" },
        { UserIdRole, "userid" },
        { EkidRole, "ekid" },
        { PasswordRole, "password" },
        { AutoLoginRole, "autologin" },
        { OrgNameRole, "orgname" },
    };
    return names;
}

QString AccountTableModel::keyringKey(const QString &orgid, const QString &ekid)
{
    // Organisation 12 and account 345 give "account/12/345". Passwords already kept are found only
    // under this form, so changing it loses them. The two-argument arg fills both places in one
    // pass, so a "%2" inside orgid would not be replaced.
    return QStringLiteral("account/%1/%2").arg(orgid, ekid);
}

void AccountTableModel::addAccount(QString orgid, QString userid, QString ekid, QString password, bool rememberPassword,
    bool autoLogin, QString orgname)
{
    // Read before the replace below overwrites the column; afterwards nothing would tell that the
    // keyring still holds an older password.
    const bool wasKept = selectOneRow({ PasswordRole }, { { OrgIdRole, orgid }, { EkidRole, ekid } }).value(PasswordRole)
        == QLatin1String(KeyringMark);
    // An empty password counts as not remembered, even when remembering was asked for.
    const bool remember = rememberPassword && !password.isEmpty();
    SqlTransaction transaction(databaseFile());
    // Taken off the stored rows first, in the same transaction, so that the new row is the one
    // that logs in by itself.
    if (autoLogin)
        updateOneRow({ { AutoLoginRole, false } }, {});
    // Replacing drops the older row of the same organisation and account: the new one gets the
    // largest id and comes first. The row notes the password as kept at once (a program that
    // ends before the keyring answers still finds it), and forgets it if the keyring refuses.
    replaceOneRow({ { OrgIdRole, orgid }, { UserIdRole, userid }, { EkidRole, ekid },
        { PasswordRole, remember ? QString::fromLatin1(KeyringMark) : QStringLiteral("") }, { AutoLoginRole, autoLogin },
        { OrgNameRole, orgname } });
    transaction.commit();

    const QString key = keyringKey(orgid, ekid);
    if (remember) {
        Keyring::write(key, password, this, [this, orgid, ekid](Keyring::Result result, const QString &) {
            if (result == Keyring::Ok)
                return;
            EkLog_Warning(logModule(), QStringLiteral("no keyring: account remembered without its password"));
            // Matches only while the row still carries the mark, so a row that has lost it since
            // is not touched.
            updateOneRow({ { PasswordRole, QStringLiteral("") } },
                { { OrgIdRole, orgid }, { EkidRole, ekid }, { PasswordRole, QLatin1String(KeyringMark) } });
        });
    } else if (wasKept) {
        // Logged in without remembering this time: the password kept from an earlier log-in goes.
        // Without the mark there was none to remove.
        Keyring::remove(key);
    }
}

void AccountTableModel::readPassword(int id, QObject *context, const std::function<void(QString)> &done)
{
    // An unknown id gives an empty list, whose value(0) is an empty map; stored is then empty and
    // done gets an empty string.
    const QList<QVariantMap> found = rows(QStringLiteral("select * from account where id = ?"), { id });
    const QString stored = found.value(0).value(QStringLiteral("password")).toString();
    const QVariantMap row = found.value(0);
    if (stored != QLatin1String(KeyringMark)) {
        // Empty, or an older program's password on its way to the keyring; answered later all the
        // same, as the keyring would.
        QMetaObject::invokeMethod(context, [done, stored] { done(stored); }, Qt::QueuedConnection);
        return;
    }
    Keyring::read(keyringKey(row.value(QStringLiteral("orgid")).toString(), row.value(QStringLiteral("ekid")).toString()),
        context, [done](Keyring::Result, const QString &secret) { done(secret); });
}

// Needs a select that yields all the named columns, as "select *" does. A failed query returns an
// empty list, just like one that finds nothing.
QList<QVariantMap> AccountTableModel::rows(const QString &sql, const QVariantList &values)
{
    QSqlQuery query = newQuery();
    query.setForwardOnly(true);
    QList<QVariantMap> found;
    if (!execQuery(query, sql, values))
        return found;
    while (query.next()) {
        QVariantMap row;
        row.insert(QStringLiteral("id"), query.value(QStringLiteral("id")).toInt());
        for (const char *name : { "orgid", "userid", "ekid", "password", "orgname" })
            row.insert(QLatin1String(name), query.value(QLatin1String(name)).toString());
        // A password in clear (an older program's, not yet moved to the keyring) counts as well.
        row.insert(QStringLiteral("remembered"), !row.value(QStringLiteral("password")).toString().isEmpty());
        row.insert(QStringLiteral("autologin"), query.value(QStringLiteral("autologin")).toBool());
        found.append(row);
    }
    return found;
}

// Works on its own copy; "remembered" stays in and still tells a view that a password is kept.
QVariantMap AccountTableModel::withoutPassword(QVariantMap row)
{
    row.remove(QStringLiteral("password"));
    return row;
}

// The ids arrive as text: toInt makes 0 of anything that is no number, while -1 remains the sign
// of a record that no row filled.
ACCOUNT_INFO AccountTableModel::toInfo(const QVariantMap &row)
{
    ACCOUNT_INFO info;
    info.id = row.value(QStringLiteral("id")).toInt();
    info.orgid = row.value(QStringLiteral("orgid")).toInt();
    info.userid = row.value(QStringLiteral("userid")).toString();
    info.rememberPassword = row.value(QStringLiteral("remembered")).toBool();
    info.orgname = row.value(QStringLiteral("orgname")).toString();
    info.ekid = row.value(QStringLiteral("ekid")).toInt();
    info.autologin = row.value(QStringLiteral("autologin")).toBool();
    return info;
}

QList<ACCOUNT_INFO> AccountTableModel::localAccounts()
{
    QList<ACCOUNT_INFO> accounts;
    for (const QVariantMap &row : rows(SelectAll + NewestFirst))
        accounts.append(toInfo((row)));
    return accounts;
}

QList<ACCOUNT_INFO> AccountTableModel::phoneOrgs(const QString &text)
{
    QList<ACCOUNT_INFO> accounts;
    // "138" becomes "%138%" and finds "9138@12"; an empty text becomes "%%" and finds each row
    // that has a userid. The escape clause in the SQL has to name the character likeEscaped uses.
    const QString pattern = QLatin1Char('%') + likeEscaped(text) + QLatin1Char('%');
    for (const QVariantMap &row :
        rows(SelectAll + QStringLiteral(" where userid like ? escape '\\'") + NewestFirst, { pattern }))
        accounts.append(toInfo((row)));
    return accounts;
}

ACCOUNT_INFO AccountTableModel::accountInfo(int id)
{
    const QList<QVariantMap> found = rows(QStringLiteral("SELECT * FROM account where id = ?"), { id });
    // No such row: the defaults come back, with id -1.
    return found.isEmpty() ? ACCOUNT_INFO() : toInfo((found.first()));
}

QVariantList AccountTableModel::getAccount()
{
    QVariantList accounts;
    for (const QVariantMap &row : rows(SelectAll + NewestFirst))
        accounts.append(withoutPassword(row));
    return accounts;
}

QVariantList AccountTableModel::getAccountByContent(QString text)
{
    QVariantList accounts;
    // Only a trailing "%", so text has to stand at the beginning. The pattern is bound twice, once
    // for each column.
    const QString pattern = likeEscaped(text) + QLatin1Char('%');
    const QString sql
        = SelectAll + QStringLiteral(" where ekid like ? escape '\\' or userid like ? escape '\\'") + NewestFirst;
    for (const QVariantMap &row : rows(sql, { pattern, pattern }))
        accounts.append(withoutPassword(row));
    return accounts;
}

void AccountTableModel::delAccount(int id)
{
    // Read first, since the deleted row can no longer give the orgid and ekid for the keyring key.
    const QList<QVariantMap> found = rows(QStringLiteral("select * from account where id = ?"), { id });
    {
        QMutexLocker writer(&SqlConnections::writeMutex());
        QSqlQuery query = newQuery();
        // If the delete fails, the keyring is left alone, so the row that stays can still find its
        // password.
        if (!execQuery(query, QStringLiteral("delete from account where id = ?"), { id }))
            return;
    }
    for (const QVariantMap &row : found) {
        if (row.value(QStringLiteral("password")).toString() == QLatin1String(KeyringMark))
            Keyring::remove(keyringKey(
                row.value(QStringLiteral("orgid")).toString(), row.value(QStringLiteral("ekid")).toString()));
    }
}

void AccountTableModel::forgetPasswords(const QString &ekid, const QString &orgid)
{
    QMap<int, QVariant> where { { EkidRole, ekid } };
    if (!orgid.isEmpty())
        where.insert(OrgIdRole, orgid);
    // Read before the update wipes the marks. With an empty orgid, account 345 in organisations 12
    // and 13 has both "account/12/345" and "account/13/345" removed.
    const QList<QMap<int, QVariant>> found = selectMultiRow({ OrgIdRole, PasswordRole }, where);
    updateOneRow({ { PasswordRole, QStringLiteral("") } }, where);
    for (const QMap<int, QVariant> &row : found) {
        // A password still in clear has no keyring entry to remove; emptying the column is enough
        // for it.
        if (row.value(PasswordRole).toString() == QLatin1String(KeyringMark))
            Keyring::remove(keyringKey(row.value(OrgIdRole).toString(), ekid));
    }
}

void AccountTableModel::secureStoredPasswords()
{
    // Rows with no password or with the mark are passed over, so once everything has moved, later
    // starts find nothing to do.
    const QList<QVariantMap> clear
        = rows(SelectAll + QStringLiteral(" where password is not null and password != '' and password != ?"),
            { QLatin1String(KeyringMark) });
    for (const QVariantMap &row : clear) {
        const QString key
            = keyringKey(row.value(QStringLiteral("orgid")).toString(), row.value(QStringLiteral("ekid")).toString());
        const QVariant id = row.value(QStringLiteral("id"));
        const QString password = row.value(QStringLiteral("password")).toString();
        // The row keeps it until the keyring has answered: a program that ends before moves it
        // at its next start. Refused, it is dropped.
        Keyring::write(key, password, this, [this, id, password](Keyring::Result result, const QString &) {
            // The old password is part of the condition: if the account logged in again or its
            // password was forgotten before the keyring answered, the row no longer matches and
            // keeps its newer state.
            updateOneRow({ { PasswordRole, result == Keyring::Ok ? QString::fromLatin1(KeyringMark) : QStringLiteral("") } },
                { { IdRole, id }, { PasswordRole, password } });
        });
    }
}
