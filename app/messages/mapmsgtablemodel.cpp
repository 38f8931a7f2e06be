/*
 * Stores and reads back the place that a location message carries, in table mapmsg. Rows are
 * written through the base class's role-keyed replaceOneRow and read with a bound select, not
 * through model indexes. Both directions include the organisation and the account along with msgid
 * and category, so a place saved under one login does not show up under another.
 */
#include "mapmsgtablemodel.h"

#include "datamanager.h"
#include "messagestore.h"
#include "ekloggermanager.h"

MapMsgTableModel::MapMsgTableModel(QSqlDatabase db, QObject *parent)
    : CSqlTableModel(QStringLiteral("mapmsg"), db, parent)
{
    EKSDK_NAMESPACE::EkLoggerManager::getInstance()->addDestination(
        QStringLiteral("eksdk.log"), { logModule() }, EKSDK_NAMESPACE::Trace);
}

QHash<int, QByteArray> MapMsgTableModel::roleNames() const
{
    static const QHash<int, QByteArray> names {
        { IdRole, "id" },
        { LoginEkidRole, "loginekid" },
        { MsgIdRole, "msgid" },
        { AddressRole, "address" },
        { LatitudeRole, "latitude" },
        { LongitudeRole, "longitude" },
        { CategoryRole, "category" },
        { OrgIdRole, "orgid" },
    };
    return names;
}

void MapMsgTableModel::addMapMsg(
    int msgid, const QString &address, const QString &latitude, const QString &longitude, int category)
{
    replaceOneRow({ { LoginEkidRole, DataManager::getInstance()->getMyself()->ekid }, { MsgIdRole, msgid },
        { AddressRole, address }, { LatitudeRole, latitude }, { LongitudeRole, longitude },
        { CategoryRole, category }, { OrgIdRole, MessageStore::orgId() } });
}

// A failed query and a missing row both give the empty map, so callers cannot tell them apart. The
// category belongs to the key: msgid 7 in category 0 and msgid 7 in category 1 are different
// records.
QVariantMap MapMsgTableModel::getMapMsg(int msgid, int category)
{
    QVariantMap location;
    QSqlQuery query = newQuery();
    if (!execQuery(query, QStringLiteral("select address, latitude, longitude from mapmsg where msgid = ? and "
                                         "category = ? and orgid = ? and loginekid = ?"),
            { msgid, category, MessageStore::orgId(), ownEkid() })
        || !query.next())
        return location;
    location.insert(QStringLiteral("address"), query.value(0));
    location.insert(QStringLiteral("latitude"), query.value(1));
    location.insert(QStringLiteral("longitude"), query.value(2));
    return location;
}
