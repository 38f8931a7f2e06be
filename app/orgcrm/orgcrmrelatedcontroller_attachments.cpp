/*
 * Carries attachments between the local table, the file server and the service. An entry map
 * describes one attachment; its transfer takes the slot of its direction or waits in that
 * direction's queue. m_transItemMap links a running transfer's id to its entry, and the final
 * status removes the link, updates the row after a success, gives the slot back and starts the
 * next waiting entry. A finished upload with no other waiting for its record sends the record's
 * list, whose answer confirms the rows and clears the attachment mark.
 */
#include "orgcrmrelatedcontroller.h"

#include "datamanager.h"
#include "desktopopener.h"
#include "ekenterprise.h"
#include "ekfiletrans.h"
#include "ekutils.h"
#include "orgcrmmsgenclosuretablemodel.h"
#include "orgcrmmsgrecordtablemodel.h"
#include "uniquepath.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

// Attachments of visit records: one upload and one download at a time through the file server,
// the others waiting per record; the record's attachment list goes to the service once the last
// upload of the record has ended.

namespace {

QString key(const char *name)
{
    return QLatin1String(name);
}

// 30 * 1024 * 1024 bytes; a file of exactly this size still passes, as only larger ones are
// refused.
const qint64 LargestAttachment = 31457280;
// ANDed into a record's mark, it clears bit 0x100 and keeps the others.
const int EnclosureMarkDone = ~0x100;
const int ThroughFileServer = 2;


QString newTransferId()
{
    return DataManager::getInstance()->createNewMsgId().toString();
}

bool isFinalStatus(EKSDK_NAMESPACE::EkFileTransStatus status)
{
    return status == EKSDK_NAMESPACE::StatusFinished || status == EKSDK_NAMESPACE::StatusCancelled
        || status == EKSDK_NAMESPACE::StatusFailed || status == EKSDK_NAMESPACE::StatusSwitched;
}

} // namespace

QVariantList OrgCrmRelatedController::addOrgCrmEnClosureInfoList(QList<QUrl> list, QVariantList enclosuremd5list)
{
    QVariantList entries;
    for (const QUrl &url : qAsConst(list)) {
        const QString path = QDir::toNativeSeparators(url.toLocalFile());
        const QFileInfo file(path);
        // Tested before the MD5 is taken, so a refused file is not hashed.
        if (file.size() > LargestAttachment) {
            emit uploadEnClosureSizeOffNormalUpper(file.fileName());
            continue;
        }
        const QString md5 = EKSDK_NAMESPACE::EkUtils::getFileMd5(path);
        // Files are told apart by content, not by name: a renamed copy of an attached file is
        // skipped too.
        if (enclosuremd5list.contains(md5))
            continue;
        entries << QVariantMap { { key("enclosuremd5"), md5 }, { key("enclosurename"), file.fileName() },
            { key("enclosuresuffix"), OrgCrmMsgEnClosureTableModel::suffixOf(file.fileName()) },
            { key("enclosureurl"), url }, { key("editstatus"), 0 } };
    }
    return entries;
}

// Applies each entry by its editstatus: 0 inserts a row, 1 marks the stored row unconfirmed again
// (createtype -1, which the service's answer sets to 0), 2 deletes it; other values change
// nothing. A map without editstatus reads as 0 and is inserted.
void OrgCrmRelatedController::addOrgCrmMsgEnClosure(QString crmuserid, QString packid, QVariantList list)
{
    OrgCrmMsgEnClosureTableModel *model = attachmentTable();
    if (!model)
        return;
    const QMap<int, QVariant> owner {
        { OrgCrmMsgEnClosureTableModel::LoginEkidRole, DataManager::getInstance()->myselfText() },
        { OrgCrmMsgEnClosureTableModel::OrgIdRole, DataManager::getInstance()->orgId() },
        { OrgCrmMsgEnClosureTableModel::CrmUserIdRole, crmuserid }, { OrgCrmMsgEnClosureTableModel::PackIdRole, packid }
    };
    for (const QVariant &value : qAsConst(list)) {
        const QVariantMap entry = value.toMap();
        QMap<int, QVariant> where = owner;
        where.insert(OrgCrmMsgEnClosureTableModel::EnclosureMd5Role, entry.value(key("enclosuremd5")).toString());
        switch (entry.value(key("editstatus")).toInt()) {
        case 0:
            model->insertLocalEnclosure(crmuserid, packid, entry.value(key("enclosuremd5")).toString(),
                entry.value(key("enclosurename")).toString(), entry.value(key("enclosureurl")).toUrl().toLocalFile());
            break;
        case 1:
            model->updateOneRow({ { OrgCrmMsgEnClosureTableModel::CreateTypeRole, -1 } }, where);
            break;
        case 2:
            model->deleteOneRow(where);
            break;
        default:
            break;
        }
    }
}

