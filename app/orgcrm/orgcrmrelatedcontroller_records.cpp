/*
 * Takes a visit record's add, change or delete through the local tables and the service. An edit
 * is stored with a mark of what still has to go up, then sent; the answer clears the edit digit,
 * and the reminders and attachments named by the other digits follow. The record counts as
 * uploading until its mark reaches zero, its change is refused or the wait for an answer runs out,
 * and meanwhile further edits and upload passes skip it. Fetched records take a separate path
 * through merge tasks, which end in one signal once no task is left.
 */
#include "orgcrmrelatedcontroller.h"

#include "datamanager.h"
#include "ekenterprise.h"
#include "ekfiletrans.h"
#include "ektimings.h"
#include "orgcrmformcheck.h"
#include "orgcrmmsgenclosuretablemodel.h"
#include "orgcrmmsgrecordtablemodel.h"
#include "orgcrmmsgreviewtablemodel.h"
#include "orgcrmmsgwarntablemodel.h"

#include <QFileInfo>
#include <QJsonObject>

// Visit records: local rows first, the request second, the service's confirmation and the
// merge of fetched records on a task thread.

namespace {

QString key(const char *name)
{
    return QLatin1String(name);
}

// The mark digits of a visit record: the edit waiting (1 add, 2 change, 3 delete), its reminders,
// its attachments.
const int EditDigit = 0xF;
// Each part has its own hex digit, so one can be set or cleared without touching the others: 0x112
// is a waiting change (2) with reminders and attachments still to go up.
const int WarnDigit = 0x10;
const int EnclosureDigit = 0x100;


} // namespace

// Meant to run once per controller: these are plain connections, so a second call would double
// them and each answer would be handled twice.
void OrgCrmRelatedController::connectVisitRecords()
{
    auto *enterprise = EKSDK_NAMESPACE::EkEnterprise::getInstance();
    connect(enterprise, &EKSDK_NAMESPACE::EkEnterprise::recvOrgCrmMsgResult, this,
        &OrgCrmRelatedController::slot_onRecvOrgCrmMsgResult);
    connect(enterprise, &EKSDK_NAMESPACE::EkEnterprise::recvOrgCrmMsg, this,
        &OrgCrmRelatedController::slot_onRecvOrgCrmMsg);
    connect(enterprise, &EKSDK_NAMESPACE::EkEnterprise::recvOrgCrmMsgWarnResult, this,
        &OrgCrmRelatedController::slot_onRecvOrgCrmMsgWarnResult);
    connect(enterprise, &EKSDK_NAMESPACE::EkEnterprise::recvOrgCrmMsgReViewResult, this,
        &OrgCrmRelatedController::slot_onRecvOrgCrmMsgReViewResult);
    connect(enterprise, &EKSDK_NAMESPACE::EkEnterprise::recvOrgCrmMsgEnClosureResult, this,
        &OrgCrmRelatedController::slot_onRecvOrgCrmMsgEnClosureResult);
    connect(EKSDK_NAMESPACE::EkFileTrans::getInstance(), &EKSDK_NAMESPACE::EkFileTrans::onTransStatusChanged, this,
        &OrgCrmRelatedController::slot_onTransStatusChanged);
}

// More than a query: when the answer wait has run out, it settles the record and returns false, so
// the caller may send it again at once. A record listed without a start time counts as uploading
// with no limit.
bool OrgCrmRelatedController::isRecordUploading(const QString &packid)
{
    if (!m_upLoadingPackIdList.contains(packid))
        return false;
    const auto sent = m_recordSentAt.constFind(packid);
    if (sent != m_recordSentAt.constEnd() && sent->hasExpired(EKSDK_NAMESPACE::EkTimings::ms(AnswerWaitMs))) {
        settleRecord(packid);
        // The send is given up, so its entry must go as well; otherwise a later refusal, which
        // names no record, could be matched to it.
        m_unansweredRecordEdits.removeAll(packid);
        return false;
    }
    return true;
}

