// Transfer queues and the reports of running transfers: progress, end, failure, the switch of a
// direct transfer to the file server, the peer's devices that choose how files go, and what a lost
// connection or a peer gone off line ends.
#include "chatcontroller.h"

#include "chatmsgtype.h"
#include "chatrecordrules.h"
#include "datamanager.h"
#include "ekfiletrans.h"
#include "ekutils.h"
#include "filelistmodel.h"
#include "filemsgtablemodel.h"
#include "mediamsgcontent.h"
#include "mediareceiverule.h"
#include "messagelistcontroller.h"
#include "messagestore.h"
#include "msgrecordlistmodel.h"
#include "msgrecordtablemodel.h"
#include "utils.h"

#include <QDateTime>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

using EKSDK_NAMESPACE::EkFileTransItem;
using EKSDK_NAMESPACE::EkMessageArgs;
using EKSDK_NAMESPACE::EkUtils;
using F = FileMsgTableModel;
using L = FileListModel;

namespace {

// Besides this value a row can hold 0 for a direct transfer, or -1 while the way a file goes is
// still undecided; startFileTransByType settles the latter.
const int ServerTransfer = 2;

QString localPath(const QVariant &url)
{
    return QDir::toNativeSeparators(QUrl(url.toString()).toLocalFile());
}

// The size a received row's download is held to: its offer's; a picture's row names the whole
// picture's, while its thumbnail may come first.
QString offeredSizeOf(const FileListModel *list, const QModelIndex &index)
{
    // A temporary content carrying just the row's size text, so that a queued download is held to
    // the same size rules as one started on arrival.
    MediaMsgContent offered;
    offered.sizeText = index.data(L::TotalSizeRole).toString();
    return list->kind() == ChatMsgType::Picture && index.data(L::ImageTypeRole).toInt() == 1
        ? MediaReceiveRule::thumbnailHeldSize(offered)
        : MediaReceiveRule::heldSize(offered);
}

QString uuidOf(const QModelIndex &index)
{
    return index.data(L::ExtraRole).toMap().value(QStringLiteral("msgid")).toUuid().toString();
}

// The attachment rows of a one-to-one record of the logged-in account.
QMap<int, QVariant> attachmentOf(int recordId)
{
    // A received picture has two such rows under one record id, thumbnail and full. A caller that
    // means one of them has to add the image type to this filter.
    return { { F::MsgIdRole, recordId }, { F::CategoryRole, 0 }, { F::LoginEkidRole, MessageStore::ownEkid() } };
}

// The file state of a failed transfer by its result (none: the record is dropped) and whether a
// lost thumbnail is worth fetching the full picture for.
struct FailedState
{
    // Stays -1 when the record is dropped and is not written in that case.
    int filestate = -1;
    bool keepRecord = true;
    // Acted on for thumbnail rows alone; see the end of _onFileTransFailed.
    bool retry = false;
};

// Maps a transfer result to what is stored. Result 25 becomes 3 for a download and 2 for an
// upload; 7 is stored as it is, without a retry.
FailedState failedState(int result, bool download)
{
    FailedState state;
    switch (result) {
    case 4:
    case 9:
        state.filestate = result;
        state.retry = true;
        break;
    case 7:
    case 8:
    case 27:
    case 28:
    case 29:
        state.filestate = result;
        break;
    // The one result that removes the record instead of marking it failed.
    case 20:
        state.keepRecord = false;
        break;
    case 25:
        state.filestate = download ? 3 : 2;
        break;
    case 31: // not the file offered: told, never fetched again
        state.filestate = result;
        break;
    // Results not listed above share the states that _refused writes: 6 for a download, 5 for an
    // upload. Just the download allows a retry.
    default:
        state.filestate = download ? 6 : 5;
        state.retry = download;
    }
    return state;
}

} // namespace

// ---- queues ----

QMap<QString, TransQueue> &ChatController::_queues(int transferType, int kind)
{
    // Each type but the server's lands here, whatever the kind of file. Callers tell the online
    // queue by its address, so a reference to the member itself must be returned.
    if (transferType != ServerTransfer)
        return m_onlineQueue;
    return kind == ChatMsgType::File ? m_offlineFileQueue : m_offlineImageQueue;
}

const QMap<QString, TransQueue> &ChatController::transferQueues(int transferType, int kind) const
{
    // The cast lets one rule serve both versions; _queues changes nothing, and the result is const
    // again for the caller.
    return const_cast<ChatController *>(this)->_queues(transferType, kind);
}