OrgCrmTransferQueue &OrgCrmRelatedController::queueOf(EKSDK_NAMESPACE::EkFileTransMode mode)
{
    return mode == EKSDK_NAMESPACE::ModeUpload ? m_uploadQueue : m_downloadQueue;
}

QString OrgCrmRelatedController::uploadableFile(const QVariantMap &entry)
{
    OrgCrmMsgEnClosureTableModel *model = attachmentTable();
    return model ? model->localFileOf(entry.value(key("crmuserid")).toString(), entry.value(key("packid")).toString(),
                       entry.value(key("enclosuremd5")).toString())
                 : QString();
}

// Expects the caller to hold a slot of that direction. On false the slot is still taken and the
// caller must give it back; on true slot_onTransStatusChanged() does so at the final status.
bool OrgCrmRelatedController::startTransfer(EKSDK_NAMESPACE::EkFileTransMode mode, const QVariantMap &entry)
{
    // An upload sends only the file this client was given for the attachment, and only while its
    // content has the MD5 the file server will know it by; a download goes to its target.
    const QString path = mode == EKSDK_NAMESPACE::ModeUpload
        ? QDir::toNativeSeparators(uploadableFile(entry))
        : QDir::toNativeSeparators(QUrl(entry.value(key("enclosurenode")).toString()).toLocalFile());
    const QString md5 = entry.value(key("enclosuremd5")).toString();
    auto *files = EKSDK_NAMESPACE::EkFileTrans::getInstance();
    // An entry without a path or MD5 gets -1, so the test below handles it like a start that the
    // file transfer turned down.
    const int id = path.isEmpty() || md5.isEmpty() ? -1
        : mode == EKSDK_NAMESPACE::ModeUpload
        ? files->uploadFile(path, md5, newTransferId(), ThroughFileServer)
        // The visit record's listing names no size for its attachments: nothing holds this one.
        : files->downloadFile(true, md5, path, newTransferId(), ThroughFileServer, QString());
    if (id < 0)
        return false;
    m_transItemMap.insert(id, entry);
    return true;
}

void OrgCrmRelatedController::queueTransfer(EKSDK_NAMESPACE::EkFileTransMode mode, const QVariantMap &entry)
{
    OrgCrmTransferQueue &queue = queueOf(mode);
    if (!queue.takeSlot()) {
        queue.enqueue(entry.value(key("packid")).toString(), entry);
        return;
    }
    // The slot taken above is still held here; startNextTransfer() gives it back before it looks
    // for other work.
    if (!startTransfer(mode, entry))
        startNextTransfer(mode);
}

// Call it only while holding a slot, since it begins by giving one back. With two entries waiting,
// the first without a file: the first takes the slot, fails and returns it, then the second takes
// it, runs and ends the loop.
void OrgCrmRelatedController::startNextTransfer(EKSDK_NAMESPACE::EkFileTransMode mode)
{
    OrgCrmTransferQueue &queue = queueOf(mode);
    queue.giveSlot();
    QVariantMap next;
    // A start that yields no transfer gives its slot back at once and lets the next one try.
    while (queue.takeSlot()) {
        if (!queue.takeNext(&next)) {
            queue.giveSlot();
            return;
        }
        if (startTransfer(mode, next))
            return;
        queue.giveSlot();
    }
}

void OrgCrmRelatedController::sendEnClosureFile(QVariant variant)
{
    // Unlike for a download, nothing is added to the map here: it must already hold the crmuserid,
    // packid and enclosuremd5 by which uploadableFile() looks up the file.
    queueTransfer(EKSDK_NAMESPACE::ModeUpload, variant.toMap());
}

