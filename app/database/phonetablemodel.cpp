/*
 * Maps the columns of the phone table to model roles and writes account numbers and picture marks
 * into the rows of the logged-in account. Both writers do all their rows in one transaction,
 * commit, and then ask for a refresh. The two look-ups read single values and change nothing.
 */
#include "phonetablemodel.h"

#include "eklog.h"
#include "ekloggermanager.h"
#include "sqltransaction.h"

namespace {
// 257 is Qt::UserRole + 1 and the rest count on from it, up to 266 for OrgIdRole; each needs its
// column name in roleNames.
enum Role {
    IdRole = 257,
    LoginEkidRole,
    ContactIdRole,
    EkidRole,
    PhoneRole,
    UserPicRole,
    LastGetDateRole,
    SelfRole,
    VersionRole,
    OrgIdRole,
};
} // namespace

PhoneTableModel::PhoneTableModel(QSqlDatabase db, QObject *parent)
    : CSqlTableModel(QStringLiteral("phone"), db, parent)
{
    EKSDK_NAMESPACE::EkLoggerManager::getInstance()->addDestination(
        QStringLiteral("eksdk.log"), { QStringLiteral("PhoneTableModel") }, EKSDK_NAMESPACE::Trace);
}

PhoneTableModel::~PhoneTableModel() = default;

QHash<int, QByteArray> PhoneTableModel::roleNames() const
{
    static const QHash<int, QByteArray> names {
        { IdRole, "id" },
        { LoginEkidRole, "loginekid" },
        { ContactIdRole, "contactid" },
        { EkidRole, "ekid" },
        { PhoneRole, "phone" },
        { UserPicRole, "userpic" },
        { LastGetDateRole, "lastgetdate" },
        { SelfRole, "self" },
        { VersionRole, "version" },
        { OrgIdRole, "orgid" },
    };
    return names;
}

void PhoneTableModel::updateEkid(QList<EkContact> contacts)
{
    EkLog_Trace(logModule(), QStringLiteral("updateekid"));
    const QString own = ownEkid();
    SqlTransaction transaction(databaseFile());
    QSqlQuery query = newQuery();
    for (const EkContact &contact : contacts) {
        // Only changes existing rows: a phone number not stored is passed over. If the list holds
        // a number twice, the later contact's ekid stays.
        execQuery(query, QStringLiteral("update phone set ekid = ? where loginekid = ? and phone = ?"),
            { QString::number(contact.ekid), own, contact.phone });
    }
    // Committed before the refresh is asked for, so that the refresh reads the new values.
    transaction.commit();
    refreshLater();
    EkLog_Trace(logModule(), QStringLiteral("updateekid over"));
}

void PhoneTableModel::updateEmpPic(int orgid, QVariant variant)
{
    EkLog_Trace(logModule(), QStringLiteral("updatephone"));
    const QString own = ownEkid();
    SqlTransaction transaction(databaseFile());
    for (const QVariant &item : variant.toList()) {
        const QMap<int, QVariant> where { { LoginEkidRole, own }, { EkidRole, item.toString() },
            { OrgIdRole, QString::number(orgid) } };
        // Starts from the key columns, so an inserted row carries the same login account, ekid and
        // organisation that the next look-up searches for.
        QMap<int, QVariant> values = where;
        values.insert(VersionRole, 1);
        // An ekid listed twice is inserted the first time and updated the second. A row inserted
        // here has no phone number.
        if (selectOneRow({}, where).isEmpty())
            insertOneRow(values);
        else
            updateOneRow(values, where);
    }
    transaction.commit();
    refreshLater();
    EkLog_Trace(logModule(), QStringLiteral("updatephone over"));
}

QString PhoneTableModel::getPhoneByEkid(QString ekid)
{
    return firstValue(QStringLiteral("select phone from phone where ekid = ? "), { ekid }).toString();
}

QString PhoneTableModel::getEkidByPhone(QString phone)
{
    return firstValue(QStringLiteral("select ekid from phone where phone = ? "), { phone }).toString();
}