// Takes a slot for recordId and returns true, or puts it on the waiting list and returns false.
// With two slots the first and second record start, and the third waits until
// startFileTranFromQueue gives it a turn. Whoever gets true must see that the slot is given back.
bool ChatController::_admit(QMap<QString, TransQueue> &queues, const QString &peer, int recordId)
{
    auto entry = queues.find(peer);
    if (entry == queues.end()) {
        // The entry is made even with nothing waiting, because it holds the count of slots in use.
        TransQueue first;
        --first.freeSlots;
        queues.insert(peer, first);
        return true;
    }
    if (entry->freeSlots < 1) {
        // A record asked for twice while waiting keeps its first place and gets one turn.
        if (!entry->waitingIds.contains(recordId))
            entry->waitingIds.append(recordId);
        return false;
    }
    --entry->freeSlots;
    return true;
}

// Finds the row of a waiting record. If none is found the index is invalid and *list is left
// untouched, so callers check the index first.
QModelIndex ChatController::_waitingRow(const QString &peer, int kind, int recordId, FileListModel **list)
{
    QList<int> kinds { kind };
    // Pictures and voice clips share their queue: a waiting one may be of the other kind.
    if (kind == ChatMsgType::Picture || kind == ChatMsgType::Voice)
        kinds << (kind == ChatMsgType::Picture ? ChatMsgType::Voice : ChatMsgType::Picture);
    for (int candidate : kinds) {
        FileListModel *model = fileModel(peer, candidate);
        const int row = model ? model->indexByMsgId(recordId) : -1;
        if (row >= 0) {
            *list = model;
            return model->index(row, 0);
        }
    }
    return QModelIndex();
}

// Gives a slot back unless told to keep it, then starts waiting records in the order they came.
// With no free slot and 7 and 8 waiting, one finished transfer frees a slot, 7 takes it and 8 goes
// on waiting. keepSlot has an effect for the online queue alone.
void ChatController::startFileTranFromQueue(QString peer, int transferType, int kind, bool keepSlot)
{
    QMap<QString, TransQueue> &queues = _queues(transferType, kind);
    if (!queues.contains(peer))
        return;
    const bool online = &queues == &m_onlineQueue;
    TransQueue &entry = queues[peer];
    // The cap keeps a slot reported free twice from raising the number of transfers that may run
    // at once.
    if (!online || !keepSlot)
        entry.freeSlots = qMin(int(TransQueue::Slots), entry.freeSlots + 1);
    // Starts are collected first and made after the last use of entry. A start that is refused
    // calls this method again for the same peer, which can change or remove the entry that the
    // reference points to.
    QList<QPair<FileListModel *, int>> starts;
    // A waiting record whose row is gone gives its turn to the next one.
    while (entry.freeSlots > 0 && !entry.waitingIds.isEmpty()) {
        const int recordId = entry.waitingIds.takeFirst();
        FileListModel *list = nullptr;
        const QModelIndex index = _waitingRow(peer, kind, recordId, &list);
        // The user's own direct sendings leave the waiting list here without a slot; they take one
        // when they report StatusConnecting.
        if (!index.isValid() || (online && index.data(L::SendRole).toBool()))
            continue;
        --entry.freeSlots;
        starts.append({ list, recordId });
    }
    // The entry stays while a transfer of it runs, so that no third one starts beside two.
    if (entry.idle())
        queues.remove(peer);
    for (const auto &start : qAsConst(starts))
        _startWaiting(online, start.first, start.second);
}

// Starts a record for which the caller has already taken a slot. The row is looked up again by its
// id, since an earlier start of the same batch may have moved or removed rows.
void ChatController::_startWaiting(bool online, FileListModel *list, int recordId)
{
    const int row = list->indexByMsgId(recordId);
    if (row < 0)
        return;
    const QModelIndex index = list->index(row, 0);
    const QString path = localPath(index.data(L::FilePathRole));
    // A direct transfer got its id when it was offered, so it is started under that id and is
    // already in m_transferMap.
    if (online) {
        m_pFileTrans->startOnline(index.data(L::TransIdRole).toInt(), path, false);
        return;
    }
    const QString remote = index.data(L::RemoteNameRole).toString();
    const int id = index.data(L::SendRole).toBool()
        ? m_pFileTrans->uploadFile(path, remote, uuidOf(index), ServerTransfer)
        : m_pFileTrans->downloadFile(true, remote, path, uuidOf(index), ServerTransfer, offeredSizeOf(list, index));
    // The slot goes back and the next waiting record is tried, so a run of refusals works through
    // the queue instead of blocking it.
    if (id < 0) {
        _refused(list, index, true);
        return;
    }
    // Reports find their row through this id, and their list through _own.
    list->setData(index, id, L::TransIdRole);
    list->setData(index, L::connectingText(), L::SpeedRole);
    _own(id, list->kind(), list);
}

// The peer is stored beside the list, so that the slot can be given back even when the row or its
// list is gone.
void ChatController::_own(int transId, int kind, FileListModel *list)
{
    m_transferMap.insert(transId, TransOwner { kind, list, list->id() });
}