// Lists the record once and starts its answer wait afresh, so a repeated send gets the full time
// again. The index operator creates the timer when the record has none.
void OrgCrmRelatedController::markRecordSent(const QString &packid)
{
    if (!m_upLoadingPackIdList.contains(packid))
        m_upLoadingPackIdList.append(packid);
    m_recordSentAt[packid].start();
}

// Ends the waiting state only. The mark in the row and the list of unanswered edits stay as they
// are, so a record that is still marked can be taken up by the next upload pass.
void OrgCrmRelatedController::settleRecord(const QString &packid)
{
    m_upLoadingPackIdList.removeAll(packid);
    m_recordSentAt.remove(packid);
}

// Stores the edit locally and then sends it. An edit without a packid, or for a record that is
// still uploading, is dropped before anything is written, and no signal tells the caller.
void OrgCrmRelatedController::editOrgCrmMsg(QVariant variant)
{
    const QVariantMap edit = variant.toMap();
    const QString crmuserid = edit.value(key("crmuserid")).toString();
    const QString packid = edit.value(key("packid")).toString();
    const int edittype = edit.value(key("edittype")).toInt();
    if (packid.isEmpty() || isRecordUploading(packid))
        return;
    markRecordSent(packid);
    // Edit types 0, 1 and 2 are stored as 1, 2 and 3, because a zero digit has to mean that no
    // edit waits. A change (1) with reminders becomes 2 and then 0x12; a type outside the range
    // sets no edit digit.
    int mark = edittype >= 0 && edittype <= 2 ? edittype + 1 : 0;
    if (edittype != 2 && edit.value(key("iswarn")).toInt() != 0) {
        addOrgCrmMsgWarnRecord(
            crmuserid, packid, edit.value(key("runtime")).toString(), edit.value(key("warnlist")).toList());
        mark |= WarnDigit;
    }
    if (edittype != 2 && edit.value(key("isenclosure")).toInt() != 0) {
        addOrgCrmMsgEnClosure(crmuserid, packid, edit.value(key("enclosurelist")).toList());
        mark |= EnclosureDigit;
    }
    // The row must hold the mark before the request goes out, since the answer handler reads it
    // back to learn which parts to send next. Without it the stored mark would not lead to the
    // reminders or attachments.
    addOrgCrmMsgRecord(packid, variant, mark);

    sendRecord(edit, edittype);
}

// Serves both a fresh edit and a marked row read back from the table, so the two maps have to use
// the same keys. A delete carries only the ids and the edit type.
void OrgCrmRelatedController::sendRecord(const QVariantMap &edit, int edittype)
{
    const QString packid = edit.value(key("packid")).toString();
    QJsonObject json { { key("id"), packid }, { key("crmuserid"), edit.value(key("crmuserid")).toString() },
        { key("packid"), packid }, { key("edittype"), edittype } };
    if (edittype != 2) {
        json.insert(key("msg"), edit.value(key("msg")).toString());
        json.insert(key("runtime"), edit.value(key("runtime")).toString());
        json.insert(key("address"), edit.value(key("address")).toString());
        json.insert(key("longitude"), edit.value(key("longitude")).toDouble());
        json.insert(key("latitude"), edit.value(key("latitude")).toDouble());
        json.insert(key("asl"), edit.value(key("asl")).toDouble());
        json.insert(key("iswarn"), edit.value(key("iswarn")).toInt());
    }
    // Entries are appended in sending order, before the request leaves, because a refusal is
    // matched by that order alone.
    m_unansweredRecordEdits.append(packid);
    wakeUpLoad();
    EKSDK_NAMESPACE::EkEnterprise::getInstance()->editOrgCrmMsg(QVariantMap { { key("crmmsgjson"), json } });
}

