#include "contacttablemodel.h"

#include "datamanager.h"
#include "eklog.h"
#include "ekloggermanager.h"
#include "sqltransaction.h"

#include <QDateTime>

using EKSDK_NAMESPACE::EkContact;

namespace {

enum Role {
    IdRole = 257,
    LoginEkidRole,
    NameRole,
    SexRole,
    PostRole,
    CompanyRole,
    AddressRole,
    TelRole,
    EmailRole,
    NotesRole,
    ProfessionRole,
    HomepageRole,
    FaxRole,
    AgeRole,
    NicknameRole,
    SelfRole,
};

// The own number as the address book stores it: the empty text before a log-in.
QString ownNumber()
{
    return DataManager::getInstance()->myselfText();
}

QMap<int, QVariant> cardTexts(const EkCard &card)
{
    return { { NameRole, card.name }, { SexRole, card.sex }, { PostRole, card.post }, { CompanyRole, card.company },
        { AddressRole, card.address }, { TelRole, card.tel }, { EmailRole, card.email }, { NotesRole, card.notes },
        { ProfessionRole, card.profession }, { HomepageRole, card.homepage }, { FaxRole, card.fax },
        { AgeRole, card.age }, { NicknameRole, card.nickname } };
}

} // namespace

ContactTableModel::ContactTableModel(QSqlDatabase db, QObject *parent)
    : CSqlTableModel(QStringLiteral("contact"), db, parent)
{
    EKSDK_NAMESPACE::EkLoggerManager::getInstance()->addDestination(
        QStringLiteral("eksdk.log"), { QStringLiteral("ContactTableModel") }, EKSDK_NAMESPACE::Trace);
}

ContactTableModel::~ContactTableModel() = default;

QHash<int, QByteArray> ContactTableModel::roleNames() const
{
    static const QHash<int, QByteArray> names {
        { IdRole, "id" },
        { LoginEkidRole, "loginekid" },
        { NameRole, "name" },
        { SexRole, "sex" },
        { PostRole, "post" },
        { CompanyRole, "company" },
        { AddressRole, "address" },
        { TelRole, "tel" },
        { EmailRole, "email" },
        { NotesRole, "notes" },
        { ProfessionRole, "profession" },
        { HomepageRole, "homepage" },
        { FaxRole, "fax" },
        { AgeRole, "age" },
        { NicknameRole, "nickname" },
        { SelfRole, "self" },
    };
    return names;
}

void ContactTableModel::addContact(QList<EkCard> list)
{
    EkLog_Trace(logModule(), QStringLiteral("addcontact"));
    const QString own = ownNumber();
    const QString dayAgo = QDateTime::currentDateTime().addDays(-1).toString(QStringLiteral("yyyyMMddhhmmss"));
    SqlTransaction transaction(databaseFile());
    QSqlQuery query = newQuery();
    execQuery(query, QStringLiteral("delete from contact where loginekid = ? and self = 0"), { own });
    execQuery(query, QStringLiteral("update phone set contactid = -1 where loginekid = ? and self = 0"), { own });
    for (const EkCard &card : list) {
        const int cardId = createId(QStringLiteral("contact"));
        execQuery(query, QStringLiteral("insert into contact(id, loginekid, name)values(?, ?, ?)"),
            { cardId, own, card.name });
        for (const EkContact &entry : card.phones) {
            QSqlQuery detached = newQuery();
            execQuery(detached,
                QStringLiteral("select id from phone where loginekid = ? and phone = ? and contactid = -1"),
                { own, entry.phone });
            if (detached.next()) {
                execQuery(query, QStringLiteral("update phone set contactid = ? where id = ?"),
                    { cardId, detached.value(0) });
            } else {
                execQuery(query,
                    QStringLiteral(
                        "insert into phone(id, loginekid, contactid, phone, lastgetdate)values(?, ?, ?, ?, ?)"),
                    { createId(QStringLiteral("phone")), own, cardId, entry.phone, dayAgo });
            }
        }
    }
    // Numbers no card took back; only this account's.
    execQuery(query, QStringLiteral("delete from phone where contactid = -1 and loginekid = ?"), { own });
    transaction.commit();
    refreshLater();
    EkLog_Trace(logModule(), QStringLiteral("addcontact over"));
}

void ContactTableModel::addPersonalCard(EkCard card)
{
    EkLog_Trace(logModule(), QStringLiteral("addpersonalcard"));
    const QString own = ownNumber();
    const EkContact number = card.getDefaultContact();
    const QString phone = number.phone.isNull() ? QStringLiteral("") : number.phone;
    const QMap<int, QVariant> mine { { LoginEkidRole, own }, { SelfRole, 1 } };
    // Card and number together, and each new id with its insert.
    SqlTransaction transaction(databaseFile());
    QSqlQuery query = newQuery();
    if (selectMultiRow({ IdRole }, mine).isEmpty()) {
        const int cardId = createId(QStringLiteral("contact"));
        QMap<int, QVariant> row = cardTexts(card);
        row.insert(IdRole, cardId);
        row.insert(LoginEkidRole, own);
        row.insert(SelfRole, 1);
        insertOneRow(row);
        execQuery(query,
            QStringLiteral("insert into phone(id, loginekid, contactid, ekid, phone, self)values(?, ?, ?, ?, ?, 1)"),
            { createId(QStringLiteral("phone")), own, cardId, QString::number(number.ekid), phone });
    } else {
        updateOneRow(cardTexts(card), mine);
        execQuery(query, QStringLiteral("update phone set ekid = ?, phone = ? where loginekid = ? and self = 1"),
            { QString::number(number.ekid), phone, own });
    }
    transaction.commit();
    refreshLater();
    EkLog_Trace(logModule(), QStringLiteral("addpersonalcard over"));
}

QString ContactTableModel::getNameByEkid(QString ekid)
{
    QSqlQuery query = newQuery();
    if (execQuery(query,
            QStringLiteral("select name from contact,phone where contact.id = phone.contactid and "
                           "contact.loginekid = ? and phone.ekid = ? "),
            { ownEkid(), ekid })
        && query.next())
        return query.value(0).toString();
    return ekid;
}