// The record id is read before the removal, as the index is of no use for the signal afterwards.
void ChatController::_removeRow(FileListModel *list, const QModelIndex &index)
{
    const int recordId = index.data(L::MsgIdRole).toInt();
    list->removeFile(index);
    emit list->sigRemoveFile(recordId);
}

// Settles a transfer that could not begin: record and file are marked failed, the row goes and the
// views are redrawn. queued says whether a slot was taken for it; true without one would free the
// slot of a transfer that still runs.
void ChatController::_refused(FileListModel *list, const QModelIndex &index, bool queued)
{
    // All that is needed from the row is copied now, because _removeRow comes before the last
    // uses.
    const int recordId = index.data(L::MsgIdRole).toInt();
    const bool send = index.data(L::SendRole).toBool();
    const int transferType = index.data(L::FileTranTypeRole).toInt();
    const QString peer = list->id();
    const int kind = list->kind();
    if (m_pRecords)
        m_pRecords->updateStateById(recordId, 3, false);
    if (m_pFiles)
        m_pFiles->updateOneRow({ { F::FileStateRole, send ? 5 : 6 } }, attachmentOf(recordId));
    _removeRow(list, index);
    updateModel(peer, 0);
    MessageListController::getInstance()->refreshModel();
    if (queued)
        startFileTranFromQueue(peer, transferType, kind, false);
}

// A sent file takes the file server's time, a received one keeps the time it was sent at; the
// open chat reaches back to it, however much earlier than the texts it loaded the server's clock
// puts it. The server gives its time to the second: where the local clock agrees with it, the
// local time its answer came at says it to the millisecond, so that a file sent within the second
// of the texts before it stays after them.
void ChatController::_setRecordTime(const QString &peer, int recordId, const EkFileTransItem &item)
{
    if (item.mode != EKSDK_NAMESPACE::ModeUpload || item.serverTime.isEmpty())
        return;
    QDateTime time = Utils::getInstance()->formatStr2DateTime(item.serverTime);
    const QDateTime answered = item.serverTimeDate.isValid() ? item.serverTimeDate : QDateTime::currentDateTime();
    // A server time of 10:00:05 and an answer at 10:00:05.640 differ by 640 ms, so the answer's
    // time is kept. An answer at 10:00:09 differs by 4000 ms, and the server's time stands.
    if (time.isValid() && qAbs(time.msecsTo(answered)) < 2000)
        time = answered;
    // If the record's time was not changed, the open chat has nothing to reach back to.
    if (!updateTimeById(recordId, time))
        return;
    if (MsgRecordListModel *model = m_chatModelHash.value(peer))
        model->reachBackTo(time);
}

// ---- reports ----

QModelIndex ChatController::_rowOfTransfer(int transId, TransOwner *owner)
{
    *owner = m_transferMap.value(transId);
    // The owner is filled in whether or not a row is found, so callers can still free the slot
    // through its peer and kind. An unknown id gives an empty owner and an invalid index.
    return owner->model ? owner->model->modelIndexById(transId) : QModelIndex();
}

