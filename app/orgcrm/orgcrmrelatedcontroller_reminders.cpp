/*
 * Stores reminders as moments before a visit record's run time and exchanges reminder lists and
 * comments with the service. Ticked choices become local rows first; they are sent when the
 * record's upload reaches its reminder part, and the answer confirms the rows and clears that
 * digit of the record's mark. Comments follow a shorter path of their own: they are sent at once,
 * stored as unconfirmed, and completed or removed when the answer names them.
 */
#include "orgcrmrelatedcontroller.h"

#include "datamanager.h"
#include "ekenterprise.h"
#include "orgcrmmsgrecordtablemodel.h"
#include "orgcrmmsgreviewtablemodel.h"
#include "orgcrmmsgwarntablemodel.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <iterator>

// Reminders before a visit record's run time, and colleagues' comments on the record.

namespace {

QString key(const char *name)
{
    return QLatin1String(name);
}

// Used both to write the moments and to read them back, with hours from 00 to 23. Moments stored
// in another format would fail to parse, and getOrgCrmMsgWarnList would report them as 0.
const QString TimeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");
// Minutes before the run time, in the order of the views' six choices.
const int ReminderOffsets[] = { 5, 10, 30, 60, 1440, 4320 };
// A mask that keeps every digit of the record's mark except the reminders. It has to stay the
// complement of WarnDigit in the visit record code, which is defined separately.
const int ReminderMarkDone = ~0x10;



} // namespace

// Replaces the record's reminders as a whole. The old rows are deleted before the run time is
// checked, so an unreadable run time leaves the record with no reminders instead of outdated ones.
void OrgCrmRelatedController::addOrgCrmMsgWarnRecord(
    QString crmuserid, QString packid, QString runtime, QVariantList warnlist)
{
    OrgCrmMsgWarnTableModel *model = reminderTable();
    const QDateTime runs = QDateTime::fromString(runtime, TimeFormat);
    if (!model)
        return;
    model->deleteMultiRowByPackId(packid);
    if (!runs.isValid())
        return;
    QStringList moments;
    // A short list ticks only the choices it holds.
    const int given = qMin(warnlist.size(), int(std::size(ReminderOffsets)));
    // The position in the list selects the offset. With a run time of 09:00:00 and the first and
    // fifth choices ticked, the moments are 08:55:00 on that day and 09:00:00 on the day before.
    for (int i = 0; i < given; ++i) {
        if (warnlist.at(i).toBool())
            moments << runs.addSecs(-60 * qint64(ReminderOffsets[i])).toString(TimeFormat);
    }
    model->insertLocalWarns(crmuserid, packid, moments);
}

void OrgCrmRelatedController::editOrgCrmMsgWarn(QVariant variant)
{
    const QVariantMap map = variant.toMap();
    const QVariantList list = map.value(key("warnlist")).toList();
    const QJsonObject json { { key("crmuserid"), map.value(key("crmuserid")).toString() },
        { key("packid"), map.value(key("packid")).toString() }, { key("count"), list.size() },
        { key("data"), QJsonArray::fromVariantList(list) } };
    // Remembered in sending order, since a refused reminder list comes back without a packid.
    m_unansweredReminderLists.append(map.value(key("packid")).toString());
    EKSDK_NAMESPACE::EkEnterprise::getInstance()->editOrgCrmMsgWarn(QVariantMap { { key("crmmsgwarnjson"), json } });
}

void OrgCrmRelatedController::slot_onRecvOrgCrmMsgWarnResult(QVariant variant)
{
    const QJsonObject json = OrgCrmMsgRecordTableModel::jsonObjectOf(variant.toMap().value(key("crmmsgjson")));
    const QString packid = json.value(key("packid")).toString();
    OrgCrmMsgWarnTableModel *model = reminderTable();
    // A refusal names no record: it answers the oldest reminder list still unanswered.
    if (packid.isEmpty()) {
        // Inverting the mask again gives 0x10, the digit whose waiting record is looked for and
        // then cleared.
        refuseRecordPart(m_unansweredReminderLists, ~ReminderMarkDone);
        return;
    }
    // Done before the table check, so the order of unanswered lists stays right even when there is
    // no table to update.
    m_unansweredReminderLists.removeOne(packid);
    if (!model)
        return;
    const QString crmuserid = getOrgCrmDetailMsgRecord(packid).toMap().value(key("crmuserid")).toString();
    model->confirmWarns(crmuserid, packid);
    // The rows are confirmed first because this step may settle the record: 0x10 becomes 0 and
    // ends the upload, while 0x110 becomes 0x100 and leaves the attachments pending.
    updateOrgCrmMsgCreateType(packid, ReminderMarkDone);
}

