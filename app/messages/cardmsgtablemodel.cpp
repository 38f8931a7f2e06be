/*
 * Writes and reads the business cards of chat records in the table cardmsg. addCardMsg() stores a
 * card together with account, organisation, record id and category, and getCardMsg() searches by
 * the same four values, so a change to these keys has to be made in both. The result of a search
 * is a map keyed by column name, not by role.
 */
#include "cardmsgtablemodel.h"

#include "datamanager.h"
#include "messagestore.h"
#include "ekloggermanager.h"

namespace {

// These names are used both to read the query's columns and as keys of the returned map, so each
// has to be a column of cardmsg.
const QStringList ReturnedColumns { "ekid", "phone", "name", "sex", "post", "company", "address", "tel", "email",
    "notes", "profession", "homepage", "fax", "age", "nickname", "deptname" };

} // namespace

CardMsgTableModel::CardMsgTableModel(QSqlDatabase db, QObject *parent)
    : CSqlTableModel(QStringLiteral("cardmsg"), db, parent)
{
    EKSDK_NAMESPACE::EkLoggerManager::getInstance()->addDestination(
        QStringLiteral("eksdk.log"), { QStringLiteral("CardMsgTableModel") }, EKSDK_NAMESPACE::Trace);
}

QHash<int, QByteArray> CardMsgTableModel::roleNames() const
{
    // Built on the first call and shared afterwards. The card fields bear the same names here as
    // in ReturnedColumns.
    static const QHash<int, QByteArray> names {
        { IdRole, "id" },
        { LoginEkidRole, "loginekid" },
        { MsgIdRole, "msgid" },
        { EkidRole, "ekid" },
        { PhoneRole, "phone" },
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
        { CategoryRole, "category" },
        { OrgIdRole, "orgid" },
        { DeptNameRole, "deptname" },
    };
    return names;
}

void CardMsgTableModel::addCardMsg(EKSDK_NAMESPACE::EkCard card, int msgid, int category)
{
    // The ekid and phone stored are those of the card's default contact; the other personal fields
    // come from the card itself. IdRole is the one role given no value.
    const EKSDK_NAMESPACE::EkContact owner = card.getDefaultContact();
    replaceOneRow({ { LoginEkidRole, DataManager::getInstance()->getMyself()->ekid }, { MsgIdRole, msgid },
        { EkidRole, owner.ekid }, { PhoneRole, owner.phone }, { NameRole, card.name }, { SexRole, card.sex },
        { PostRole, card.post }, { CompanyRole, card.company }, { AddressRole, card.address }, { TelRole, card.tel },
        { EmailRole, card.email }, { NotesRole, card.notes }, { ProfessionRole, card.profession },
        { HomepageRole, card.homepage }, { FaxRole, card.fax }, { AgeRole, card.age }, { NicknameRole, card.nickname },
        { CategoryRole, category }, { OrgIdRole, MessageStore::orgId() }, { DeptNameRole, card.deptname } });
}

QVariantMap CardMsgTableModel::getCardMsg(int msgid, int category)
{
    // A failed query and a missing row both return this map empty. A row that is found fills in
    // every returned column, even where its value is null.
    QVariantMap card;
    QSqlQuery query = newQuery();
    if (!execQuery(query, QStringLiteral("select * from cardmsg where msgid = ? and category = ? and orgid = ? and loginekid = ?"),
            { msgid, category, MessageStore::orgId(), ownEkid() })
        || !query.next())
        return card;
    for (const QString &column : ReturnedColumns)
        card.insert(column, query.value(column));
    return card;
}
