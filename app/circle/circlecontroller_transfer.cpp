// Circle file transfers: uploads, downloads, the transfer lists and queues, the transfer
// reports, and what a lost connection does to them.

#include "circlecontroller.h"

#include "cdatabase.h"
#include "circlemsgbaselistmodel.h"
#include "circlemsgtablemodel.h"
#include "datamanager.h"
#include "ekfiletrans.h"
#include "ekfiletransitem.h"
#include "eklog.h"
#include "ekutils.h"
#include "file.h"
#include "filelistmodel.h"
#include "filemsgtablemodel.h"
#include "mediamsgcontent.h"
#include "mediareceiverule.h"
#include "recordfile.h"
#include "settingscontroller.h"

#include <QDir>
#include <QFileInfo>

using EKSDK_NAMESPACE::EkFileTransItem;
using EKSDK_NAMESPACE::EkUtils;
using R = CircleMsgTableModel;
using F = FileMsgTableModel;
using L = FileListModel;

namespace {

// Category of circle rows in the attachment table. attachmentsOf and reDownFile put it in their
// filters, because the record id alone does not tell a circle record from one of another category.
const int CircleCategory = 1;
// Transfer type stored with uploads. reSendFile sends a record again only when it carries this
// type.
const int ServerTransfer = 2;
// Transfer id of a row with no running transfer: a record in a queue, or a listed offer that
// nobody has taken yet. _sendFile and reDownFile treat other negative ids as a refusal by the
// stack.
const int Waiting = -1;

// filestate values of attachment rows
enum FileState {
    // State a new upload's row gets in _sendFile, before it is known whether the transfer starts,
    // waits or is refused.
    NotTransferred = -1,
    Uploaded = 0,
    Downloaded = 1,
    UploadCancelled = 2,
    DownloadCancelled = 3,
    // This value, NotOnServer and SizeRefused equal the stack's result codes 4, 9 and 31, but
    // _failTransfer maps them by name and does not copy the number.
    TimedOut = 4,
    UploadFailed = 5,
    DownloadFailed = 6,
    NotOnServer = 9,
    // Set by slot_onNetHeartState for file transfers that a lost connection ended.
    Broken = 27,
    SizeRefused = 31, // the file on the server was not of the size the offer named
};

// transfer statuses and results of the stack
enum { Started = 1, Connected = 2, Moving = 3, Finished = 4, Cancelled = 5, Failed = 6, Preparing = 7 };
// ResultRemoved differs from the other results in _failTransfer: it deletes the record and its
// attachment row and does not mark them failed.
enum { ResultTimeOut = 4, ResultNotOnServer = 9, ResultRemoved = 20, ResultCancelled = 25, ResultSizeMismatch = 31 };



FileMsgTableModel *attachmentTable()
{
    // The cast is unchecked, so the name must stay bound to a FileMsgTableModel. A null model
    // stays null, and callers test for that.
    return static_cast<FileMsgTableModel *>(CDatabase::getInstance()->getModel(QStringLiteral("filemsg")));
}

QString localPathOf(const QUrl &url)
{
    return QDir::toNativeSeparators(url.toLocalFile());
}

QString localPathOf(const QString &urlText)
{
    // Lists and attachment rows hold paths as URL text. A bare path without the file scheme would
    // come out empty here.
    return localPathOf(QUrl(urlText));
}

// The circle attachment rows of a record of the account (of one picture kind when imagetype >= 0).
CSqlTableModel::RoleMap attachmentsOf(int recordId, int imagetype = -1)
{
    // A picture record can have separate rows for the full picture (imagetype 0) and the thumbnail
    // (1). With -1 the filter covers the record's rows of both kinds.
    CSqlTableModel::RoleMap where { { F::MsgIdRole, recordId }, { F::CategoryRole, CircleCategory },
        { F::LoginEkidRole, DataManager::getInstance()->myselfText() } };
    if (imagetype >= 0)
        where.insert(F::ImageTypeRole, imagetype);
    return where;
}

void updateAttachments(int recordId, const CSqlTableModel::RoleMap &values, int imagetype = -1)
{
    if (FileMsgTableModel *table = attachmentTable())
        table->updateOneRow(values, attachmentsOf(recordId, imagetype));
}

QVariant roleOf(FileListModel *list, int row, int role)
{
    return list->data(list->index(row, 0), role);
}

int rowOfTransfer(FileListModel *list, int transid)
{
    // Meaningful only for the id of a started transfer: waiting rows share -1, and the search
    // would stop at the first of them.
    for (int row = 0; row < list->rowCount(); ++row) {
        if (roleOf(list, row, L::TransIdRole).toInt() == transid)
            return row;
    }
    return -1;
}

int rowOfRecord(FileListModel *list, int recordId)
{
    // The list may be null, so a caller can pass on a lookup's result without a test of its own;
    // the answer is then the same as for a record that is not listed.
    if (!list)
        return -1;
    for (int row = 0; row < list->rowCount(); ++row) {
        if (roleOf(list, row, L::MsgIdRole).toInt() == recordId)
            return row;
    }
    return -1;
}

} // namespace

// Lists and counts.

void CircleController::delFileModel(QString strCircleId, int msgtype)
{
    // Type 1 means voice clips, 2 pictures, and other values files. Entries of m_mapTransModel
    // point to these same lists, so a circle's transfers have to be ended before its list is
    // deleted.
    QList<FileListModel *> &lists = msgtype == 1 ? m_listVoiceModel : msgtype == 2 ? m_listImageModel : m_listFileModel;
    for (int i = 0; i < lists.size(); ++i) {
        if (lists.at(i)->id() == strCircleId) {
            delete lists.takeAt(i);
            return;
        }
    }
}

FileListModel *CircleController::_existingFileList(const QString &circleid) const
{
    // Looks only among lists that exist and creates none, so callers must be ready for null.
    for (FileListModel *list : m_listFileModel) {
        if (list->id() == circleid)
            return list;
    }
    return nullptr;
}

int CircleController::getFileCount(QString strCircleId)
{
    FileListModel *list = _existingFileList(strCircleId);
    return list ? list->rowCount() : 0;
}