// Sends each marked record that is not already waiting for an answer. The count returned covers
// all marked rows, including those skipped here, so it tells how much is still pending and not how
// much was sent.
int OrgCrmRelatedController::uploadOrgCrmMsgsFromLocal()
{
    OrgCrmMsgRecordTableModel *model = visitTable();
    if (!model)
        return 0;
    const QVariantList marked = model->uploadOrgCrmMsgFormLocal();
    for (const QVariant &item : marked) {
        const QVariantMap upload = item.toMap();
        const QString packid = upload.value(key("packid")).toString();
        if (packid.isEmpty() || isRecordUploading(packid))
            continue;
        markRecordSent(packid);
        const int mark = upload.value(key("createtype")).toInt();
        // The record goes before its parts. With 0x112 the edit digit 2 gives edit type 1, a
        // change, and the parts wait for its confirmation; with 0x110 the record itself is settled
        // with the service and the parts go up directly.
        if (mark & EditDigit)
            sendRecord(upload, (mark & EditDigit) - 1);
        else
            uploadOrgCrmMsgRelatedData(upload.value(key("crmuserid")).toString(), packid, mark);
    }
    return marked.size();
}

// Adds a row for edit type 0 and updates the existing one otherwise. For a delete only the mark is
// written: the row stays, marked 3, until the service confirms, so the delete can still be sent
// again after a failed attempt.
void OrgCrmRelatedController::addOrgCrmMsgRecord(QString packid, QVariant variant, int mark)
{
    OrgCrmMsgRecordTableModel *model = visitTable();
    if (!model)
        return;
    const QVariantMap edit = variant.toMap();
    const int edittype = edit.value(key("edittype")).toInt();
    const QString own = DataManager::getInstance()->myselfText();
    const QString orgid = DataManager::getInstance()->orgId();
    const QString crmuserid = edit.value(key("crmuserid")).toString();
    QMap<int, QVariant> values { { OrgCrmMsgRecordTableModel::CreateTypeRole, mark } };
    if (mark != 0)
        wakeUpLoad();
    if (edittype != 2) {
        values.insert(OrgCrmMsgRecordTableModel::MsgContentRole, edit.value(key("msg")).toString());
        values.insert(OrgCrmMsgRecordTableModel::RunTimeRole, edit.value(key("runtime")).toString());
        values.insert(OrgCrmMsgRecordTableModel::AddressRole, edit.value(key("address")).toString());
        values.insert(OrgCrmMsgRecordTableModel::LongitudeRole, edit.value(key("longitude")).toDouble());
        values.insert(OrgCrmMsgRecordTableModel::LatitudeRole, edit.value(key("latitude")).toDouble());
        values.insert(OrgCrmMsgRecordTableModel::AslRole, edit.value(key("asl")).toDouble());
        values.insert(OrgCrmMsgRecordTableModel::IsWarnRole, edit.value(key("iswarn")).toInt());
        values.insert(OrgCrmMsgRecordTableModel::EnclosureCountRole, edit.value(key("enclosurelist")).toList().size());
    }
    if (edittype == 0) {
        values.insert(OrgCrmMsgRecordTableModel::OrgIdRole, orgid);
        values.insert(OrgCrmMsgRecordTableModel::LoginEkidRole, own);
        values.insert(OrgCrmMsgRecordTableModel::EkidRole, own);
        values.insert(OrgCrmMsgRecordTableModel::CrmUserIdRole, crmuserid);
        values.insert(OrgCrmMsgRecordTableModel::PackIdRole, packid);
        model->insertOneRow(values);
    } else {
        // The customer id is part of the condition, so a row kept under a different customer is
        // not touched.
        model->updateOneRow(values,
            { { OrgCrmMsgRecordTableModel::LoginEkidRole, own }, { OrgCrmMsgRecordTableModel::OrgIdRole, orgid },
                { OrgCrmMsgRecordTableModel::CrmUserIdRole, crmuserid },
                { OrgCrmMsgRecordTableModel::PackIdRole, packid } });
    }
}