void OrgCrmRelatedController::downEnClosureFile(QString crmuserid, QString packid, QVariant variant)
{
    OrgCrmMsgEnClosureTableModel *model = attachmentTable();
    QVariantMap entry = variant.toMap();
    const QString md5 = entry.value(key("enclosuremd5")).toString();
    const QString target
        = OrgCrmMsgEnClosureTableModel::downloadPath(entry.value(key("enclosurename")).toString(), md5);
    if (!model || target.isEmpty() || md5.isEmpty())
        return;
    if (OrgCrmMsgEnClosureTableModel::fileHasMd5(target, md5)) {
        model->setLocalFile(crmuserid, packid, md5, target);
        emit refreshOrgCrmVisitingRecord(packid);
        return;
    }
    // Another file of that name stays untouched: the attachment lands beside it.
    const QFileInfo wanted(target);
    // For "report.tar.gz" the parts are "report.tar" and ".gz"; a name without a suffix passes an
    // empty one, so no stray dot is added.
    const QString free = QFileInfo::exists(target) ? UniquePath::of(wanted.absolutePath(), wanted.completeBaseName(),
                             wanted.suffix().isEmpty() ? QString() : QLatin1Char('.') + wanted.suffix())
                                                   : target;
    // In this copy enclosurenode now holds the local target as a file URL, which startTransfer()
    // and slot_onTransStatusChanged() turn back into a path.
    entry.insert(key("enclosurenode"), QUrl::fromLocalFile(free).toString());
    entry.insert(key("crmuserid"), crmuserid);
    entry.insert(key("packid"), packid);
    queueTransfer(EKSDK_NAMESPACE::ModeDownload, entry);
}

void OrgCrmRelatedController::slot_onTransStatusChanged(EKSDK_NAMESPACE::EkFileTransItem item)
{
    const auto tracked = m_transItemMap.constFind(item.transId);
    if (tracked == m_transItemMap.constEnd() || !isFinalStatus(item.status))
        return;
    const QVariantMap entry = tracked.value();
    // Removed at once, so a second final status for this id cannot give the slot back twice. The
    // entry was copied first, as this invalidates the iterator.
    m_transItemMap.remove(item.transId);
    EKSDK_NAMESPACE::EkFileTrans::getInstance()->remove(item.transId);
    const QString packid = entry.value(key("packid")).toString();
    const QString crmuserid = entry.value(key("crmuserid")).toString();
    const bool finished = item.status == EKSDK_NAMESPACE::StatusFinished;
    OrgCrmMsgEnClosureTableModel *model = attachmentTable();
    if (finished && model) {
        const QString md5 = entry.value(key("enclosuremd5")).toString();
        // The file this client downloaded is the one opened later; the service's node stays.
        if (item.mode == EKSDK_NAMESPACE::ModeDownload)
            model->setLocalFile(crmuserid, packid, md5, QUrl(entry.value(key("enclosurenode")).toString()).toLocalFile());
        else
            model->updateLoadStatus(crmuserid, packid, md5, 0);
    }
    // Must be asked before startNextTransfer(), which takes the next entry off the queue. With
    // files A and B of one record, A's end finds B waiting and sends nothing; B's end finds none
    // waiting and sends the list. Asked afterwards, A's end would already send it while B is still
    // under way.
    if (finished && item.mode == EKSDK_NAMESPACE::ModeUpload && !m_uploadQueue.isWaiting(packid))
        uploadOrgCrmMsgEnClosureData(crmuserid, packid);
    // Runs for failed and cancelled transfers too, or the slot would stay taken and the waiting
    // entries would not start.
    startNextTransfer(
        item.mode == EKSDK_NAMESPACE::ModeUpload ? EKSDK_NAMESPACE::ModeUpload : EKSDK_NAMESPACE::ModeDownload);
    if (finished)
        emit refreshOrgCrmVisitingRecord(packid);
}

void OrgCrmRelatedController::uploadOrgCrmMsgEnClosureData(QString crmuserid, QString packid)
{
    OrgCrmMsgEnClosureTableModel *model = attachmentTable();
    editOrgCrmMsgEnClosure(QVariantMap { { key("packid"), packid }, { key("crmuserid"), crmuserid },
        { key("enclosurelist"),
            model ? model->getUpLoadOrgCrmMsgEnClosureList(crmuserid, packid, 0) : QVariantList() } });
}