// Gives the reminders back as minutes before the run time, worked out from the stored moments, and
// not as the list of ticks that was saved.
QVariantList OrgCrmRelatedController::getOrgCrmMsgWarnList(QString packId)
{
    OrgCrmMsgWarnTableModel *model = reminderTable();
    auto *records = visitTable();
    if (!model || !records)
        return {};
    const QDateTime runs = QDateTime::fromString(records->getOrgCrmMsgExecuteTime(packId), TimeFormat);
    QVariantList minutes;
    for (const QVariant &value : model->getOrgCrmMsgWarnList(packId)) {
        const QDateTime at = QDateTime::fromString(value.toMap().value(key("warntime")).toString(), TimeFormat);
        // A reminder at 08:30:00 for a run time of 09:00:00 is 1800 seconds away and gives 30. A
        // time that cannot be read gives 0, so the result still has one entry for each stored
        // reminder.
        minutes << (runs.isValid() && at.isValid() ? at.secsTo(runs) / 60 : qint64(0));
    }
    return minutes;
}

void OrgCrmRelatedController::editOrgCrmMsgReView(QVariant variant)
{
    const QVariantMap map = variant.toMap();
    const QString reviewpackid = map.value(key("reviewpackid")).toString();
    const QJsonObject entry { { key("reviewpackid"), reviewpackid },
        { key("reviewekid"), double(DataManager::getInstance()->getMyself()->ekid) },
        { key("msg"), map.value(key("reviewcontent")).toString() },
        { key("edittype"), map.value(key("edittype")).toInt() } };
    const QJsonObject json { { key("id"), reviewpackid }, { key("crmuserid"), map.value(key("crmuserid")).toString() },
        { key("packid"), map.value(key("packid")).toString() }, { key("count"), 1 },
        { key("data"), QJsonArray { entry } } };
    EKSDK_NAMESPACE::EkEnterprise::getInstance()->editOrgCrmMsgReView(
        QVariantMap { { key("crmmsgreviewjson"), json } });
    addOrgCrmMsgReViewRecord(variant);
}

// Only a new comment (edit type 0) is stored here. Its state of -1 means unconfirmed, and
// slot_onRecvOrgCrmMsgReViewResult looks for that value to fill in the dates and set it to 0.
void OrgCrmRelatedController::addOrgCrmMsgReViewRecord(QVariant variant)
{
    const QVariantMap map = variant.toMap();
    OrgCrmMsgReViewTableModel *model = commentTable();
    if (!model || map.value(key("edittype")).toInt() != 0)
        return;
    const QString own = DataManager::getInstance()->myselfText();
    model->insertOneRow({ { OrgCrmMsgReViewTableModel::OrgIdRole, DataManager::getInstance()->orgId() },
        { OrgCrmMsgReViewTableModel::LoginEkidRole, own },
        { OrgCrmMsgReViewTableModel::CrmUserIdRole, map.value(key("crmuserid")).toString() },
        { OrgCrmMsgReViewTableModel::PackIdRole, map.value(key("packid")).toString() },
        { OrgCrmMsgReViewTableModel::ReviewPackIdRole, map.value(key("reviewpackid")).toString() },
        { OrgCrmMsgReViewTableModel::ReviewEkidRole, own },
        { OrgCrmMsgReViewTableModel::MsgContentRole, map.value(key("reviewcontent")).toString() },
        { OrgCrmMsgReViewTableModel::CreateTypeRole, -1 } });
}

void OrgCrmRelatedController::slot_onRecvOrgCrmMsgReViewResult(QVariant variant)
{
    const QJsonObject json = OrgCrmMsgRecordTableModel::jsonObjectOf(variant.toMap().value(key("crmmsgjson")));
    const QString packid = json.value(key("packid")).toString();
    OrgCrmMsgReViewTableModel *model = commentTable();
    const QString orgid = DataManager::getInstance()->orgId();
    const QString own = DataManager::getInstance()->myselfText();
    for (const QJsonValue &value : json.value(key("data")).toArray()) {
        const QJsonObject entry = value.toObject();
        const QString reviewpackid = entry.value(key("reviewpackid")).toString();
        if (!model || reviewpackid.isEmpty())
            continue;
        const QMap<int, QVariant> where { { OrgCrmMsgReViewTableModel::OrgIdRole, orgid },
            { OrgCrmMsgReViewTableModel::LoginEkidRole, own },
            { OrgCrmMsgReViewTableModel::ReviewPackIdRole, reviewpackid } };
        // The local state decides what the answer means: 2 removes the row, -1 confirms a new
        // comment. Any other state is left alone, so a repeated answer for a confirmed comment
        // changes nothing.
        const int state = model->getOrgCrmMsgReViewCreateType(reviewpackid);
        if (state == 2) {
            model->deleteOneRow(where);
        } else if (state == -1) {
            const QString createdate = entry.value(key("createdate")).toString();
            model->updateOneRow({ { OrgCrmMsgReViewTableModel::CreateDateRole, createdate },
                                    { OrgCrmMsgReViewTableModel::EditDateRole, createdate },
                                    { OrgCrmMsgReViewTableModel::CreateTypeRole, 0 } },
                where);
        }
    }
    // Sent once per answer, even if it held no entries or there was no table to update.
    emit recvOrgCrmMsgReViewResult(packid);
}

QVariantList OrgCrmRelatedController::getOrgCrmMsgReferList(QString packId)
{
    OrgCrmMsgReViewTableModel *model = commentTable();
    return model ? model->getOrgCrmMsgReferList(packId) : QVariantList();
}