bool CircleController::updateTimeById(int id, QDateTime time)
{
    CircleMsgTableModel *table = _messageTable();
    // Organisation and account are part of the filter, so an id alone cannot change another
    // account's record. False covers both a missing table and an update that did not succeed.
    return table
        && table->updateOneRow({ { R::DatetimeRole, time } },
            { { R::IdRole, id }, { R::OrgIdRole, DataManager::getInstance()->orgId() },
                { R::LoginEkidRole, DataManager::getInstance()->myselfText() } });
}

// Queues.

// Starts a transfer when the circle's queue has a free slot, else queues the record: the
// transfer id, or -1 while it waits.
int CircleController::_admitTransfer(
    QMap<QString, TRANS_QUEUE_INFO> &queue, const QString &circleid, int recordId, const std::function<int()> &start)
{
    // A circle's first transfer creates its entry with all slots free. With three slots the count
    // goes 3, 2, 1, 0 for the first three records; the fourth finds 0, joins the list and gets -1.
    if (!queue.contains(circleid))
        queue.insert(circleid, TRANS_QUEUE_INFO { TransferSlots, {} });
    TRANS_QUEUE_INFO &entry = queue[circleid];
    if (entry.freecount < 1) {
        // A record asked for twice waits once; a second entry would start the same transfer again
        // later.
        if (!entry.msgidlist.contains(recordId))
            entry.msgidlist.append(recordId);
        return Waiting;
    }
    // The slot is taken before start() runs, because a refused start can give it back from inside
    // through startFileTranFromQueue. That call may also erase the queue entry, so the reference
    // must not be used after start().
    --entry.freecount;
    return start();
}

// A slot comes back; the oldest waiting record of the queue starts. The entry goes only when no
// transfer of the queue runs, so that at most three run at any time.
void CircleController::startFileTranFromQueue(QString strCircleId, int trantype, int msgtype)
{
    // Voice clips and pictures share one queue and draw on the same slots; files have their own.
    const bool files = msgtype == 3;
    QMap<QString, TRANS_QUEUE_INFO> &queue = files ? m_mapFileQueue : m_mapMediaQueue;
    auto entry = queue.find(strCircleId);
    if (entry == queue.end())
        return;
    // The cap keeps a slot that is reported free twice, or one returned for a row that held none,
    // from raising the count above TransferSlots.
    entry->freecount = qMin(entry->freecount + 1, TransferSlots);
    while (!entry->msgidlist.isEmpty() && entry->freecount > 0) {
        const int recordId = entry->msgidlist.takeFirst();
        FileListModel *list = nullptr;
        int row = -1;
        // The media queue stores record ids without their type, so both lists are searched,
        // beginning with the type whose transfer just ended.
        const QList<int> kinds = files ? QList<int> { 3 } : QList<int> { msgtype == 1 ? 1 : 2, msgtype == 1 ? 2 : 1 };
        for (int kind : kinds) {
            list = static_cast<FileListModel *>(getFileModel(strCircleId, kind));
            row = rowOfRecord(list, recordId);
            if (row >= 0)
                break;
        }
        // The record left its list while it waited. It has already been taken off the queue, and
        // no slot is spent on it.
        if (row < 0)
            continue;
        --entry->freecount;
        // A refused start fails its row and leaves the slot free.
        if (!_startListed(list, row, trantype, files))
            ++entry->freecount;
    }
    // With one transfer still running the count is 2 and the entry stays. If it were erased then,
    // _admitTransfer would create a new one with three free slots, and four transfers could run.
    if (entry->msgidlist.isEmpty() && entry->freecount >= TransferSlots)
        queue.erase(entry);
}

// Starts a queued record from what its list row holds: path, remote name, GUID, direction and size
// must therefore be in the row before it is queued. False means the stack refused and the row is
// gone.
bool CircleController::_startListed(FileListModel *list, int row, int trantype, bool files)
{
    const QString path = localPathOf(roleOf(list, row, L::FilePathRole).toString());
    const QString remote = roleOf(list, row, L::RemoteNameRole).toString();
    const QString guid = roleOf(list, row, L::ExtraRole).toMap().value(QStringLiteral("guid")).toUuid().toString();
    const bool upload = roleOf(list, row, L::SendRole).toBool();
    MediaMsgContent offered;
    offered.sizeText = roleOf(list, row, L::TotalSizeRole).toString();
    // Only a thumbnail is measured by the thumbnail rule; files, clips and full pictures use the
    // size named in the offer.
    const QString held = !files && roleOf(list, row, L::ImageTypeRole).toInt() == 1
        ? MediaReceiveRule::thumbnailHeldSize(offered)
        : MediaReceiveRule::heldSize(offered);
    // The first argument of downloadFile makes a download resumable, which here holds for files
    // only. Media go through the file server whatever trantype says.
    const int transid = upload ? m_pFileTrans->uploadFile(path, remote, guid, files ? trantype : ServerTransfer)
                               : m_pFileTrans->downloadFile(files, remote, path, guid, files ? trantype : ServerTransfer, held);
    // Stored even when negative, because _failRefused logs the refusal code from the row.
    list->setData(list->index(row, 0), transid, L::TransIdRole);
    if (transid < 0) {
        // No slot is released from here: startFileTranFromQueue still holds an iterator into the
        // queue, and a nested call could erase the entry under it.
        _failRefused(list, row, false);
        return false;
    }
    // Reports are handled only for ids in this map. The kind comes from the list and not from the
    // queue, since a clip's end may have started a picture.
    m_mapTransModel.insert(transid, TRANS_MODEL_INFO { files ? 3 : int(list->kind()), list });
    return true;
}

