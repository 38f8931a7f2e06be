/*
 * Stores an organisation's labels for the logged-in account and tracks which local changes still
 * wait for the service. A change is first written with a non-zero createtype by addCreated or
 * markChanged, which hides the label from the two readers. confirmCreated or confirmChanged then
 * brings it back in step, or deleteLabel removes it. updateOrgCrmLabel merges the service's
 * catalogue around the waiting rows. In the statements run by scopedRows and scopedWrite, the
 * placeholders for orgid and loginekid come first, ahead of the values passed in.
 */
#include "orgcrmlabeltablemodel.h"

#include "ekjsonnumber.h"
#include "ekloggermanager.h"
#include "sqltransaction.h"

#include <QJsonArray>
#include <QJsonValue>

using EKSDK_NAMESPACE::EkJsonNumber;

namespace {

QString key(const char *name)
{
    return QLatin1String(name);
}

// A JSON number or numeric text as decimal text.
QString numberText(const QJsonValue &value)
{
    return value.isDouble() ? EkJsonNumber::idText(value) : value.toString();
}

} // namespace

OrgCrmLabelTableModel::OrgCrmLabelTableModel(QSqlDatabase db, QObject *parent)
    : OrgCrmTableModel(QStringLiteral("orgcrmlabel"), db, parent)
{
    EKSDK_NAMESPACE::EkLoggerManager::getInstance()->addDestination(
        QStringLiteral("eksdk.log"), { QStringLiteral("OrgCrmLabelTableModel") }, EKSDK_NAMESPACE::Trace);
}

OrgCrmLabelTableModel::~OrgCrmLabelTableModel() = default;

QHash<int, QByteArray> OrgCrmLabelTableModel::roleNames() const
{
    static const QHash<int, QByteArray> names { { IdRole, "id" }, { OrgIdRole, "orgid" },
        { LoginEkidRole, "loginekid" }, { LabelNoRole, "labelno" }, { LabelNameRole, "labelname" },
        { OrderIdRole, "orderid" }, { CreateDateRole, "createdate" }, { EditDateRole, "editdate" },
        { CreateTypeRole, "createtype" } };
    return names;
}

QVariantList OrgCrmLabelTableModel::getOrgCrmLabelList()
{
    QVariantList labels;
    const QVariantList rows = scopedRows(QStringLiteral("select labelno, labelname, orderid from orgcrmlabel where "
                                                        "orgid = ? and loginekid = ? and createtype = 0 order by id"));
    for (const QVariant &item : rows) {
        const QVariantMap row = item.toMap();
        labels << QVariantMap { { key("labelno"), row.value(key("labelno")).toString() },
            { key("labelname"), row.value(key("labelname")).toString() },
            { key("orderid"), row.value(key("orderid")).toInt() } };
    }
    return labels;
}

QString OrgCrmLabelTableModel::getOrgCrmLabelNameByLabelNo(QString labelno)
{
    // A label renamed or moved here is not found either until the service has confirmed it, since
    // its createtype is then 1.
    const QVariantList rows = scopedRows(QStringLiteral("select labelname from orgcrmlabel where orgid = ? and "
                                                        "loginekid = ? and labelno = ? and createtype = 0 limit 1"),
        { labelno });
    return rows.isEmpty() ? QString() : rows.first().toMap().value(key("labelname")).toString();
}

// Neither date is written yet; confirmCreated fills both and finds the row by this same temporary
// number.
bool OrgCrmLabelTableModel::addCreated(const QString &temporaryNo, const QString &name, int order)
{
    return scopedWrite(QStringLiteral("insert into orgcrmlabel (orgid, loginekid, labelno, labelname, orderid, "
                                      "createtype) values (?, ?, ?, ?, ?, -1)"),
        { temporaryNo, name, order });
}

