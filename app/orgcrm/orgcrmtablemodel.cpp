/*
 * Supplies the organisation and account that the register's statements are limited to. Both are
 * read again at each call, so a statement follows the log-in of the moment.
 */
#include "orgcrmtablemodel.h"

#include "datamanager.h"

#include <QJsonValue>

OrgCrmTableModel::OrgCrmTableModel(const QString &table, QSqlDatabase db, QObject *parent)
    : CSqlTableModel(table, db, parent)
{
}

OrgCrmTableModel::~OrgCrmTableModel() = default;

QString OrgCrmTableModel::account()
{
    return DataManager::getInstance()->myselfText();
}

QString OrgCrmTableModel::organisation()
{
    return DataManager::getInstance()->orgId();
}

QJsonObject OrgCrmTableModel::jsonObject(const QVariant &value)
{
    // The stored type is tested exactly. A QJsonValue that holds something other than an object
    // gives an empty object.
    if (value.userType() == qMetaTypeId<QJsonObject>())
        return value.value<QJsonObject>();
    if (value.userType() == qMetaTypeId<QJsonValue>())
        return value.value<QJsonValue>().toObject();
    return QJsonObject::fromVariantMap(value.toMap());
}

QVariantList OrgCrmTableModel::scoped(const QVariantList &values)
{
    // The order must match the placeholders: a lone crmuserid becomes organisation, account,
    // crmuserid.
    return QVariantList { organisation(), account() } + values;
}

QVariantList OrgCrmTableModel::scopedRows(const QString &sql, const QVariantList &values) const
{
    return rowsByName(sql, scoped(values));
}

bool OrgCrmTableModel::scopedWrite(const QString &sql, const QVariantList &values)
{
    return writeStatement(sql, scoped(values));
}