// The stack refused the transfer (not logged in, path in transfer): the row fails at once and
// its slot comes back (the queue's own start gives it back itself).
void CircleController::_failRefused(FileListModel *list, int row, bool releaseSlot)
{
    // What is needed from the row is read before removeFile takes it away; after that the row
    // number may belong to another record.
    const int recordId = roleOf(list, row, L::MsgIdRole).toInt();
    const bool upload = roleOf(list, row, L::SendRole).toBool();
    EkLog_Warning(QStringLiteral("CircleController"),
        QStringLiteral("transfer of record %1 refused: %2").arg(recordId).arg(roleOf(list, row, L::TransIdRole).toInt()));
    // For a picture only the row of its own kind fails, so a refused thumbnail leaves the full
    // picture's state alone.
    updateAttachments(recordId, { { F::FileStateRole, upload ? UploadFailed : DownloadFailed } },
        list->kind() == 2 ? roleOf(list, row, L::ImageTypeRole).toInt() : -1);
    // State 3 is given to records whose transfer failed, was cancelled or broke off; a finished
    // one gets 1.
    if (CircleMsgTableModel *table = _messageTable())
        table->updateStateById(recordId, 3, false);
    const QString circleid = list->id();
    list->removeFile(list->index(row, 0));
    emit list->sigRemoveFile(recordId);
    _showRecordChange(circleid, recordId);
    // Comes last, since it may start the next waiting record and change the list once more.
    if (releaseSlot)
        startFileTranFromQueue(circleid, ServerTransfer, list->kind());
}

void CircleController::_showRecordChange(const QString &circleid, int recordId)
{
    // The models are refreshed before the signal, so a view that reacts to it reads the new state.
    // The signal takes the message GUID, which is looked up from the record id.
    _updateBothModels(circleid);
    CircleMsgTableModel *table = _messageTable();
    if (table)
        emit _chatModel(circleid)->sigUpdateItem(table->getMsgIdById(recordId));
    _refreshRecentList();
}

// Uploads.

void CircleController::sendFiles(QString strCircleId, QList<QUrl> fileUrls, int msgtype, int second)
{
    // The whole selection is checked before anything is sent, so one folder among the files stops
    // the batch instead of leaving it half sent.
    for (const QUrl &url : fileUrls) {
        if (QFileInfo(localPathOf(url)).isDir()) {
            emit sysWarnDisplay(strCircleId, tr("群组不支持文件夹发送"));
            return;
        }
    }
    if (msgtype == 3 && !fileUrls.isEmpty())
        emit openSendFileView(strCircleId);
    for (const QUrl &url : fileUrls)
        sendFile(strCircleId, url, msgtype, second);
}

void CircleController::sendFile(QString strCircleId, QUrl fileUrl, int msgtype, int second)
{
    _sendFile(strCircleId, fileUrl, msgtype, second);
}

// The new record's id; 0 when the file is being sent already, -1 when no record was written.
int CircleController::_sendFile(const QString &circleid, const QUrl &url, int msgtype, int second)
{
    const QString path = localPathOf(url);
    // One path can be in only one transfer at a time. The test comes before any row is written, so
    // a refused file leaves no record behind.
    if (m_pFileTrans->isContainsFile(path)) {
        const QString warning = QStringLiteral("此文件正在发送，请稍后再试！");
        emit sysWarnDisplay(circleid, warning);
        emit sysWarnMidDisplay(circleid, warning);
        return 0;
    }
    const QFileInfo info(path);
    SettingsController::getInstance()->setValue(
        QStringLiteral("file:///") + info.absolutePath(), QStringLiteral("uploadpath"), QStringLiteral("filetranspath"));
    const QString name = info.fileName();
    const QString size = EkUtils::getFileSize(info.size());
    // Some file systems record no creation time; the last change then stands in for it.
    const QString created = info.birthTime().isValid() ? info.birthTime().toString(QStringLiteral("yyyy-MM-dd"))
                                                       : info.lastModified().toString(QStringLiteral("yyyy-MM-dd"));
    const QString suffix = info.suffix();
    // This GUID ties the steps together: the record is stored under it, the upload carries it, and
    // _finishTransfer sends the message with it, so later status reports find this record.
    const QUuid guid = DataManager::getInstance()->createNewMsgId();
    const int recordId = addSendCircleMsg(QString(), circleid, guid, msgtype, {});
    if (recordId <= 0)
        return -1;
    // Written before the transfer is tried, so that a refusal has an attachment row to mark as
    // failed.
    if (FileMsgTableModel *files = attachmentTable())
        files->addFileMsg(name, size, created, suffix, url.toString(), recordId, CircleCategory,
            msgtype == 1 ? second : 0, ServerTransfer, NotTransferred, 0);
    // Three outcomes follow: an id of 0 or more is a running upload, -1 a record in the queue, and
    // another negative value a refusal, which is handled once the row is listed.
    const int transid = _admitTransfer(msgtype == 3 ? m_mapFileQueue : m_mapMediaQueue, circleid, recordId,
        [&] { return m_pFileTrans->uploadFile(path, QString(), guid.toString(), ServerTransfer); });
    // Number and GUID are fixed now and kept in the row, because the message itself goes out only
    // when the upload has finished, perhaps after a wait in the queue.
    const QVariantMap extra { { QStringLiteral("ekid"), DataManager::getInstance()->myselfText() },
        { QStringLiteral("msgid"), DataManager::getInstance()->createCircleMsgId() }, { QStringLiteral("guid"), guid },
        { QStringLiteral("second"), QString::number(msgtype == 1 ? second : 0) } };
    auto *list = static_cast<FileListModel *>(getFileModel(circleid, msgtype));
    auto *file = new File(transid, recordId, true, url.toString(), name, QString(), created, suffix, size,
        ServerTransfer, extra, QStringLiteral("0B"), transid == Waiting ? L::queuedText() : L::connectingText(),
        QStringLiteral("0.0"), false, QString(), 0, -1);
    // The file is listed even when the upload was refused: _failRefused works from the list row
    // and removes it again.
    list->addFile(file);
    if (transid >= 0)
        m_mapTransModel.insert(transid, TRANS_MODEL_INFO { msgtype, list });
    else if (transid != Waiting)
        _failRefused(list, list->indexByMsgId(recordId));
    return recordId;
}

// Cancelling.