// Takes each report of a running transfer and passes progress, end, failure and switch to their
// own methods. The item is a copy, because the cancelled case changes its result before handing it
// on.
void ChatController::slot_onTransStatusChanged(EkFileTransItem item)
{
    // Transfers already settled have left the map, so their late reports end here.
    if (!m_transferMap.contains(item.transId))
        return;
    TransOwner owner;
    const QModelIndex index = _rowOfTransfer(item.transId, &owner);
    FileListModel *list = owner.model;
    // Status texts and the online queue concern file rows; pictures and voice clips pass through
    // those cases unchanged.
    const bool fileRow = index.isValid() && owner.kind == ChatMsgType::File;
    const bool upload = item.mode == EKSDK_NAMESPACE::ModeUpload;
    switch (item.status) {
    case EKSDK_NAMESPACE::StatusLoggingIn:
        if (fileRow && upload) {
            list->setData(index, item.remoteName, L::RemoteNameRole);
            list->setData(index, L::connectingText(), L::SpeedRole);
        }
        break;
    case EKSDK_NAMESPACE::StatusConnecting:
        if (fileRow)
            list->setData(index, L::connectingText(), L::SpeedRole);
        // An online upload takes its slot once it connects.
        if (fileRow && item.transType != ServerTransfer && upload) {
            // A peer without an entry gets one with a slot already taken. Otherwise the count goes
            // down but not below zero, even if more uploads connect than there are slots.
            if (!m_onlineQueue.contains(owner.peer))
                m_onlineQueue.insert(owner.peer, TransQueue { TransQueue::Slots - 1, {} });
            else if (m_onlineQueue[owner.peer].freeSlots > 0)
                --m_onlineQueue[owner.peer].freeSlots;
        }
        break;
    case EKSDK_NAMESPACE::StatusTransferring:
        _onFileTransfering(item);
        break;
    case EKSDK_NAMESPACE::StatusFinished:
        _onFileTransSuccess(item);
        break;
    case EKSDK_NAMESPACE::StatusCancelled:
        // A cancel of the user's took its row off the list before it was reported; a file-server
        // transfer still listed was ended by the server: it failed, as a refusal does.
        if (index.isValid() && item.transType == ServerTransfer) {
            // The result is set here so that failedState has a refusal to judge instead of
            // whatever the cancel carried.
            item.result = upload ? EKSDK_NAMESPACE::ResultUploadRefused : EKSDK_NAMESPACE::ResultDownloadRefused;
            _onFileTransFailed(item);
            break;
        }
        m_pFileTrans->remove(item.transId);
        m_transferMap.remove(item.transId);
        break;
    case EKSDK_NAMESPACE::StatusFailed:
        _onFileTransFailed(item);
        break;
    case EKSDK_NAMESPACE::StatusPreparing:
        if (fileRow)
            list->setData(index, QStringLiteral("文件加密中..."), L::SpeedRole);
        break;
    case EKSDK_NAMESPACE::StatusSwitched:
        _onFileTransToOffline(item);
        break;
    case EKSDK_NAMESPACE::StatusOnlineLoggedIn:
        // A direct file is offered to the peer once its sender waits at the file server.
        if (fileRow && upload) {
            list->setData(index, QStringLiteral("等待对方接收中..."), L::SpeedRole);
            // The offer is rebuilt from the row and sent under the row's own uuid. sendMsg stores
            // no record for this type, so the one the file already has stays the only one.
            MediaMsgContent offer;
            offer.fileName = index.data(L::LocalNameRole).toString();
            offer.sizeText = index.data(L::TotalSizeRole).toString();
            offer.createDate = index.data(L::CreateDateRole).toString();
            offer.suffix = index.data(L::SuffixRole).toString();
            offer.transferType = item.transType;
            sendMsg(owner.peer, item.remoteName, ChatMsgType::File, offer.extraList(), QUuid(uuidOf(index)), QString(), 0);
        }
        break;
    case EKSDK_NAMESPACE::StatusWaiting:
        if (fileRow) {
            list->setData(index, L::queuedText(), L::SpeedRole);
            const int recordId = index.data(L::MsgIdRole).toInt();
            // Noted as waiting just when the peer has an online entry, and once at most.
            if (m_onlineQueue.contains(owner.peer) && !m_onlineQueue[owner.peer].waitingIds.contains(recordId))
                m_onlineQueue[owner.peer].waitingIds.append(recordId);
        }
        break;
    default:
        break;
    }
}

void ChatController::_onFileTransfering(const EkFileTransItem &item)
{
    TransOwner owner;
    const QModelIndex index = _rowOfTransfer(item.transId, &owner);
    if (!index.isValid())
        return;
    FileListModel *list = owner.model;
    const int recordId = index.data(L::MsgIdRole).toInt();
    list->setData(index,
        QStringLiteral("%1 %2").arg(item.directLink ? QStringLiteral("★") : QStringLiteral("☆"),
            EkUtils::getFileTranSpeed(item.speed)),
        L::SpeedRole);
    list->setData(index, EkUtils::getFileSize(item.doneBytes), L::DoneSizeRole);
    // An empty file is whole from the start.
    const double progress = item.totalBytes > 0 ? double(item.doneBytes) / double(item.totalBytes) : 1.0;
    list->setData(index, QString::number(progress, 'f', 3), L::ProgressRole);
    if (owner.kind == ChatMsgType::Picture)
        emit downloadImageProcess(recordId, index.data(L::ProgressRole).toDouble() * 100);
    if (m_pRecords)
        emit _chatModel(owner.peer)->sigUpdateItem(m_pRecords->getMsgIdById(recordId));
}