// Handles three outcomes: a refusal, a confirmed delete, and a confirmed add or change. The last
// one clears the edit digit and passes the rest of the mark on, so 0x111 becomes 0x110 and the
// reminders and attachments are sent next.
void OrgCrmRelatedController::slot_onRecvOrgCrmMsgResult(QVariant variant)
{
    const QVariantMap answer = variant.toMap();
    const QJsonObject json = OrgCrmMsgRecordTableModel::jsonObjectOf(answer.value(key("crmmsgjson")));
    const QString packid = json.value(key("packid")).toString();
    if (packid.isEmpty()) {
        // A refusal names no record: it answers the oldest unanswered edit.
        // Sends whose record has settled meanwhile are dropped on the way.
        OrgCrmMsgRecordTableModel *records = visitTable();
        // A mark above zero is the sign that a record still waits. With no table to ask, the
        // oldest entry is accepted as it is.
        const QString refused = takeOldestWaiting(m_unansweredRecordEdits,
            [records](const QString &id) { return !records || records->getCreateType(id) > 0; });
        refuseRecordChange(refused);
        emit recvOrgCrmMsgResult(refused);
        return;
    }
    // One answer accounts for one send, so just one entry is taken out even if the record is
    // listed more than once.
    m_unansweredRecordEdits.removeOne(packid);
    const int iedittype = json.value(key("iedittype")).toInt();
    // Only now do the local rows leave; until this answer the record was kept with its delete
    // mark.
    if (iedittype == 2) {
        deleteOrgCrmMsgRelatedData(packid);
        settleRecord(packid);
        emit recvOrgCrmMsgResult(packid);
        return;
    }
    OrgCrmMsgRecordTableModel *model = visitTable();
    const int stored = model ? model->getCreateType(packid) : -1;
    // The test for a positive value matters: -1 masked with ~0xF is -16, which still has the
    // reminder and attachment bits set and would start uploads for a record without a valid mark.
    const int mark = stored > 0 ? stored & ~EditDigit : 0;
    // Read from the row and not from the answer, so a customer id changed by renameCustomerRecords
    // during the wait is picked up.
    const QString crmuserid = model ? model->getMsgInfoByPackId(packid).value(key("crmuserid")).toString() : QString();
    if (model && (iedittype == 0 || iedittype == 1)) {
        const QString editdate = json.value(key("editdate")).toString();
        QMap<int, QVariant> values { { OrgCrmMsgRecordTableModel::EditDateRole, editdate },
            { OrgCrmMsgRecordTableModel::CreateTypeRole, mark } };
        if (iedittype == 0)
            values.insert(OrgCrmMsgRecordTableModel::CreateDateRole, editdate);
        model->updateOneRow(values,
            { { OrgCrmMsgRecordTableModel::OrgIdRole, DataManager::getInstance()->orgId() },
                { OrgCrmMsgRecordTableModel::LoginEkidRole, DataManager::getInstance()->myselfText() },
                { OrgCrmMsgRecordTableModel::PackIdRole, packid } });
    }
    // With a mark of zero this call settles the record; otherwise the record stays listed as
    // uploading while its parts are under way.
    uploadOrgCrmMsgRelatedData(crmuserid, packid, mark);
    emit recvOrgCrmMsgResult(packid);
}

// The service refused the record's change: it ends here. A record the service never took
// leaves; any other change gives way to the service's record, asked for again, and the user is told.
void OrgCrmRelatedController::refuseRecordChange(const QString &packid)
{
    settleRecord(packid);
    OrgCrmMsgRecordTableModel *model = visitTable();
    // An empty packid, an absent table and a row with nothing waiting all end here, without a
    // message to the user.
    const int mark = model && !packid.isEmpty() ? model->getCreateType(packid) : 0;
    if (mark <= 0)
        return;
    // Reverses the stored shift: mark digit 1 is an add (0), 2 a change (1), 3 a delete (2). The
    // attachment and reminder digits are masked off first.
    const int editType = (mark & EditDigit) - 1;
    if (editType == 0) {
        deleteOrgCrmMsgRelatedData(packid);
    } else {
        const QString crmuserid = model->getMsgInfoByPackId(packid).value(key("crmuserid")).toString();
        // Zero drops the reminder and attachment digits together with the edit, so no part of the
        // refused change is sent later. The fetch that follows brings back the service's values.
        model->updateOneRow({ { OrgCrmMsgRecordTableModel::CreateTypeRole, 0 } },
            { { OrgCrmMsgRecordTableModel::OrgIdRole, DataManager::getInstance()->orgId() },
                { OrgCrmMsgRecordTableModel::LoginEkidRole, DataManager::getInstance()->myselfText() },
                { OrgCrmMsgRecordTableModel::PackIdRole, packid } });
        getOrgCrmMsg(crmuserid, packid);
    }
    // The texts are in edit type order. The bound keeps the index inside the array, since a mark
    // such as 0x10 has no edit digit and yields -1.
    static const char *const texts[] = { "添加记录失败", "修改失败", "删除记录失败" };
    emit editOrgCrmMsgRefused(packid, QString::fromUtf8(texts[qBound(0, editType, 2)]));
}