void CircleController::cancelFile(QString strCircleId, int index)
{
    FileListModel *list = _existingFileList(strCircleId);
    if (!list || index < 0 || index >= list->rowCount())
        return;
    const int transid = roleOf(list, index, L::TransIdRole).toInt();
    const int recordId = roleOf(list, index, L::MsgIdRole).toInt();
    const bool upload = roleOf(list, index, L::SendRole).toBool();
    // The path is saved with the state, since the target may have been chosen after the attachment
    // row was written and the list row that holds it is about to go.
    const CSqlTableModel::RoleMap cancelled { { F::FileStateRole, upload ? UploadCancelled : DownloadCancelled },
        { F::FilePathRole, roleOf(list, index, L::FilePathRole) } };
    CircleMsgTableModel *table = _messageTable();
    // A waiting record holds no slot and has no transfer to stop, so it only leaves the queue and
    // the list. The same path serves an offer not yet taken; removeOne then finds nothing.
    if (transid == Waiting) {
        auto entry = m_mapFileQueue.find(strCircleId);
        if (entry != m_mapFileQueue.end())
            entry->msgidlist.removeOne(recordId);
        updateAttachments(recordId, cancelled);
        if (table)
            table->updateStateById(recordId, 3, false);
        updateMsgModel(strCircleId, 0);
        emit _chatModel(strCircleId)->sigUpdateList();
        list->removeFile(list->index(index, 0));
        emit list->sigRemoveFile(recordId);
        return;
    }
    m_pFileTrans->cancel(transid);
    // When the transfer is no longer registered after cancel(), as when its end was handled within
    // that call, its row and slot have been dealt with and must not be closed twice.
    if (!m_mapTransModel.contains(transid))
        return;
    const int kind = m_mapTransModel.value(transid).msgtype;
    if (table)
        table->updateStateById(recordId, 3, false);
    updateAttachments(recordId, cancelled);
    // The item is read while the stack still has it; the cancel report that follows removes it
    // there.
    if (upload)
        _takeServerTime(recordId, m_pFileTrans->getItem(transid));
    _updateBothModels(strCircleId);
    emit _chatModel(strCircleId)->sigUpdateList();
    _refreshRecentList();
    // The row goes but the map entry stays for the coming report. slot_onTransStatusChanged
    // recognises a user's cancel by the missing row; with the row still listed it would record a
    // failure.
    list->removeFile(list->index(index, 0));
    emit list->sigRemoveFile(recordId);
    // The slot comes back here because the report of a cancelled transfer without a row only
    // cleans up and releases none.
    startFileTranFromQueue(strCircleId, ServerTransfer, kind);
}

// The record takes the file server's time, moved on by the time since its answer came.
void CircleController::_takeServerTime(int recordId, const EkFileTransItem &item)
{
    if (item.serverTime.isEmpty())
        return;
    QDateTime time = EkUtils::formatStr2DateTime(item.serverTime);
    const QDateTime now = QDateTime::currentDateTime();
    // Only the difference between two local times is added, so a wrong local clock does no harm.
    // If the server said 10:00:00, its answer came at 09:58:00 local time and it is now 09:58:30,
    // the record gets 10:00:30. Without a valid earlier arrival time the server's time is used as
    // it is.
    if (item.serverTimeDate.isValid() && item.serverTimeDate < now)
        time = time.addSecs(item.serverTimeDate.secsTo(now));
    updateTimeById(recordId, time);
}

void CircleController::cancelFiles(QString strCircleId)
{
    // Runs from the end, because cancelFile removes the row and the indexes below it stay valid.
    for (int index = getFileCount(strCircleId) - 1; index >= 0; --index)
        cancelFile(strCircleId, index);
}

void CircleController::cancelTakenFiles(QString strCircleId)
{
    FileListModel *list = _existingFileList(strCircleId);
    // A missing list starts the loop at -1, so it does not run. The order is from the end, as rows
    // leave the list on the way.
    for (int index = list ? list->rowCount() - 1 : -1; index >= 0; --index) {
        if (!list->isOfferNotTaken(index, false))
            cancelFile(strCircleId, index);
    }
}

// A circle's files all pass through the file server: an offer nobody took yet waits there, and
// ending the session ends nothing of it.
bool CircleController::isTransferingFile() const
{
    return FileListModel::anyTaken(m_listFileModel);
}

void CircleController::cancelAllFiles()
{
    // The loop works on a copy of the pointers, so a change to m_listFileModel while transfers are
    // cancelled does not disturb it.
    const QList<FileListModel *> lists = m_listFileModel;
    for (FileListModel *list : lists) {
        // Offers not taken are dropped before cancelFiles runs, since cancelFile would mark their
        // records as cancelled.
        list->dropOffersNotTaken(false);
        if (list->rowCount() > 0)
            cancelFiles(list->id());
    }
}

// The old rows go only once the new message is written.
int CircleController::reSendFile(int fileID, int msgID, int msgtype)
{
    // Returns 1 when the record is not found, 2 when the file is still listed and 3 when the local
    // file is gone. 0 covers the rest, also when no new message was written, so it does not prove
    // that the file was sent.
    CircleMsgTableModel *table = _messageTable();
    const QVariantMap info = table ? table->getFileInfoById(msgID) : QVariantMap();
    if (info.isEmpty())
        return 1;
    const QString circleid = info.value(QStringLiteral("circleid")).toString();
    auto *list = static_cast<FileListModel *>(getFileModel(circleid, msgtype));
    if (msgtype == 3 && list->findFile(msgID))
        return 2;
    const QUrl url(info.value(QStringLiteral("filepath")).toString());
    if (info.value(QStringLiteral("filetrantype")).toInt() == ServerTransfer) {
        if (!QFileInfo::exists(localPathOf(url)))
            return 3;
        // 0 means the path is already in transfer and -1 that no record was written; both leave
        // the old rows in place, so the message is not lost.
        if (_sendFile(circleid, url, msgtype, info.value(QStringLiteral("second")).toInt()) > 0) {
            table->delCircleMsgById(msgID, true);
            if (FileMsgTableModel *files = attachmentTable())
                files->delFileMsgRecordById(fileID);
        }
    }
    updateMsgModel(circleid, 1);
    return 0;
}