// Settles a finished transfer in a fixed order: tell the peer where needed, store the states,
// remove the row, let the transfer go, start the next one, redraw the chat. The row feeds the
// first steps, so it must not go earlier.
void ChatController::_onFileTransSuccess(const EkFileTransItem &item)
{
    TransOwner owner;
    const QModelIndex index = _rowOfTransfer(item.transId, &owner);
    if (!index.isValid() || !m_pRecords || !m_pFiles) {
        // The row went with its list: the transfer and its slot are let go all the same.
        m_pFileTrans->remove(item.transId);
        m_transferMap.remove(item.transId);
        startFileTranFromQueue(owner.peer, item.transType, owner.kind, false);
        return;
    }
    FileListModel *list = owner.model;
    const QString peer = owner.peer;
    const int recordId = index.data(L::MsgIdRole).toInt();
    const int imagetype = index.data(L::ImageTypeRole).toInt();
    const bool download = item.mode == EKSDK_NAMESPACE::ModeDownload;
    // A folder without the entries its sender left out: the chat keeps what came, and says so.
    const QString leftOut = item.leftOut > 0 && owner.kind == ChatMsgType::File
        ? L::changedEntriesText(index.data(L::LocalNameRole).toString(), item.leftOut, !download)
        : QString();
    if (!leftOut.isEmpty())
        emit sysWarnDisplay(peer, leftOut);
    m_pFileTrans->removeFileFromList(item.transId);
    // Values and filter are gathered through the branches below and written in one update.
    QMap<int, QVariant> values;
    QMap<int, QVariant> filter = attachmentOf(recordId);
    // The size shown becomes that of what was really transferred, as the announced one counted the
    // entries left out.
    if (!leftOut.isEmpty())
        values.insert(F::TotalSizeRole, EkUtils::getFileSize(item.totalBytes));
    if (owner.kind == ChatMsgType::Picture)
        values.insert(F::ProgressRole, 100);
    QString redraw;
    if (download) {
        if (owner.kind == ChatMsgType::File && item.transType == ServerTransfer) {
            // The uuid goes as the text of the notice; on the sender's side _onOfflineFileReceived
            // uses it to find the record of the sent file.
            redraw = uuidOf(index);
            sendMsg(peer, redraw, ChatMsgType::DownloadedNotice, {}, DataManager::getInstance()->createNewMsgId(),
                QString(), 0);
        }
        values.insert(F::FileStateRole, leftOut.isEmpty() ? 1 : int(EKSDK_NAMESPACE::ResultDownloadPartial));
        // Without the image type an arrived thumbnail would mark the full picture as received too.
        if (owner.kind == ChatMsgType::Picture)
            filter.insert(F::ImageTypeRole, imagetype);
    } else {
        // The message naming a file on the server goes out now that the upload is complete, so the
        // peer can fetch it at once. A direct file was already offered when its sender logged in
        // at the server.
        if (item.transType == ServerTransfer) {
            const QUuid uuid(m_pRecords->getMsgIdById(recordId));
            m_pRecords->updateMsgIdById(recordId, uuid.toString());
            MediaMsgContent content;
            content.fileName = index.data(L::LocalNameRole).toString();
            content.sizeText = index.data(L::TotalSizeRole).toString();
            content.createDate = index.data(L::CreateDateRole).toString();
            content.suffix = index.data(L::SuffixRole).toString();
            // A voice clip's length lives in the row's extra data; the other kinds send 0.
            content.seconds = owner.kind == ChatMsgType::Voice
                ? index.data(L::ExtraRole).toMap().value(QStringLiteral("second")).toUInt()
                : 0;
            content.transferType = item.transType;
            sendMsg(peer, item.remoteName, owner.kind, content.extraList(), uuid, QString(),
                m_pRecords->getSignById(recordId));
            redraw = uuid.toString();
        }
        values.insert(F::FileStateRole, 0);
    }
    m_pRecords->updateStateById(recordId, 1, false);
    m_pFiles->updateOneRow(values, filter);
    // Told for the full picture and not for its thumbnail; 0 stands for success here and 1 for
    // failure in _onFileTransFailed.
    if (owner.kind == ChatMsgType::Picture && download && imagetype == 0)
        emit downloadImageFileOver(recordId, 0);
    if (owner.kind != ChatMsgType::Voice)
        _setRecordTime(peer, recordId, item);
    MessageListController::getInstance()->refreshModel();
    // Transfers that sent no message above are redrawn under the id stored with their record.
    if (redraw.isEmpty())
        redraw = m_pRecords->getMsgIdById(recordId);
    _removeRow(list, index);
    m_pFileTrans->remove(item.transId);
    m_transferMap.remove(item.transId);
    // Comes after the old transfer has been removed, so that the next one starts with the slot
    // really free.
    startFileTranFromQueue(peer, item.transType, owner.kind, false);
    // The model is refreshed first, so that the item signal finds the stored states.
    _chatModel(peer)->refresh();
    emit _chatModel(peer)->sigUpdateItem(redraw);
    if (!leftOut.isEmpty()) {
        EkMessageArgs notice = ChatRecordRules::localNotice(peer, leftOut);
        addRecvedMsgRecord(notice);
    }
}

