/*
 * Stores the reminders of visit records, both those the service lists and those set on this
 * computer. Local ones enter through insertLocalWarns with createtype -1 and become 0 through
 * confirmWarns. That value decides what a merge may touch: updateOrgCrmMsgWarnInfo clears the
 * record's rows with 0 and writes the service's list in their place, while rows with -1 remain.
 * The upload and display lists return both kinds.
 */
#include "orgcrmmsgwarntablemodel.h"

#include "datamanager.h"
#include "ekloggermanager.h"
#include "orgcrmmsgrecordtablemodel.h"
#include "sqltransaction.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {

QString key(const char *name)
{
    return QLatin1String(name);
}

} // namespace

OrgCrmMsgWarnTableModel::OrgCrmMsgWarnTableModel(QSqlDatabase db, QObject *parent)
    : CSqlTableModel(QStringLiteral("orgcrmmsgwarn"), db, parent)
{
    EKSDK_NAMESPACE::EkLoggerManager::getInstance()->addDestination(
        QStringLiteral("eksdk.log"), { QStringLiteral("OrgCrmMsgWarnTableModel") }, EKSDK_NAMESPACE::Trace);
}

OrgCrmMsgWarnTableModel::~OrgCrmMsgWarnTableModel() = default;

QHash<int, QByteArray> OrgCrmMsgWarnTableModel::roleNames() const
{
    static const QHash<int, QByteArray> names { { IdRole, "id" }, { OrgIdRole, "orgid" },
        { LoginEkidRole, "loginekid" }, { EkidRole, "ekid" }, { CrmUserIdRole, "crmuserid" }, { PackIdRole, "packid" },
        { WarnTimeRole, "warntime" }, { WarnMsgRole, "warnmsg" }, { CreateTypeRole, "createtype" } };
    return names;
}

// The values must come in the order of the eight columns named here. "or ignore" skips a row that
// clashes with a stored one under a unique key, so the stored row and its createtype stay and the
// merge goes on.
bool OrgCrmMsgWarnTableModel::insertUnlessStored(const QVariantList &values)
{
    return writeStatement(QStringLiteral("insert or ignore into orgcrmmsgwarn (orgid, loginekid, ekid, crmuserid, "
                                         "packid, warntime, warnmsg, createtype) values (?, ?, ?, ?, ?, ?, ?, ?)"),
        values);
}

// The service's list is complete for the record, so it replaces the confirmed reminders; an empty
// list removes them all. Customer and record come from the arguments and not from the entries,
// which keeps the rows tied to the record they arrived with.
void OrgCrmMsgWarnTableModel::updateOrgCrmMsgWarnInfo(QString strCrmUserId, QString packid, QVariant variant)
{
    const QJsonArray warns = OrgCrmMsgRecordTableModel::jsonArrayOf(variant);
    const QString orgid = DataManager::getInstance()->orgId();
    SqlTransaction transaction(databaseFile());
    // Has to run before the inserts: they write createtype 0 as well, and a later delete would
    // remove them again. Inside the transaction the old list is not lost without the new one.
    deleteMultiRowByPackId(packid);
    for (const QJsonValue &value : warns) {
        const QJsonObject warn = value.toObject();
        insertUnlessStored({ orgid, ownEkid(), QString::number(warn.value(key("ekid")).toDouble(), 'f', 0),
            strCrmUserId, packid, OrgCrmMsgRecordTableModel::jsonText(warn, "warntime"),
            OrgCrmMsgRecordTableModel::jsonText(warn, "warnmsg"), 0 });
    }
    transaction.commit();
}

// Leaves reminders with createtype -1 in place, which is what lets a merge run without losing
// local ones. A caller that removes a record for good should know that those rows remain.
bool OrgCrmMsgWarnTableModel::deleteMultiRowByPackId(QString packid)
{
    return writeStatement(QStringLiteral("delete from orgcrmmsgwarn where orgid = ? and loginekid = ? and packid = ? "
                                         "and createtype = 0"),
        { DataManager::getInstance()->orgId(), ownEkid(), packid });
}

// Unlike the delete by record, this one removes unconfirmed reminders too.
bool OrgCrmMsgWarnTableModel::deleteMultiRowByUserId(QString crmuserid)
{
    return writeStatement(
        QStringLiteral("delete from orgcrmmsgwarn where orgid = ? and loginekid = ? and crmuserid = ?"),
        { DataManager::getInstance()->orgId(), ownEkid(), crmuserid });
}

// Sends the record's full set, confirmed or not, and not just the new ones. Each entry gets
// "edittype" 0, so none is marked as a removal.
QVariantList OrgCrmMsgWarnTableModel::getUpLoadOrgCrmMsgWarn(QString crmuserid, QString packid)
{
    const QVariantList rows = rowsByName(QStringLiteral("select warntime, warnmsg from orgcrmmsgwarn where orgid = ? "
                                                        "and loginekid = ? and crmuserid = ? and packid = ?"),
        { DataManager::getInstance()->orgId(), ownEkid(), crmuserid, packid });
    QVariantList uploads;
    for (const QVariant &value : rows) {
        const QVariantMap row = value.toMap();
        uploads.append(QVariantMap { { key("warntime"), row.value(key("warntime")).toString() },
            { key("warnmsg"), row.value(key("warnmsg")).toString() }, { key("edittype"), 0 } });
    }
    return uploads;
}

// Reminders set here show at once, before the service has confirmed them; the comment list of the
// review model holds such rows back.
QVariantList OrgCrmMsgWarnTableModel::getOrgCrmMsgWarnList(QString packid)
{
    const QVariantList rows = rowsByName(QStringLiteral("select warntime, warnmsg from orgcrmmsgwarn where orgid = ? "
                                                        "and loginekid = ? and packid = ?"),
        { DataManager::getInstance()->orgId(), ownEkid(), packid });
    QVariantList warns;
    for (const QVariant &value : rows) {
        const QVariantMap row = value.toMap();
        warns.append(QVariantMap { { key("warntime"), row.value(key("warntime")).toString() },
            { key("warnmsg"), row.value(key("warnmsg")).toString() } });
    }
    return warns;
}

// Stores one reminder for each time, with the user as its author and without a message text. A
// time that is already stored under the same unique key is skipped, and an empty list writes
// nothing. The result tells whether the commit worked.
bool OrgCrmMsgWarnTableModel::insertLocalWarns(
    const QString &crmuserid, const QString &packid, const QStringList &warntimes)
{
    const QString orgid = DataManager::getInstance()->orgId();
    SqlTransaction transaction(databaseFile());
    for (const QString &warntime : warntimes)
        insertUnlessStored({ orgid, ownEkid(), ownEkid(), crmuserid, packid, warntime, QString(), -1 });
    return transaction.commit();
}

// Confirms all reminders of the record at once. From then on they count as the service's own, so
// the next merge of the record replaces them with the list in the reply.
bool OrgCrmMsgWarnTableModel::confirmWarns(const QString &crmuserid, const QString &packid)
{
    return writeStatement(QStringLiteral("update orgcrmmsgwarn set createtype = 0 where orgid = ? and loginekid = ? "
                                         "and crmuserid = ? and packid = ?"),
        { DataManager::getInstance()->orgId(), ownEkid(), crmuserid, packid });
}