void OrgCrmRelatedController::editOrgCrmMsgEnClosure(QVariant variant)
{
    const QVariantMap map = variant.toMap();
    const QString packid = map.value(key("packid")).toString();
    const QJsonObject json { { key("id"), packid },
        { key("data"), QJsonDocument::fromVariant(map.value(key("enclosurelist")).toList()).array() },
        { key("packid"), packid }, { key("crmuserid"), map.value(key("crmuserid")).toString() } };
    // Noted before the request goes out, so that even the quickest answer finds it; the order of
    // sending is what ties a refusal without an id to its record.
    m_unansweredAttachmentLists.append(packid);
    EKSDK_NAMESPACE::EkEnterprise::getInstance()->editOrgCrmMsgEnClosure(
        QVariantMap { { key("crmmsgenclosurejson"), json } });
}

void OrgCrmRelatedController::slot_onRecvOrgCrmMsgEnClosureResult(QVariant variant)
{
    const QJsonObject json = OrgCrmMsgRecordTableModel::jsonObjectOf(variant.toMap().value(key("crmmsgjson")));
    const QString packid = json.value(key("packid")).toString();
    OrgCrmMsgEnClosureTableModel *model = attachmentTable();
    // A refusal names no record: it answers the oldest attachment list still unanswered.
    if (packid.isEmpty()) {
        // refuseRecordPart() wants the bit, not the mask: ~EnclosureMarkDone is 0x100.
        refuseRecordPart(m_unansweredAttachmentLists, ~EnclosureMarkDone);
        return;
    }
    // Takes off one entry only: a record whose list was sent twice still waits for its second
    // answer.
    m_unansweredAttachmentLists.removeOne(packid);
    if (!model)
        return;
    for (const QJsonValue &value : json.value(key("data")).toArray()) {
        const QJsonObject entry = value.toObject();
        // Rows are matched by record and MD5, without the customer, so a customer renamed since
        // the sending does not matter. The id is normalised through toInt(): "0017" is stored as
        // "17", text that is no number as "0".
        model->updateOneRow({ { OrgCrmMsgEnClosureTableModel::EnclosureIdRole,
                                  QString::number(OrgCrmMsgRecordTableModel::jsonText(entry, "enclosureid").toInt()) },
                                { OrgCrmMsgEnClosureTableModel::CreateDateRole,
                                    OrgCrmMsgRecordTableModel::jsonText(entry, "createdate") },
                                { OrgCrmMsgEnClosureTableModel::CreateTypeRole, 0 } },
            { { OrgCrmMsgEnClosureTableModel::LoginEkidRole, DataManager::getInstance()->myselfText() },
                { OrgCrmMsgEnClosureTableModel::OrgIdRole, DataManager::getInstance()->orgId() },
                { OrgCrmMsgEnClosureTableModel::PackIdRole, packid },
                { OrgCrmMsgEnClosureTableModel::EnclosureMd5Role,
                    OrgCrmMsgRecordTableModel::jsonText(entry, "enclosuremd5") } });
    }
    // Reached with an empty list too. A mark of 0x100 becomes 0, which settles the record; 0x110
    // becomes 0x10, so its reminders stay pending.
    updateOrgCrmMsgCreateType(packid, EnclosureMarkDone);
}

QVariantList OrgCrmRelatedController::getOrgCrmMsgEnClosureListFrmLocal(QString packId)
{
    OrgCrmMsgEnClosureTableModel *model = attachmentTable();
    return model ? model->getOrgCrmMsgEnClosureListFrmLocal(packId) : QVariantList();
}

QStringList OrgCrmRelatedController::getOrgCrmEnClosureMd5ListByPackId(QString packId)
{
    OrgCrmMsgEnClosureTableModel *model = attachmentTable();
    return model ? model->getOrgCrmEnClosureMd5ListByPackId(packId) : QStringList();
}

QString OrgCrmRelatedController::getOrgCrmEnClosureLocalFile(QString packId, QString md5)
{
    OrgCrmMsgEnClosureTableModel *model = attachmentTable();
    return model ? model->localFileOf(packId, md5) : QString();
}

bool OrgCrmRelatedController::openOrgCrmEnClosureFile(QString packId, QString md5)
{
    const QString local = getOrgCrmEnClosureLocalFile(packId, md5);
    // An empty path ends here without calling the opener; every result but Failed counts as
    // opened.
    return !local.isEmpty() && DesktopOpener::openFile(local) != DesktopOpener::Failed;
}