// Marks or drops the record, frees the slot and, for a lost thumbnail, fetches the full picture
// instead.
void ChatController::_onFileTransFailed(const EkFileTransItem &item)
{
    TransOwner owner;
    const QModelIndex index = _rowOfTransfer(item.transId, &owner);
    // Nothing can be stored without the row or the tables, but the slot must still be freed or the
    // peer's waiting transfers would stall.
    if (!index.isValid() || !m_pRecords || !m_pFiles) {
        m_pFileTrans->remove(item.transId);
        m_transferMap.remove(item.transId);
        startFileTranFromQueue(owner.peer, item.transType, owner.kind, false);
        return;
    }
    const QString peer = owner.peer;
    const int recordId = index.data(L::MsgIdRole).toInt();
    const int imagetype = index.data(L::ImageTypeRole).toInt();
    const bool download = item.mode == EKSDK_NAMESPACE::ModeDownload;
    m_pFileTrans->removeFileFromList(item.transId);
    QMap<int, QVariant> filter = attachmentOf(recordId);
    // Limits the change to the failed image, so a lost thumbnail leaves the state of the full
    // picture as it was.
    filter.insert(F::ImageTypeRole, imagetype);
    const FailedState state = failedState(item.result, download);
    if (state.keepRecord) {
        m_pRecords->updateStateById(recordId, 3, false);
        m_pFiles->updateOneRow({ { F::FileStateRole, state.filestate } }, filter);
    } else {
        m_pRecords->delMsgRecordById(recordId, false);
        m_pFiles->deleteOneRow(filter);
    }
    if (owner.kind != ChatMsgType::Voice)
        _setRecordTime(peer, recordId, item);
    if (owner.kind == ChatMsgType::Picture && imagetype == 0 && download)
        emit downloadImageFileOver(recordId, 1);
    _reloadViews(peer);
    MessageListController::getInstance()->refreshModel();
    _removeRow(owner.model, index);
    m_pFileTrans->remove(item.transId);
    m_transferMap.remove(item.transId);
    startFileTranFromQueue(peer, item.transType, owner.kind, false);
    // A thumbnail download that ends with result 4 leads to the full picture; result 7 does not,
    // nor does a failed full picture, whose image type is 0. That last test keeps a failure from
    // retrying itself.
    if (imagetype == 1 && recordId != 0 && state.retry) {
        const QVariantMap full = m_pFiles->getImageFileMsg(recordId, true);
        reDownFile(full.value(QStringLiteral("id")).toInt(), recordId, ChatMsgType::Picture);
    }
    emit _chatModel(peer)->sigUpdateItem(m_pRecords->getMsgIdById(recordId));
}

// Handles a direct transfer that moves to the file server. The receiver drops its record and row
// and puts a notice in the chat; the sender keeps its record, marks it as a server transfer and
// uploads again through changeOfflineFileTran.
void ChatController::_onFileTransToOffline(const EkFileTransItem &item)
{
    TransOwner owner;
    const QModelIndex index = _rowOfTransfer(item.transId, &owner);
    if (!index.isValid() || !m_pRecords || !m_pFiles)
        return;
    const QString peer = owner.peer;
    int recordId = index.data(L::MsgIdRole).toInt();
    const bool send = index.data(L::SendRole).toBool();
    const QString name = index.data(L::LocalNameRole).toString();
    if (item.mode == EKSDK_NAMESPACE::ModeDownload) {
        m_pRecords->delMsgRecordById(recordId, true);
        m_pFiles->deleteOneRow(attachmentOf(recordId));
        _removeRow(owner.model, index);
        const QString text = QStringLiteral("对方已将文件\"%1\" 转为离线发送。").arg(name);
        emit sysWarnDisplay(peer, text);
        EkMessageArgs notice;
        notice.contact = EKSDK_NAMESPACE::EkContact(peer.toUInt(), QString(), 2);
        notice.uuid = DataManager::getInstance()->createNewMsgId();
        notice.type = ChatMsgType::DownloadedNotice;
        notice.msg = text;
        notice.sendDate = QDateTime::currentDateTime();
        // From here recordId is the notice's. The call below uses it just for the online queue,
        // since it returns early when send is false.
        recordId = addRecvedMsgRecord(notice);
    } else {
        m_pFiles->updateOneRow({ { F::FileTranTypeRole, ServerTransfer } }, attachmentOf(recordId));
        m_pRecords->updateMsgContentById(recordId, index.data(L::RemoteNameRole).toString());
        emit sysWarnDisplay(peer,
            QStringLiteral("文件\"%1\"(%2)已转为离线发送。").arg(name, index.data(L::TotalSizeRole).toString()));
    }
    // The direct transfer is let go before the same file is uploaded to the server.
    m_pFileTrans->remove(item.transId);
    m_transferMap.remove(item.transId);
    changeOfflineFileTran(recordId, peer, send);
    // changeOfflineFileTran has already given the online slot back, so keepSlot is true: freeing
    // it again would let one transfer too many start.
    startFileTranFromQueue(peer, 0, ChatMsgType::File, true);
}

