/*
 * Keeps which labels each customer carries, and reconciles choices made here with the lists of the
 * service. recordChoice marks the whole new choice as -1 and what it dropped as 2, and labelNos
 * reads the numbers in either state. Once the service has accepted a list, confirm takes exactly
 * that list and settles both states. updateOrgCrmLabelUser goes the other way and renews the rows
 * in step from the service, leaving waiting ones alone. The three methods that change several rows
 * do so in one transaction each.
 */
#include "orgcrmlabelusertablemodel.h"

#include "ekloggermanager.h"
#include "sqltransaction.h"

#include <QJsonArray>
#include <QJsonValue>

namespace {

QString key(const char *name)
{
    return QLatin1String(name);
}

} // namespace

OrgCrmLabelUserTableModel::OrgCrmLabelUserTableModel(QSqlDatabase db, QObject *parent)
    : OrgCrmTableModel(QStringLiteral("orgcrmlabeluser"), db, parent)
{
    EKSDK_NAMESPACE::EkLoggerManager::getInstance()->addDestination(
        QStringLiteral("eksdk.log"), { QStringLiteral("OrgCrmLabelUserTableModel") }, EKSDK_NAMESPACE::Trace);
}

OrgCrmLabelUserTableModel::~OrgCrmLabelUserTableModel() = default;

QHash<int, QByteArray> OrgCrmLabelUserTableModel::roleNames() const
{
    static const QHash<int, QByteArray> names { { IdRole, "id" }, { OrgIdRole, "orgid" },
        { LoginEkidRole, "loginekid" }, { CrmUserIdRole, "crmuserid" }, { LabelNoRole, "labelno" },
        { LabelNameRole, "labelname" }, { EditDateRole, "editdate" }, { OrderIdRole, "orderid" },
        { CreateTypeRole, "createtype" } };
    return names;
}

QVariantList OrgCrmLabelUserTableModel::getOrgCrmLabelUserList(QString crmuserid)
{
    QVariantList labels;
    const QVariantList rows = scopedRows(QStringLiteral("select labelno, labelname from orgcrmlabeluser where "
                                                        "orgid = ? and loginekid = ? and crmuserid = ? order by id"),
        { crmuserid });
    for (const QVariant &item : rows) {
        const QVariantMap row = item.toMap();
        labels << QVariantMap { { key("labelno"), row.value(key("labelno")).toString() },
            { key("labelname"), row.value(key("labelname")).toString() } };
    }
    return labels;
}

// An aggregate without grouping returns one row even when nothing matches, with a null newest; the
// empty check covers a query that gave no row at all. Rows added by recordChoice get no editdate
// there, and max() passes over nulls.
QVariant OrgCrmLabelUserTableModel::getOrgCrmLabelUserLastDate(QString crmuserid)
{
    const QVariantList rows = scopedRows(QStringLiteral("select max(editdate) newest from orgcrmlabeluser where "
                                                        "orgid = ? and loginekid = ? and crmuserid = ? and createtype = 0"),
        { crmuserid });
    return rows.isEmpty() ? QVariant() : rows.first().toMap().value(key("newest"));
}

QStringList OrgCrmLabelUserTableModel::labelNos(const QString &crmuserid, int state)
{
    QStringList numbers;
    const QVariantList rows = scopedRows(QStringLiteral("select labelno from orgcrmlabeluser where orgid = ? and "
                                                        "loginekid = ? and crmuserid = ? and createtype = ? order by id"),
        { crmuserid, state });
    for (const QVariant &row : rows)
        numbers << row.toMap().value(key("labelno")).toString();
    return numbers;
}