void CircleController::refreshRecvFailedFile(QString strCircleId)
{
    CircleMsgTableModel *table = _messageTable();
    const QVariantList rows = table ? table->getRecvFailedFile(strCircleId) : QVariantList();
    if (rows.isEmpty())
        return;
    // Puts received files whose transfer failed back in the list as offers. They carry the waiting
    // id but join no queue; downloadFile gives them a transfer when the user takes them.
    auto *list = static_cast<FileListModel *>(getFileModel(strCircleId, 3));
    QVariantMap extra { { QStringLiteral("ekid"), strCircleId } };
    for (const QVariant &entry : rows) {
        const QVariantMap row = entry.toMap();
        const int recordId = row.value(QStringLiteral("id")).toInt();
        // Keeps repeated calls from listing a record twice, and leaves a running download's row
        // alone.
        if (list->findFile(recordId))
            continue;
        extra.insert(QStringLiteral("msgid"), row.value(QStringLiteral("msgid")).toInt());
        extra.insert(QStringLiteral("guid"), QUuid(row.value(QStringLiteral("msgid")).toString()));
        // The record's content goes in as the remote name, because a file message carries the
        // server's file name as its text; _finishTransfer sends it that way.
        list->addFile(new File(Waiting, recordId, false, row.value(QStringLiteral("filepath")).toString(),
            row.value(QStringLiteral("localname")).toString(), row.value(QStringLiteral("content")).toString(),
            row.value(QStringLiteral("createdate")).toString(), row.value(QStringLiteral("suffix")).toString(),
            row.value(QStringLiteral("totalsize")).toString(), extra, QStringLiteral("0B"), QStringLiteral("0KB/s"),
            QStringLiteral("0.0"), false, QString(), 0, -1));
    }
}

// Downloads.

void CircleController::downloadFile(QString strCircleId, int index, QUrl fileUrl)
{
    FileListModel *list = _existingFileList(strCircleId);
    if (!list || index < 0 || index >= list->rowCount())
        return;
    // Marks the offer as taken; downloadFiles passes over rows marked like this.
    list->setData(list->index(index, 0), true, L::ClickBtnRole);
    const int recordId = roleOf(list, index, L::MsgIdRole).toInt();
    // The URL may be empty, as it is when downloadFiles gets no folder; the row's file name is
    // handed over so that a target can be formed.
    const QUrl target = MediaReceiveRule::takenTarget(fileUrl, roleOf(list, index, L::LocalNameRole).toString());
    if (m_pFileTrans->isContainsFile(localPathOf(target))) {
        const QString warning = QStringLiteral("接受文件路径正在使用，请重新选择保存路径或稍后再试！");
        emit sysWarnDisplay(strCircleId, warning);
        emit sysWarnMidDisplay(strCircleId, warning);
        return;
    }
    const int transid = _admitTransfer(
        m_mapFileQueue, strCircleId, recordId, [&] { return offlineDownloadFile(true, strCircleId, index, target); });
    // A waiting row must hold the chosen target, because _startListed later reads the path from
    // it. When the download starts at once, offlineDownloadFile writes the path and name itself.
    if (transid == Waiting) {
        list->setData(list->index(index, 0), target.toString(), L::FilePathRole);
        list->setData(list->index(index, 0), QFileInfo(localPathOf(target)).fileName(), L::LocalNameRole);
        list->setData(list->index(index, 0), L::queuedText(), L::SpeedRole);
    }
}

int CircleController::offlineDownloadFile(bool resumable, QString strCircleId, int index, QUrl fileUrl)
{
    FileListModel *list = _existingFileList(strCircleId);
    if (!list || index < 0 || index >= list->rowCount())
        return -1;
    const QUrl target = MediaReceiveRule::takenTarget(fileUrl, roleOf(list, index, L::LocalNameRole).toString());
    const QUuid guid = roleOf(list, index, L::ExtraRole).toMap().value(QStringLiteral("guid")).toUuid();
    const int recordId = roleOf(list, index, L::MsgIdRole).toInt();
    const QString name = QFileInfo(localPathOf(target)).fileName();
    list->setData(list->index(index, 0), target.toString(), L::FilePathRole);
    list->setData(list->index(index, 0), name, L::LocalNameRole);
    // Stored before the download is tried, so the attachment row knows the chosen place even when
    // the stack refuses.
    updateAttachments(recordId, { { F::FilePathRole, target.toString() }, { F::LocalNameRole, name },
                                    { F::OrgIdRole, DataManager::getInstance()->orgId() } });
    MediaMsgContent offered;
    offered.sizeText = roleOf(list, index, L::TotalSizeRole).toString();
    const int transid = m_pFileTrans->downloadFile(resumable, roleOf(list, index, L::RemoteNameRole).toString(),
        localPathOf(target), guid.toString(), ServerTransfer, MediaReceiveRule::heldSize(offered));
    // Set before the test below, as _failRefused reports the code from the row.
    list->setData(list->index(index, 0), transid, L::TransIdRole);
    if (transid < 0) {
        // Removes the row and gives back the slot that _admitTransfer took, so the index must not
        // be used afterwards.
        _failRefused(list, index);
        return transid;
    }
    m_mapTransModel.insert(transid, TRANS_MODEL_INFO { 3, list });
    return transid;
}

void CircleController::downloadFiles(QString strCircleId, QUrl fileUrl)
{
    FileListModel *list = _existingFileList(strCircleId);
    for (int i = 0; list && i < getFileCount(strCircleId); ++i) {
        // Skips files being sent and offers already taken, so a second call does not start running
        // downloads again.
        if (roleOf(list, i, L::SendRole).toBool() || roleOf(list, i, L::ClickBtnRole).toBool())
            continue;
        QUrl target;
        if (!fileUrl.isEmpty()) {
            target = QUrl::fromLocalFile(
                MediaMsgContent::pathInFolder(fileUrl.toLocalFile(), roleOf(list, i, L::LocalNameRole).toString()));
        }
        // With rows A and B and a refusal of A at 0, B moves to 0. The count fell, so i drops to
        // -1 and the loop brings it back to 0; without that step B would be skipped.
        const int before = list->rowCount();
        downloadFile(strCircleId, i, target);
        // A refused download took its row out of the list.
        if (list->rowCount() < before)
            --i;
    }
}

bool CircleController::hasRecvFile(QString strCircleId)
{
    FileListModel *list = _existingFileList(strCircleId);
    for (int i = 0; list && i < list->rowCount(); ++i) {
        // Counts offers not yet taken as well as running and queued downloads.
        if (!roleOf(list, i, L::SendRole).toBool())
            return true;
    }
    return false;
}

void CircleController::downloadImageFile(int msgid)
{
    FileMsgTableModel *files = attachmentTable();
    // Uses the same lookup as the fallback after a failed thumbnail, so both fetch the same
    // picture row. Without a row the id is 0.
    if (files)
        reDownFile(files->getImageFileMsg(msgid, true, CircleCategory).value(QStringLiteral("id")).toInt(), msgid, 2);
}