// The service refused a record's reminder or attachment list: that part of the record's mark
// goes (nothing sends it again), the service's record is asked for again, and the user is told.
void OrgCrmRelatedController::refuseRecordPart(QStringList &unanswered, int part)
{
    OrgCrmMsgRecordTableModel *model = visitTable();
    if (!model)
        return;
    const QString packid
        = takeOldestWaiting(unanswered, [model, part](const QString &id) { return (model->getCreateType(id) & part) != 0; });
    if (packid.isEmpty())
        return;
    // Only the refused part is cleared: with part 0x10, a mark of 0x110 becomes 0x100 and the
    // record goes on waiting for its attachments. If nothing is left, the same call settles the
    // record.
    updateOrgCrmMsgCreateType(packid, ~part);
    getOrgCrmMsg(model->getMsgInfoByPackId(packid).value(key("crmuserid")).toString(), packid);
    emit editOrgCrmMsgRefused(packid, QStringLiteral("修改失败"));
}

// Clears the record from all four tables, both after a confirmed delete and after a refused add.
// Each table is checked by itself, so an absent one does not keep the others from being cleaned.
void OrgCrmRelatedController::deleteOrgCrmMsgRelatedData(QString packid)
{
    if (auto *model = visitTable())
        model->deleteOneRowByPackId(packid);
    if (auto *warns = reminderTable())
        warns->deleteMultiRowByPackId(packid);
    if (auto *reviews = commentTable())
        reviews->deleteMultiRowByPackId(packid);
    if (auto *enclosures = attachmentTable())
        enclosures->deleteMultiRowByPackId(packid);
}

// Sends the parts named by the mark, or settles the record when there are none. It does not clear
// any digit itself: a part stays marked until its answer arrives, so a lost request is repeated by
// a later pass.
void OrgCrmRelatedController::uploadOrgCrmMsgRelatedData(QString crmuserid, QString packid, int mark)
{
    if (mark == 0) {
        settleRecord(packid);
        return;
    }
    if (mark & WarnDigit) {
        if (auto *warns = reminderTable()) {
            editOrgCrmMsgWarn(QVariantMap { { key("crmuserid"), crmuserid }, { key("packid"), packid },
                { key("warnlist"), warns->getUpLoadOrgCrmMsgWarn(crmuserid, packid) } });
        }
    }
    if (mark & EnclosureDigit) {
        auto *enclosures = attachmentTable();
        QVariantList waiting;
        // Only files attached on this computer travel up, and only with their own content; an
        // attachment from elsewhere (its node names a file on that computer) is never read here and
        // must not hold back the list.
        for (const QVariant &entry :
            enclosures ? enclosures->getUpLoadOrgCrmMsgEnClosureList(crmuserid, packid, 1) : QVariantList()) {
            if (!uploadableFile(entry.toMap()).isEmpty())
                waiting << entry;
        }
        // With no file content to transfer, the attachment list can go up at once, which also
        // covers an absent table. Otherwise the files are started first and the list is not sent
        // from here.
        if (waiting.isEmpty())
            uploadOrgCrmMsgEnClosureData(crmuserid, packid);
        for (const QVariant &entry : qAsConst(waiting))
            sendEnClosureFile(entry);
    }
}