// labelnos is a copy that shrinks as stored rows are matched, and what remains is new. With A and
// B stored and B and C chosen, A becomes 2, B becomes -1 and C is inserted as -1. Kept labels are
// marked too, so the rows at -1 form the full list and not just the additions. An empty choice
// turns every row of the customer to 2.
void OrgCrmLabelUserTableModel::recordChoice(
    const QString &crmuserid, QVariantList labelnos, const QHash<QString, QString> &names)
{
    SqlTransaction transaction(databaseFile());
    const QVariantList rows = scopedRows(
        QStringLiteral("select id, labelno from orgcrmlabeluser where orgid = ? and loginekid = ? and crmuserid = ? "
                       "order by id"),
        { crmuserid });
    for (const QVariant &item : rows) {
        const QVariantMap row = item.toMap();
        const int at = labelnos.indexOf(row.value(key("labelno")));
        // Each listed number is used up by one row. Should a number be stored twice but listed
        // once, the second row finds no match and is marked as dropped.
        if (at >= 0)
            labelnos.removeAt(at);
        // The id comes from the scoped query above, so this statement needs no scope of its own.
        writeStatement(QStringLiteral("update orgcrmlabeluser set createtype = ? where id = ?"),
            { at >= 0 ? Chosen : Removed, row.value(key("id")) });
    }
    for (const QVariant &labelno : labelnos) {
        // A number absent from names is stored with an empty label name.
        scopedWrite(QStringLiteral("insert into orgcrmlabeluser (orgid, loginekid, crmuserid, labelno, labelname, "
                                   "orderid, createtype) values (?, ?, ?, ?, ?, 0, -1)"),
            { crmuserid, labelno.toString(), names.value(labelno.toString()) });
    }
    transaction.commit();
}

void OrgCrmLabelUserTableModel::confirm(const QString &crmuserid, const QStringList &sent)
{
    SqlTransaction transaction(databaseFile());
    // Chosen rows outside the sent list keep -1: if A and B were sent and C was chosen in the
    // meantime, C goes on waiting.
    for (const QString &labelno : sent) {
        scopedWrite(QStringLiteral("update orgcrmlabeluser set createtype = 0 where orgid = ? and loginekid = ? and "
                                   "crmuserid = ? and labelno = ? and createtype = -1"),
            { crmuserid, labelno });
    }
    // The service's list is the sent one: what was dropped here is gone there.
    scopedWrite(QStringLiteral("delete from orgcrmlabeluser where orgid = ? and loginekid = ? and crmuserid = ? and "
                               "createtype = 2"),
        { crmuserid });
    transaction.commit();
}

void OrgCrmLabelUserTableModel::updateOrgCrmLabelUser(QVariant list)
{
    const QJsonObject object = jsonObject(list);
    const QString crmuserid = object.value(key("userid")).toString();
    SqlTransaction transaction(databaseFile());
    // Deleting comes before inserting, so labels the service no longer lists disappear, and an
    // empty list clears all rows in step. A null createtype counts as in step here.
    scopedWrite(QStringLiteral("delete from orgcrmlabeluser where orgid = ? and loginekid = ? and crmuserid = ? and "
                               "(createtype is null or createtype = 0)"),
        { crmuserid });
    for (const QJsonValue &value : object.value(key("data")).toArray()) {
        const QJsonObject entry = value.toObject();
        // "or ignore" lets a waiting row win where the insert would break a unique constraint: a
        // label dropped here stays at 2 although the service still lists it.
        scopedWrite(QStringLiteral("insert or ignore into orgcrmlabeluser (orgid, loginekid, crmuserid, labelno, "
                                   "labelname, editdate, orderid, createtype) values (?, ?, ?, ?, ?, ?, ?, 0)"),
            { crmuserid, entry.value(key("lableno")).toString(), entry.value(key("lablename")).toString(),
                entry.value(key("editdate")).toString(), entry.value(key("orderid")).toInt() });
    }
    transaction.commit();
}

// Rows in every state go, including changes the service has not yet accepted.
bool OrgCrmLabelUserTableModel::deleteMultiRowByUserId(QString crmuserid)
{
    return scopedWrite(
        QStringLiteral("delete from orgcrmlabeluser where orgid = ? and loginekid = ? and crmuserid = ?"), { crmuserid });
}

// The states move along unchanged, so a choice waiting under the old id goes on waiting under the
// new one. The new id is bound ahead of the scope because it comes first in the statement.
bool OrgCrmLabelUserTableModel::renameCustomer(const QString &from, const QString &to)
{
    return writeStatement(
        QStringLiteral("update orgcrmlabeluser set crmuserid = ? where orgid = ? and loginekid = ? and crmuserid = ?"),
        QVariantList { to } + scoped({ from }));
}