QVariantMap CircleController::getImageFileInfo(int msgid)
{
    FileMsgTableModel *files = attachmentTable();
    return files ? files->getImageFileMsg(msgid, false, CircleCategory) : QVariantMap();
}

QString CircleController::recordFilePath(int id)
{
    CircleMsgTableModel *table = _messageTable();
    return table ? RecordFile::existing(table->getFileInfoById(id).value(QStringLiteral("filepath")).toString()) : QString();
}

int CircleController::openRecordFile(int id)
{
    return RecordFile::open(recordFilePath(id));
}

// A stored received attachment goes back into its list: a file waits there for "接收", a
// picture or voice clip is fetched again. An existing file is never deleted: the download goes
// to a free name beside it.
void CircleController::reDownFile(int fileID, int msgID, int msgtype)
{
    CircleMsgTableModel *table = _messageTable();
    FileMsgTableModel *files = attachmentTable();
    const QVariantMap info = table ? table->getFileInfoById(msgID) : QVariantMap();
    if (info.isEmpty() || !files)
        return;
    const QString circleid = info.value(QStringLiteral("circleid")).toString();
    auto *list = static_cast<FileListModel *>(getFileModel(circleid, msgtype));
    // A file already listed is waiting or running, and a second row for the record would confuse
    // searches by record id.
    if (msgtype == 3 && list->findFile(msgID))
        return;
    // Attachment and record are both reset before the new download, so that neither still shows
    // the old failure when its first report arrives.
    files->updateOneRow(MediaReceiveRule::attachmentReceivedAgain(),
        { { F::IdRole, fileID }, { F::CategoryRole, CircleCategory },
            { F::LoginEkidRole, DataManager::getInstance()->myselfText() } });
    table->updateOneRow(MediaReceiveRule::recordReceivedAgain<R>(info.value(QStringLiteral("send")).toBool()),
        { { R::IdRole, msgID }, { R::LoginEkidRole, DataManager::getInstance()->myselfText() } });
    QString remote = info.value(QStringLiteral("remotename")).toString();
    QString filepath = info.value(QStringLiteral("filepath")).toString();
    int imagetype = 0;
    if (msgtype == 2) {
        // The given row decides which picture is fetched. A thumbnail lies on the server under the
        // picture's name with _min added, so pic.jpg becomes pic.jpg_min, and it has its own local
        // path, which is taken from its own row.
        const QVariantMap picture = files->getImageFileMsgById(fileID);
        imagetype = picture.value(QStringLiteral("imagetype")).toInt();
        if (imagetype == 1) {
            remote += QStringLiteral("_min");
            filepath = picture.value(QStringLiteral("filepath")).toString();
        }
    }
    // What lies at the stored path stays: a clip or picture comes again beside it.
    const QUrl target = msgtype == 3 ? QUrl(filepath) : MediaReceiveRule::freeUrl(QUrl(filepath));
    // The stored path has to follow the free name, or later lookups would open the old file
    // instead of the new download.
    if (msgtype != 3 && target.toString() != filepath)
        files->updatePath(fileID, target.toString());
    const QVariantMap extra { { QStringLiteral("guid"), QUuid(info.value(QStringLiteral("msgid")).toString()) },
        { QStringLiteral("ekid"), info.value(QStringLiteral("ekid")).toString() },
        { QStringLiteral("second"), QStringLiteral("0") } };
    // A file keeps the waiting id without being queued and starts only through downloadFile, once
    // the user takes it. Media are admitted at once.
    int transid = Waiting;
    if (msgtype == 3) {
        emit openFileTransView(circleid);
    } else {
        MediaMsgContent offered;
        offered.sizeText = info.value(QStringLiteral("totalsize")).toString();
        const QString held
            = imagetype == 1 ? MediaReceiveRule::thumbnailHeldSize(offered) : MediaReceiveRule::heldSize(offered);
        // If the queue is full, start is not called and _startListed later builds the same request
        // from the File below, which is why that holds the final path and the remote name
        // including _min.
        transid = _admitTransfer(m_mapMediaQueue, circleid, msgID, [&] {
            return m_pFileTrans->downloadFile(false, remote, localPathOf(target),
                QUuid(info.value(QStringLiteral("msgid")).toString()).toString(), ServerTransfer, held);
        });
    }
    auto *file = new File(transid, msgID, false, target.toString(), info.value(QStringLiteral("localname")).toString(),
        remote, info.value(QStringLiteral("createdate")).toString(), info.value(QStringLiteral("suffix")).toString(),
        info.value(QStringLiteral("totalsize")).toString(), info.value(QStringLiteral("filetrantype")).toInt(), extra,
        QStringLiteral("0B"), QStringLiteral("0KB/s"), QStringLiteral("0.0"), false, QString(), 0, -1);
    // Set before the row is listed: the kind decides which attachment row later reports update and
    // which size rule a queued start uses.
    file->setImageType(imagetype);
    // Listed before a refusal is handled, since _failRefused needs the row.
    list->addFile(file);
    if (transid >= 0)
        m_mapTransModel.insert(transid, TRANS_MODEL_INFO { msgtype, list });
    else if (transid != Waiting)
        _failRefused(list, rowOfRecord(list, msgID));
}

// Transfer reports.