// The mask names the digits to keep, so callers pass the complement of the finished part: ~0x10
// turns 0x110 into 0x100. When the last digit goes, the record is settled and can be edited again.
void OrgCrmRelatedController::updateOrgCrmMsgCreateType(QString packid, int mask)
{
    OrgCrmMsgRecordTableModel *model = visitTable();
    if (!model)
        return;
    const int stored = model->getCreateType(packid);
    // A value of -1 alone does not prove that the row is missing, so the row itself is looked up
    // before giving up.
    if (stored == -1 && model->getMsgInfoByPackId(packid).isEmpty())
        return;
    const int mark = stored & mask;
    model->setCreateType(packid, mark);
    if (mark == 0)
        settleRecord(packid);
}

// Only sends the request. The records arrive later in slot_onRecvOrgCrmMsg, so callers cannot
// expect fresh rows when this returns.
void OrgCrmRelatedController::getOrgCrmMsg(QString strCrmUserId, QString strMsgId)
{
    EKSDK_NAMESPACE::EkEnterprise::getInstance()->getOrgCrmMsg(QVariantMap { { key("lastdate"), 0 },
        { key("crmmsgjson"), QJsonObject { { key("packid"), strMsgId }, { key("crmuserid"), strCrmUserId } } } });
}

void OrgCrmRelatedController::getAllOrgCrmMsg()
{
    for (const QVariant &customer : getOrgCrmUserFormLocal())
        getOrgCrmMsg(customer.toMap().value(key("crmuserid")).toString());
}

void OrgCrmRelatedController::renameCustomerRecords(const QString &from, const QString &to)
{
    if (OrgCrmMsgRecordTableModel *model = visitTable())
        model->renameCustomer(from, to);
    // Running and queued transfers carry their own customer id, so they are changed along with the
    // table; an entry left behind would still name the old customer when its transfer is handled.
    for (QVariantMap &entry : m_transItemMap) {
        if (entry.value(key("crmuserid")).toString() == from)
            entry.insert(key("crmuserid"), to);
    }
    m_uploadQueue.renameCustomer(from, to);
    m_downloadQueue.renameCustomer(from, to);
}

void OrgCrmRelatedController::slot_onRecvOrgCrmMsg(QVariant variant)
{
    OrgCrmMsgRecordTableModel *model = visitTable();
    if (!model)
        return;
    // The task is kept in the list because announceVisitMerge takes an empty list to mean that no
    // merge is running.
    m_asyncTaskList.append(startMerge(model, "updateOrgCrmMsg", variant.toMap().value(key("crmmsgjson")),
        &OrgCrmRelatedController::visitMergeFinished));
}

void OrgCrmRelatedController::visitMergeFinished()
{
    m_visitMergeUnannounced = true;
    announceVisitMerge();
}

// Gives one signal for a group of merges. If two answers arrive close together, the first to
// finish finds the other still listed; the flag stays set, and the signal waits for a call made
// when the list is empty.
void OrgCrmRelatedController::announceVisitMerge()
{
    if (!m_visitMergeUnannounced || !m_asyncTaskList.isEmpty())
        return;
    // Cleared before the signal, so a receiver that leads back here does not set off a second one.
    m_visitMergeUnannounced = false;
    emit recvOrgCrmMsgInfo();
}

QVariantList OrgCrmRelatedController::getOrgCrmGeneralMsgList(QString strCrmUserId)
{
    OrgCrmMsgRecordTableModel *model = visitTable();
    return model ? model->getMsgInfoByCrmUserId(strCrmUserId) : QVariantList();
}

QVariant OrgCrmRelatedController::getOrgCrmDetailMsgRecord(QString packId)
{
    OrgCrmMsgRecordTableModel *model = visitTable();
    return model ? model->getMsgInfoByPackId(packId) : QVariantMap();
}

bool OrgCrmRelatedController::isOwnOrgCrmMsg(QString packId)
{
    const QString author = getOrgCrmDetailMsgRecord(packId).toMap().value(key("ekid")).toString();
    // An unknown record has an empty author and is never counted as the user's own.
    return !author.isEmpty() && author == DataManager::getInstance()->myselfText();
}

QVariantMap OrgCrmRelatedController::checkOrgCrmMsgSave(
    QString crmuserid, QString runtime, QVariantList warnlist, bool isNew)
{
    return OrgCrmFormCheck::recordProblem(crmuserid, runtime, warnlist, isNew);
}
