/*
 * Keeps the share rows of a customer and moves them between chosen, removed and in step.
 * recordChoice marks what the user picked, confirm settles the marks that a successful request
 * carried, and updateOrgCrmShareUserInfo replaces the settled rows with the service's list. These
 * three group their statements in one transaction. Statements that go through the scoped helpers
 * must begin their placeholders with orgid and loginekid, which the helpers bind.
 */
#include "orgcrmshareusertablemodel.h"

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

// Removes the first value equal to text (a number and its decimal text are equal); true when
// there was one.
bool takeFirst(QVariantList &values, const QString &text)
{
    // The loop ends at the first match, so a repeated value loses one copy per call and the index
    // is not used after the removal.
    for (int i = 0; i < values.size(); ++i) {
        if (values.at(i).toString() == text) {
            values.removeAt(i);
            return true;
        }
    }
    return false;
}

} // namespace

OrgCrmShareUserTableModel::OrgCrmShareUserTableModel(QSqlDatabase db, QObject *parent)
    : OrgCrmTableModel(QStringLiteral("orgcrmshareuser"), db, parent)
{
    EKSDK_NAMESPACE::EkLoggerManager::getInstance()->addDestination(
        QStringLiteral("eksdk.log"), { QStringLiteral("OrgCrmShareUserTableModel") }, EKSDK_NAMESPACE::Trace);
}

OrgCrmShareUserTableModel::~OrgCrmShareUserTableModel() = default;

QHash<int, QByteArray> OrgCrmShareUserTableModel::roleNames() const
{
    static const QHash<int, QByteArray> names { { IdRole, "id" }, { OrgIdRole, "orgid" },
        { LoginEkidRole, "loginekid" }, { ShareEkidRole, "shareekid" }, { CrmUserIdRole, "crmuserid" },
        { ShareTypeRole, "sharetype" }, { CreateTypeRole, "createtype" } };
    return names;
}

QVariantList OrgCrmShareUserTableModel::shareRows(const QString &crmuserid)
{
    return scopedRows(QStringLiteral("select id, shareekid, createtype from orgcrmshareuser where orgid = ? and "
                                     "loginekid = ? and crmuserid = ? order by id"),
        { crmuserid });
}

QVariantList OrgCrmShareUserTableModel::getOrgCrmShareEkidList(QString crmuserid)
{
    QVariantList ekids;
    for (const QVariant &row : shareRows(crmuserid))
        ekids << row.toMap().value(key("shareekid")).toString();
    return ekids;
}

// With rows for 7 and 8 and a choice of 8 and 9, row 7 becomes 2, row 8 becomes -1 and a new row
// for 9 is inserted with -1. A chosen row that was in step goes back to -1 and waits for
// confirmation again.
void OrgCrmShareUserTableModel::recordChoice(const QString &crmuserid, QVariantList ekids)
{
    SqlTransaction transaction(databaseFile());
    for (const QVariant &item : shareRows(crmuserid)) {
        const QVariantMap row = item.toMap();
        // takeFirst also strikes the match from ekids, so after this loop the list holds the
        // colleagues that still need a row.
        const int state = takeFirst(ekids, row.value(key("shareekid")).toString()) ? Chosen : Removed;
        // The id comes from shareRows, which has already limited the rows to the own organisation
        // and account.
        writeStatement(QStringLiteral("update orgcrmshareuser set createtype = ? where id = ?"),
            { state, row.value(key("id")) });
    }
    for (const QVariant &ekid : ekids) {
        scopedWrite(QStringLiteral("insert into orgcrmshareuser (orgid, loginekid, crmuserid, shareekid, sharetype, "
                                   "createtype) values (?, ?, ?, ?, 0, -1)"),
            { crmuserid, ekid.toString() });
    }
    transaction.commit();
}

void OrgCrmShareUserTableModel::confirm(const QString &crmuserid, const QVariantList &sent)
{
    SqlTransaction transaction(databaseFile());
    for (const QVariant &item : sent) {
        const QVariantMap entry = item.toMap();
        const QString ekid = entry.value(key("shareekid")).toString();
        // The createtype condition in both statements protects a later choice. A colleague
        // removed, sent, and then chosen again before the reply has -1, so the delete for
        // createtype 2 finds no row. Edit types other than 2, a missing one included, are treated
        // as additions.
        if (entry.value(key("edittype")).toInt() == 2) {
            scopedWrite(QStringLiteral("delete from orgcrmshareuser where orgid = ? and loginekid = ? and crmuserid = ? "
                                       "and shareekid = ? and createtype = 2"),
                { crmuserid, ekid });
        } else {
            scopedWrite(QStringLiteral("update orgcrmshareuser set createtype = 0 where orgid = ? and loginekid = ? "
                                       "and crmuserid = ? and shareekid = ? and createtype = -1"),
                { crmuserid, ekid });
        }
    }
    transaction.commit();
}

void OrgCrmShareUserTableModel::updateOrgCrmShareUserInfo(QVariant list)
{
    const QJsonObject object = jsonObject(list);
    const QString crmuserid = object.value(key("userid")).toString();
    SqlTransaction transaction(databaseFile());
    // A null createtype counts as in step. The delete runs even when data is empty, and then rows
    // marked -1 or 2 are what remains.
    scopedWrite(QStringLiteral("delete from orgcrmshareuser where orgid = ? and loginekid = ? and crmuserid = ? and "
                               "(createtype is null or createtype = 0)"),
        { crmuserid });
    for (const QJsonValue &value : object.value(key("data")).toArray()) {
        const QJsonObject entry = value.toObject();
        // An entry that would break a unique constraint of the table is skipped, so a waiting row
        // it collides with keeps its mark.
        scopedWrite(QStringLiteral("insert or ignore into orgcrmshareuser (orgid, loginekid, crmuserid, shareekid, "
                                   "sharetype, createtype) values (?, ?, ?, ?, ?, 0)"),
            // The service names the colleague as a number or as its decimal text.
            { crmuserid, EkJsonNumber::idText(entry.value(key("ekid")).toVariant()),
                EkJsonNumber::toInt(entry.value(key("sharetype"))) });
    }
    transaction.commit();
}