// ---- how files go ----

void ChatController::slot_onRecvEmpState(QVariant variant)
{
    const QVariantMap map = variant.toMap();
    const QString peer = map.value(QStringLiteral("getekid")).toString();
    // Missing or broken JSON gives an empty list, which leads to the file server below.
    const QJsonArray devices = QJsonDocument::fromJson(map.value(QStringLiteral("json")).toByteArray())
                                   .object()
                                   .value(QStringLiteral("uuidlist"))
                                   .toArray();
    int type = ServerTransfer;
    // Files go directly just when the peer has exactly one device and its filetype is not 0. No
    // device, or two of them, means the file server.
    if (devices.size() == 1 && devices.first().toObject().value(QStringLiteral("filetype")).toInt() != 0)
        type = 0;
    startFileTransByType(peer, type);
}

// Starts the file rows that waited to learn how they go, those with type -1, and leaves the others
// alone. Server uploads pass through the offline queue; direct ones are started at once and take
// their slot when they connect.
void ChatController::startFileTransByType(QString ekid, int type)
{
    FileListModel *list = fileModel(ekid, ChatMsgType::File);
    if (!list || !m_pFiles)
        return;
    // The counter moves on just when the row stays. After a removal the next row has slid into
    // place i, and counting on would skip it.
    for (int i = 0; i < list->rowCount();) {
        const QModelIndex index = list->index(i, 0);
        const int recordId = index.data(L::MsgIdRole).toInt();
        if (index.data(L::FileTranTypeRole).toInt() != -1) {
            ++i;
            continue;
        }
        const QString path = localPath(index.data(L::FilePathRole));
        m_pFiles->updateOneRow({ { F::FileTranTypeRole, type } }, attachmentOf(recordId));
        int id = -1;
        bool queued = false;
        bool admitted = true;
        if (type == ServerTransfer) {
            // A file already being sent is not uploaded a second time: its row goes and the user
            // is told.
            if (m_pFileTrans->isContainsFile(path)) {
                _removeRow(list, index);
                emit sysWarnMidDisplay(ekid, QStringLiteral("此文件正在发送，请稍后再试！"));
                emit sysWarnDisplay(ekid, QStringLiteral("此文件正在发送，请稍后再试！"));
                continue;
            }
            emit sysWarnDisplay(ekid,
                QStringLiteral("文件\"%1\"(%2)已转为离线发送。")
                    .arg(index.data(L::LocalNameRole).toString(), index.data(L::TotalSizeRole).toString()));
            // A folder is not sent through the server on this path, so its row is removed before a
            // slot is taken.
            if (index.data(L::ItemTypeIsDirRole).toBool()) {
                _removeRow(list, index);
                emit sysWarnDisplay(ekid, QStringLiteral("文件夹传输失败，对方不在线或多平台在线"));
                continue;
            }
            // Set once a slot may be taken, so that a refusal below gives it back.
            queued = true;
            admitted = _admit(m_offlineFileQueue, ekid, recordId);
            if (admitted)
                id = m_pFileTrans->uploadFile(path, index.data(L::RemoteNameRole).toString(), uuidOf(index), type);
            else
                list->setData(index, L::queuedText(), L::SpeedRole);
        } else {
            id = m_pFileTrans->uploadFile(path, index.data(L::RemoteNameRole).toString(), uuidOf(index), type);
        }
        // Must come before _refused, which reads the type from the row to choose the queue whose
        // slot it frees; with -1 still there it would choose the online one.
        list->setData(index, type, L::FileTranTypeRole);
        // A row that was not admitted also has id -1, but it is waiting, not refused, and stays in
        // the list.
        if (admitted && id < 0) {
            _refused(list, index, queued);
            continue;
        }
        list->setData(index, id, L::TransIdRole);
        if (id >= 0)
            _own(id, ChatMsgType::File, list);
        ++i;
    }
}