void CircleController::slot_onTransStatusChanged(EkFileTransItem item)
{
    int status = item.status;
    // An id missing from the map belongs to a transfer that was not registered here or has already
    // been closed, so late or repeated reports end at this line.
    if (status == 0 || status >= 8 || !m_mapTransModel.contains(item.transId))
        return;
    // A copy, so it stays valid when the map entry is removed further down while the kind is still
    // needed for the queue.
    const TRANS_MODEL_INFO info = m_mapTransModel.value(item.transId);
    FileListModel *list = info.model;
    const QString circleid = list->id();
    // Searched afresh for each report, because rows move up when other transfers end.
    const int row = rowOfTransfer(list, item.transId);
    switch (status) {
    case Started:
    case Connected:
    case Preparing:
        if (info.msgtype == 3 && row >= 0) {
            // An upload is listed with an empty remote name; the name becomes known with this
            // report.
            if (status == Started)
                list->setData(list->index(row, 0), item.remoteName, L::RemoteNameRole);
            list->setData(list->index(row, 0), status == Preparing ? QStringLiteral("文件加密中...") : L::connectingText(),
                L::SpeedRole);
        }
        return;
    case Moving:
        if (row >= 0)
            _showProgress(info, row, item);
        return;
    case Cancelled:
        // The cancel was handled in cancelFile, including the slot, so only the bookkeeping is
        // removed.
        if (row < 0) {
            m_pFileTrans->remove(item.transId);
            m_mapTransModel.remove(item.transId);
            return;
        }
        // A cancel of the user's took its row off the list before it was reported; a transfer
        // still listed was ended by the file server or the peer: it failed, as a refusal does.
        status = Failed;
        // Changes only this method's own copy of the item. The new result steers _failTransfer
        // away from its branch for cancelled transfers.
        item.result = item.mode == 2 ? EKSDK_NAMESPACE::ResultDownloadRefused : EKSDK_NAMESPACE::ResultUploadRefused;
        Q_FALLTHROUGH();
    case Finished:
    case Failed: {
        // Record and picture kind are read now, because _finishTransfer and _failTransfer take the
        // row off the list and the fallback below still needs them.
        const int recordId = row >= 0 ? roleOf(list, row, L::MsgIdRole).toInt() : 0;
        const int imagetype = row >= 0 ? roleOf(list, row, L::ImageTypeRole).toInt() : 0;
        // A transfer whose row is gone skips the record work but still gives its slot back below.
        const bool fallback = row >= 0 && (status == Finished ? _finishTransfer(info, row, item) : _failTransfer(info, row, item));
        m_pFileTrans->remove(item.transId);
        m_mapTransModel.remove(item.transId);
        // Runs after the transfer is unregistered, so a record started from the queue does not
        // meet remains of the old one.
        startFileTranFromQueue(circleid, ServerTransfer, info.msgtype);
        // The full picture is asked for only after the slot is free, so it can use it or take its
        // turn in the queue. The test for kind 1 also ends the chain: a failed full picture is not
        // fetched again from here.
        if (status == Failed && fallback && imagetype == 1 && recordId != 0) {
            if (FileMsgTableModel *files = attachmentTable())
                reDownFile(files->getImageFileMsg(recordId, true, CircleCategory).value(QStringLiteral("id")).toInt(),
                    recordId, 2);
        }
        return;
    }
    default:
        return;
    }
}

void CircleController::_showProgress(const TRANS_MODEL_INFO &info, int row, const EkFileTransItem &item)
{
    FileListModel *list = info.model;
    const QModelIndex index = list->index(row, 0);
    // Before the size is known the total is 0 and the fraction stays 0, which avoids a division by
    // zero. With 512 of 1024 bytes done it is 0.5, so the list shows "0.500" and the picture
    // signal carries 50.
    const double fraction = item.totalBytes > 0 ? double(item.doneBytes) / double(item.totalBytes) : 0.0;
    list->setData(index, EkUtils::getFileTranSpeed(item.speed), L::SpeedRole);
    list->setData(index, EkUtils::getFileSize(item.doneBytes), L::DoneSizeRole);
    list->setData(index, QString::number(fraction, 'f', 3), L::ProgressRole);
    const int recordId = roleOf(list, row, L::MsgIdRole).toInt();
    if (info.msgtype == 2)
        emit downloadImageProcess(recordId, fraction * 100);
    if (CircleMsgTableModel *table = _messageTable())
        emit _chatModel(list->id())->sigUpdateItem(table->getMsgIdById(recordId));
}

// The attachment rows and the record of an ended transfer; the row leaves its list.
void CircleController::_endRecord(const TRANS_MODEL_INFO &info, int row, const EkFileTransItem &item)
{
    FileListModel *list = info.model;
    const QString circleid = list->id();
    const int recordId = roleOf(list, row, L::MsgIdRole).toInt();
    // A sent file takes the file server's time; a received one keeps the time it was sent at.
    if (info.msgtype == 3 && item.mode == EKSDK_NAMESPACE::ModeUpload && !item.serverTime.isEmpty())
        updateTimeById(recordId, EkUtils::formatStr2DateTime(item.serverTime));
    // Table changes are complete by now, as both callers write states before they call; a refresh
    // any earlier would show the old state.
    _updateBothModels(circleid);
    if (CircleMsgTableModel *table = _messageTable())
        emit _chatModel(circleid)->sigUpdateItem(table->getMsgIdById(recordId));
    _refreshRecentList();
    // Removed last, and the record id in the signal comes from the copy above, since the row can
    // no longer be asked.
    list->removeFile(list->index(row, 0));
    emit list->sigRemoveFile(recordId);
}

bool CircleController::_finishTransfer(const TRANS_MODEL_INFO &info, int row, const EkFileTransItem &item)
{
    FileListModel *list = info.model;
    const int recordId = roleOf(list, row, L::MsgIdRole).toInt();
    const int imagetype = roleOf(list, row, L::ImageTypeRole).toInt();
    CSqlTableModel::RoleMap values { { F::FilePathRole, roleOf(list, row, L::FilePathRole) } };
    // Pictures also store their progress, so that a later view without a list row can tell that
    // the transfer is complete.
    if (info.msgtype == 2)
        values.insert(F::ProgressRole, 100);
    CircleMsgTableModel *table = _messageTable();
    if (item.mode == 2) {
        values.insert(F::FileStateRole, Downloaded);
        // A finished thumbnail must not mark the full picture as downloaded, so for pictures only
        // the row of that kind changes.
        updateAttachments(recordId, values, info.msgtype == 2 ? imagetype : -1);
        if (table)
            table->updateStateById(recordId, 1, false);
        // Reported for the full picture only; 0 stands for success here and 1 for failure in
        // _failTransfer.
        if (info.msgtype == 2 && imagetype == 0)
            emit downloadImageFileOver(recordId, 0);
    } else {
        const QVariantMap extra = roleOf(list, row, L::ExtraRole).toMap();
        // The order is fixed: name, size, date, suffix, then the duration for a voice clip, and
        // the remote name last. A clip thus sends six entries, the other types five.
        QStringList sent { roleOf(list, row, L::LocalNameRole).toString(), roleOf(list, row, L::TotalSizeRole).toString(),
            roleOf(list, row, L::CreateDateRole).toString(), roleOf(list, row, L::SuffixRole).toString() };
        if (info.msgtype == 1)
            sent << extra.value(QStringLiteral("second")).toString();
        sent << item.remoteName;
        // Only now is the file on the server, so only now may the message go out. It uses the
        // number and GUID from _sendFile, and a status that arrives within the call updates the
        // record written there.
        sendCircleMsg(list->id(), item.remoteName, info.msgtype, sent, extra.value(QStringLiteral("msgid")).toInt(),
            extra.value(QStringLiteral("guid")).toUuid());
        values.insert(F::FileStateRole, Uploaded);
        updateAttachments(recordId, values);
        // A message that could not go out (not logged in) keeps its state.
        if (table && table->dataById(recordId, R::MsgStateRole).toInt() != 6)
            table->updateStateById(recordId, 1, false);
    }
    _endRecord(info, row, item);
    return false;
}