bool OrgCrmLabelTableModel::markChanged(const QString &labelno, const QString &name, int order, int state)
{
    // An update that matches no row is no error in SQL, so the row is looked up first to be able
    // to report a missing label.
    const QVariantList rows = scopedRows(
        QStringLiteral("select id from orgcrmlabel where orgid = ? and loginekid = ? and labelno = ? limit 1"),
        { labelno });
    if (rows.isEmpty())
        return false;
    // The new values stand before the scope in this statement, so they are put in front of what
    // scoped() supplies for orgid, loginekid and labelno. scopedWrite would bind them in the wrong
    // order.
    return writeStatement(
        QStringLiteral("update orgcrmlabel set labelname = ?, orderid = ?, createtype = ? where orgid = ? and "
                       "loginekid = ? and labelno = ?"),
        QVariantList { name, order, state } + scoped({ labelno }));
}

// The temporary number is replaced by the service's one, so later calls must use labelno. The one
// edit time given serves as both creation and edit date.
bool OrgCrmLabelTableModel::confirmCreated(const QString &temporaryNo, const QString &labelno, const QString &editDate)
{
    return writeStatement(
        QStringLiteral("update orgcrmlabel set labelno = ?, createdate = ?, editdate = ?, createtype = 0 where "
                       "orgid = ? and loginekid = ? and labelno = ?"),
        QVariantList { labelno, editDate, editDate } + scoped({ temporaryNo }));
}

// The name and order were already stored by markChanged, so just the time and the state are left
// to settle.
bool OrgCrmLabelTableModel::confirmChanged(const QString &labelno, const QString &editDate)
{
    return writeStatement(QStringLiteral("update orgcrmlabel set editdate = ?, createtype = 0 where orgid = ? and "
                                         "loginekid = ? and labelno = ?"),
        QVariantList { editDate } + scoped({ labelno }));
}

bool OrgCrmLabelTableModel::deleteLabel(const QString &labelno)
{
    return scopedWrite(
        QStringLiteral("delete from orgcrmlabel where orgid = ? and loginekid = ? and labelno = ?"), { labelno });
}

// An empty or missing "data" changes no row, because labels are removed solely by an entry that
// says so. The keys "lableno", "lablename" and "ieditype" are spelled as the service sends them; a
// corrected spelling would read empty values.
void OrgCrmLabelTableModel::updateOrgCrmLabel(QVariant catalogue)
{
    const QJsonArray entries = jsonObject(catalogue).value(key("data")).toArray();
    SqlTransaction transaction(databaseFile());
    for (const QJsonValue &value : entries) {
        const QJsonObject entry = value.toObject();
        // The service's orgid may be a number or text, so both sides are compared as decimal text.
        if (numberText(entry.value(key("orgid"))) != organisation())
            continue;
        const QString labelno = entry.value(key("lableno")).toString();
        const QVariantList stored = scopedRows(
            QStringLiteral("select createtype from orgcrmlabel where orgid = ? and loginekid = ? and labelno = ?"),
            { labelno });
        // A waiting row is skipped before the edit type is read, so a label with createtype 1
        // survives even an entry that deletes it. A null createtype reads as 0 and counts as in
        // step.
        const bool waiting = !stored.isEmpty() && stored.first().toMap().value(key("createtype")).toInt() != InStep;
        if (waiting)
            continue;
        if (EkJsonNumber::toInt(entry.value(key("ieditype"))) == 2) {
            deleteLabel(labelno);
            continue;
        }
        scopedWrite(QStringLiteral("insert or replace into orgcrmlabel (orgid, loginekid, labelno, labelname, orderid, "
                                   "createdate, editdate, createtype) values (?, ?, ?, ?, ?, ?, ?, 0)"),
            { labelno, entry.value(key("lablename")).toString(), EkJsonNumber::toInt(entry.value(key("orderid"))),
                entry.value(key("createdate")).toString(), entry.value(key("editdate")).toString() });
    }
    transaction.commit();
    // Called after the commit, so that the refresh finds the merged rows.
    refreshLater();
}