// Settles the online queue after a file moved to the server and, on the sending side, tells the
// peer and sends the file again. The receiving side is done after the first part.
void ChatController::changeOfflineFileTran(int msgId, QString ekid, bool send)
{
    if (m_onlineQueue.contains(ekid)) {
        TransQueue &entry = m_onlineQueue[ekid];
        // A record still waiting held no slot and just leaves the list; a running one gives its
        // slot back.
        if (!entry.waitingIds.removeOne(msgId))
            entry.freeSlots = qMin(int(TransQueue::Slots), entry.freeSlots + 1);
        if (entry.idle())
            m_onlineQueue.remove(ekid);
    }
    if (!send || !m_pRecords)
        return;
    const QVariantMap info = m_pRecords->getFileInfoById(msgId);
    if (info.isEmpty())
        return;
    const QString content = info.value(QStringLiteral("content")).toString();
    // The old uuid is read before the record gets a new one, because the peer knows the file by
    // the old one and needs it to find its own record.
    const QString uuid = info.value(QStringLiteral("msgid")).toUuid().toString();
    sendMsg(ekid, content, ChatMsgType::FileControl, MediaMsgContent::switchedExtra(uuid),
        DataManager::getInstance()->createNewMsgId(), QString(), 0);
    // The peer's library hands a message uuid on once: the file goes again under a new one.
    m_pRecords->updateMsgIdById(msgId, DataManager::getInstance()->createNewMsgId().toString());
    const QString path = localPath(info.value(QStringLiteral("filepath")));
    FileListModel *list = fileModel(ekid, ChatMsgType::File);
    const bool start = _admit(m_offlineFileQueue, ekid, msgId);
    const int id = start ? m_pFileTrans->uploadFile(path, content, uuid, ServerTransfer) : -1;
    const int row = list->indexByMsgId(msgId);
    if (row < 0) {
        // Even without a row the upload needs an owner, so that its end frees the slot taken
        // above.
        if (id >= 0)
            _own(id, ChatMsgType::File, list);
        return;
    }
    const QModelIndex index = list->index(row, 0);
    // The row is reused for the new upload: progress starts again at 0, and the server type lets
    // later steps find the offline queue.
    list->setData(index, content, L::RemoteNameRole);
    list->setData(index, QStringLiteral("0"), L::ProgressRole);
    list->setData(index, id, L::TransIdRole);
    list->setData(index, ServerTransfer, L::FileTranTypeRole);
    list->setData(index, start ? L::connectingText() : L::queuedText(), L::SpeedRole);
    // Refused only if a start was tried; a queued file has id -1 as well and keeps its row until
    // its turn.
    if (start && id < 0)
        _refused(list, index, true);
    else if (id >= 0)
        _own(id, ChatMsgType::File, list);
}

qint64 ChatController::getDirSize(QString path)
{
    return MessageStore::folderContents(path).size;
}

// ---- lost connection, peer off line ----

void ChatController::slot_onUserOnlineStatusChange(QString strEkid, int stat)
{
    // An empty id is stopped here because _failFileRows takes it to mean all peers.
    if (stat == 1 && !strEkid.isEmpty())
        _failFileRows(strEkid, 29);
}

// Ends the listed transfers of one peer, or of all when peer is empty, and stores filestate for
// them. For a single peer the server transfers go on, as they do not need the peer on line.
void ChatController::_failFileRows(const QString &peer, int filestate)
{
    // The loop runs over a copy, so that a change to the member meanwhile cannot disturb it.
    const QList<FileListModel *> lists = m_fileListModels;
    for (FileListModel *list : lists) {
        if (!peer.isEmpty() && list->id() != peer)
            continue;
        const QString listPeer = list->id();
        bool failed = false;
        // Backwards, because a removed row shifts those after it and not those still to be
        // visited.
        for (int row = list->rowCount() - 1; row >= 0; --row) {
            const QModelIndex index = list->index(row, 0);
            const int type = index.data(L::FileTranTypeRole).toInt();
            // A peer gone off line ends its direct transfers only.
            if (!peer.isEmpty() && type == ServerTransfer)
                continue;
            // Everything still needed is read before _removeRow ends the use of the index.
            const int recordId = index.data(L::MsgIdRole).toInt();
            const int transId = index.data(L::TransIdRole).toInt();
            const QString uuid = uuidOf(index);
            failed = true;
            if (m_pRecords)
                m_pRecords->updateStateById(recordId, 3, false);
            if (m_pFiles)
                m_pFiles->updateOneRow({ { F::FileStateRole, filestate } }, attachmentOf(recordId));
            _removeRow(list, index);
            emit _chatModel(listPeer)->sigUpdateItem(uuid);
            // A row with a transfer id gives its slot back, which may start the next waiting
            // record. One without an id has no transfer to stop and is just taken off the waiting
            // list.
            if (transId >= 0) {
                m_pFileTrans->remove(transId);
                m_transferMap.remove(transId);
                startFileTranFromQueue(listPeer, type, ChatMsgType::File, false);
            } else {
                // The bracket access makes an entry if the peer had none; the idle check after it
                // removes such an empty entry again.
                _queues(type, ChatMsgType::File)[listPeer].waitingIds.removeAll(recordId);
                if (_queues(type, ChatMsgType::File).value(listPeer).idle())
                    _queues(type, ChatMsgType::File).remove(listPeer);
            }
        }
        // A list without a failed row leaves the views as they are: reloading every open chat on
        // a lost connection only delays the time-out of the texts still sending.
        if (!failed)
            continue;
        _reloadViews(listPeer);
        MessageListController::getInstance()->refreshModel();
    }
}