// Whether a failed thumbnail should be replaced by its full picture.
bool CircleController::_failTransfer(const TRANS_MODEL_INFO &info, int row, const EkFileTransItem &item)
{
    FileListModel *list = info.model;
    const int recordId = roleOf(list, row, L::MsgIdRole).toInt();
    const int imagetype = roleOf(list, row, L::ImageTypeRole).toInt();
    const bool download = item.mode == 2;
    const int result = item.result;
    bool fallback = false;
    int filestate = 0;
    bool written = true;
    // These two results count for uploads and downloads alike. The fallback flag has an effect
    // only for a thumbnail, as the caller checks the kind.
    if (result == ResultTimeOut || result == ResultNotOnServer) {
        filestate = result == ResultTimeOut ? TimedOut : NotOnServer;
        fallback = true;
    } else if (item.mode != 1 && item.mode != 2) {
        // With an unknown direction no file state fits, so the stored one is kept and only the
        // path is written.
        written = false;
    } else if (result == ResultCancelled) {
        // A cancelled transfer is not replaced by the full picture, so fallback stays false.
        filestate = download ? DownloadCancelled : UploadCancelled;
    } else if (result == ResultSizeMismatch) {
        filestate = SizeRefused; // told, never fetched again
    } else {
        // An upload has no larger picture to turn to, so only a download asks for the fallback.
        filestate = download ? DownloadFailed : UploadFailed;
        fallback = download;
    }
    CSqlTableModel::RoleMap values { { F::FilePathRole, roleOf(list, row, L::FilePathRole) } };
    if (written)
        values.insert(F::FileStateRole, filestate);
    CircleMsgTableModel *table = _messageTable();
    // The record is deleted, not marked as failed, and with it the attachment row of this kind.
    // _endRecord below still takes the row off the list.
    if (result == ResultRemoved) {
        if (table)
            table->delCircleMsgById(recordId, true);
        if (FileMsgTableModel *files = attachmentTable())
            files->deleteOneRow(attachmentsOf(recordId, imagetype));
    } else {
        if (table)
            table->updateStateById(recordId, 3, false);
        updateAttachments(recordId, values, imagetype);
    }
    if (info.msgtype == 2 && imagetype == 0 && download)
        emit downloadImageFileOver(recordId, 1);
    // Has to come after the reads above, since it removes the row.
    _endRecord(info, row, item);
    return fallback;
}

// Connection loss: every circle's file transfers are dropped, sending texts time out.

void CircleController::slot_onNetHeartState(int state)
{
    // Only state 1 counts as a lost connection; other states leave the transfers alone.
    if (state != 1)
        return;
    // A copy again, because the calls inside the loop reach code that works on the same lists.
    const QList<FileListModel *> lists = m_listFileModel;
    for (FileListModel *list : lists) {
        const QString circleid = list->id();
        for (int row = list->rowCount() - 1; row >= 0; --row) {
            // Releasing a slot below can start a waiting record, and if that is refused its row
            // goes too. The list may then have shrunk by more than one, leaving this index past
            // the end.
            if (row >= list->rowCount())
                continue;
            // Both ids are read before the row is removed, as the later steps still use them.
            const int recordId = roleOf(list, row, L::MsgIdRole).toInt();
            const int transid = roleOf(list, row, L::TransIdRole).toInt();
            if (CircleMsgTableModel *table = _messageTable())
                table->updateStateById(recordId, 3, false);
            updateAttachments(recordId, { { F::FileStateRole, Broken } });
            list->removeFile(list->index(row, 0));
            emit list->sigRemoveFile(recordId);
            m_pFileTrans->remove(transid);
            m_mapTransModel.remove(transid);
            if (CircleMsgTableModel *table = _messageTable())
                emit _chatModel(circleid)->sigUpdateItem(table->getMsgIdById(recordId));
            // May start a record that was waiting. Its row is still in the list, so the loop
            // reaches it as well and drops it in turn.
            startFileTranFromQueue(circleid, ServerTransfer, 3);
        }
        // Clears the waiting records and the slot count together, so the circle's next transfer
        // begins with a new entry and all slots free.
        m_mapFileQueue.remove(circleid);
        _updateBothModels(circleid);
        _refreshRecentList();
    }
    setMessageTimeoutStatus();
}

void CircleController::setMessageTimeoutStatus()
{
    CircleMsgTableModel *table = _messageTable();
    if (!table)
        return;
    // Only chats with a loaded model are covered, and in them the rows still in state 0, which
    // means sending. They get state 7.
    for (auto chat = m_hashMsgModel.cbegin(); chat != m_hashMsgModel.cend(); ++chat) {
        CircleMsgBaseListModel *model = chat.value();
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row, 0);
            if (index.data(CircleMsgBaseListModel::MsgStateRole).toInt() != 0)
                continue;
            // Read before updateMsgModel, because a refresh can make the index stale. The row
            // count is asked anew on each turn for the same reason.
            const QString guid = index.data(CircleMsgBaseListModel::MsgIdRole).toString();
            table->updateStateById(index.data(CircleMsgBaseListModel::IdRole).toInt(), 7, false);
            updateMsgModel(chat.key(), 0);
            emit model->sigUpdateItem(guid);
        }
    }
}
