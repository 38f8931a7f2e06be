// Files, pictures and voice clips of the QML chat: the per-peer transfer lists, sending, receiving
// what a peer offers, cancelling, sending and receiving again, and recording voice clips.
#include "chatcontroller.h"

#include "chatmsgtype.h"
#include "datamanager.h"
#include "ekaudiotools.h"
#include "ekenterprise.h"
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
#include "settingscontroller.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

using EKSDK_NAMESPACE::EkUtils;
using F = FileMsgTableModel;
using L = FileListModel;
using R = MsgRecordTableModel;

namespace {

// This transfer type goes through the per-peer slot queues and is received by offlineDownloadFile.
// No FileControl message goes to the peer when such a row is cancelled.
const int ServerTransfer = 2;
// Marks a file that is listed before its route is known. Nothing has been offered to the peer yet,
// so cancelFile sends no control message for this type either.
const int NotChosen = -1;
const QString SendingText = QStringLiteral("此文件正在发送，请稍后再试！");

// Rows and records keep a path as URL text, while the transfer engine gets native paths. The busy
// tests and the starts of transfers both use this form, so they compare like with like. A URL that
// is not a local file gives an empty path.
QString localPath(const QUrl &url)
{
    return QDir::toNativeSeparators(url.toLocalFile());
}

QString urlText(const QString &path)
{
    return QUrl::fromLocalFile(path).toString();
}

// Some file systems record no creation time, in which case birthTime() is invalid and the last
// change stands in, so the column is not left blank.
QString createdText(const QFileInfo &info)
{
    QDateTime created = info.birthTime();
    if (!created.isValid())
        created = info.lastModified();
    return created.toString(QStringLiteral("yyyy-MM-dd"));
}

// Gives the id under which the transfer runs, kept in the row's extra map. For a row made by
// sendFile this differs from the uuid of the chat record. An entry without one yields the text of
// the null uuid, not an empty string.
QString uuidOf(const QModelIndex &index)
{
    return index.data(L::ExtraRole).toMap().value(QStringLiteral("msgid")).toUuid().toString();
}

// Selects the attachment row of a chat record for updateOneRow. The account belongs to the filter,
// so the update touches the data of the current login.
QMap<int, QVariant> attachmentOf(int recordId)
{
    return { { F::MsgIdRole, recordId }, { F::CategoryRole, 0 }, { F::LoginEkidRole, MessageStore::ownEkid() } };
}

void rememberUploadFolder(const QString &path)
{
    SettingsController::getInstance()->setValue(
        QUrl::fromLocalFile(QFileInfo(path).absolutePath()).toString(), QStringLiteral("uploadpath"),
        QStringLiteral("filetranspath"));
}

// Hidden entries are not in the filter, so a folder holding nothing but hidden files counts as
// empty too. A plain file or a path that does not exist gives false.
bool isEmptyFolder(const QUrl &url)
{
    const QFileInfo info(url.toLocalFile());
    return info.isDir() && QDir(info.filePath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty();
}

// A folder a direct receive into it began before: its marker names this organisation and account.
bool isOwnUnfinishedFolder(const QString &path)
{
    const QString marker = path + QLatin1Char('/') + MessageStore::ownEkid() + MessageStore::orgId()
        + QStringLiteral(".ektmp");
    // Tested first, because QSettings opens a missing file without complaint and would merely
    // return empty values.
    if (!QFileInfo(marker).isFile())
        return false;
    // The marker's name joins account and organisation without a separator, so account 12 with
    // organisation 3 gives the same name as account 1 with organisation 23. The values inside
    // settle which one it is.
    QSettings settings(marker, QSettings::IniFormat);
    return settings.value(QStringLiteral("orgid")).toString() == MessageStore::orgId()
        && settings.value(QStringLiteral("to")).toString() == MessageStore::ownEkid();
}

} // namespace

// ---- transfer lists ----

QObject *ChatController::getFileModel(QString peerEkid, int msgtype)
{
    return fileModel(peerEkid, msgtype);
}

// Finds the list of this peer and message type, or creates it on first use, so asking is enough to
// make one. Types other than voice, picture and file give nullptr. A new list has the controller
// as parent and stays until delFileModel deletes it or the controller goes.
FileListModel *ChatController::fileModel(const QString &peer, int msgtype)
{
    QList<FileListModel *> *lists = msgtype == ChatMsgType::Voice ? &m_audioListModels
        : msgtype == ChatMsgType::Picture                          ? &m_imageListModels
        : msgtype == ChatMsgType::File                             ? &m_fileListModels
                                                                   : nullptr;
    if (!lists)
        return nullptr;
    for (FileListModel *list : qAsConst(*lists)) {
        if (list->id() == peer)
            return list;
    }
    auto *list = new FileListModel(peer, static_cast<unsigned char>(msgtype), this);
    lists->append(list);
    if (msgtype == ChatMsgType::File) {
        // An emptied file list tells the views, after the removal has run its course: the chat
        // view of the peer then closes its transfer view and drops the list.
        connect(list, &QAbstractItemModel::rowsRemoved, this, [this, list] {
            if (list->rowCount() == 0)
                QMetaObject::invokeMethod(this, &ChatController::closeFileTransView, Qt::QueuedConnection);
        });
    }
    return list;
}

// Unlike fileModel this creates nothing: a peer without a file list counts as 0. The loops over a
// peer's files use it as their bound.
int ChatController::getFileCount(QString peerEkid)
{
    for (FileListModel *list : qAsConst(m_fileListModels)) {
        if (list->id() == peerEkid)
            return list->rowCount();
    }
    return 0;
}

void ChatController::delFileModel(QString peerEkid, int msgtype)
{
    QList<FileListModel *> *lists = msgtype == ChatMsgType::Voice ? &m_audioListModels
        : msgtype == ChatMsgType::Picture                          ? &m_imageListModels
        : msgtype == ChatMsgType::File                             ? &m_fileListModels
                                                                   : nullptr;
    if (!lists)
        return;
    for (FileListModel *list : qAsConst(*lists)) {
        if (list->id() == peerEkid) {
            // Taken out of the member before it is deleted, so that no later search meets a
            // dangling pointer. The removal changes the container being walked, which is why the
            // method returns at once instead of going on with the loop.
            lists->removeOne(list);
            delete list;
            return;
        }
    }
}

// ---- sending ----

void ChatController::sendFile(QString strEkid, QUrl fileUrl, int onLineState, int msgtype, int second, int sign)
{
    const QString path = localPath(fileUrl);
    // Checked before anything is written, so a file that is already on its way leaves no second
    // record or row behind.
    if (m_pFileTrans->isContainsFile(path)) {
        emit sysWarnDisplay(strEkid, SendingText);
        emit sysWarnMidDisplay(strEkid, SendingText);
        return;
    }
    FileListModel *list = fileModel(strEkid, msgtype);
    if (!list || !m_pFiles)
        return;
    rememberUploadFolder(path);
    const QFileInfo info(path);
    const QString size = EkUtils::getFileSize(info.size());
    const QString created = createdText(info);
    // Two ids are made: one names the chat record, the other the transfer. The row keeps the
    // transfer's, which is also handed to uploadFile, so uuidOf later finds the same one.
    const QUuid recordUuid = DataManager::getInstance()->createNewMsgId();
    const QUuid transferUuid = DataManager::getInstance()->createNewMsgId();
    // The record id ties the record, its attachment and the list row together. Without a stored
    // record there is nothing to attach to, so the send stops here.
    const int id = addSendMsgRecord(QString(), strEkid, recordUuid, msgtype, 0, true, sign);
    if (id <= 0)
        return;
    m_pFiles->addFileMsg(
        info.fileName(), size, created, info.suffix(), urlText(path), id, 0, second, onLineState, -1, 0);
    // Slots are counted here for server transfers alone; a direct one is handed to the engine
    // straight away.
    const bool queued = onLineState == ServerTransfer;
    // Decided before the row is built, because the answer sets its first text: connecting or
    // queued.
    const bool admitted = !queued || _admit(_queues(ServerTransfer, msgtype), strEkid, id);
    list->addFile(new File(-1, id, true, urlText(path), info.fileName(), QString(), created, info.suffix(), size,
        onLineState, { { QStringLiteral("msgid"), transferUuid }, { QStringLiteral("second"), QString::number(second) } },
        QStringLiteral("0B"), admitted ? L::connectingText() : L::queuedText(), QStringLiteral("0.0"), false, QString(),
        0, -1));
    // The row stays listed with transfer id -1 while its record id waits in the queue. cancelFile
    // recognises such a row by the negative id.
    if (!admitted)
        return;
    const int transId = m_pFileTrans->uploadFile(path, QString(), transferUuid.toString(), onLineState);
    // Found by record id, so nothing depends on where addFile placed the row.
    const QModelIndex index = list->index(list->indexByMsgId(id), 0);
    // -3 is reported as a file already being sent, other negative results as being offline. The
    // row was added before the attempt, so both cases must go through _refused, which is also told
    // whether a queue slot was involved.
    if (transId < 0) {
        if (transId == -3) {
            emit sysWarnDisplay(strEkid, SendingText);
            emit sysWarnMidDisplay(strEkid, SendingText);
        } else {
            emit sysWarnDisplay(strEkid, QStringLiteral("您处于离线状态，无法发送文件！"));
        }
        _refused(list, index, queued);
        return;
    }
    // From here on the row leads to its transfer: cancelFile and cancelFileTrans read this id to
    // decide between stopping a transfer and merely leaving a queue.
    list->setData(index, transId, L::TransIdRole);
    _own(transId, msgtype, list);
}

void ChatController::sendFiles(
    QString strEkid, QList<QUrl> fileUrls, int onLineState, int msgtype, int second, int sign)
{
    // The whole selection is tested before the first item goes out. One empty folder among five
    // items therefore stops all five, instead of leaving a batch half sent.
    for (const QUrl &url : qAsConst(fileUrls)) {
        if (isEmptyFolder(url)) {
            emit sysWarnDisplay(strEkid, QStringLiteral("不支持空文件夹传输"));
            return;
        }
    }
    // Pictures and voice clips start at once over the given route. Files are merely listed below,
    // as NotChosen, while the peer's state is being asked for.
    if (msgtype != ChatMsgType::File) {
        for (const QUrl &url : qAsConst(fileUrls))
            sendFile(strEkid, url, onLineState, msgtype, second, sign);
        return;
    }
    if (fileUrls.isEmpty())
        return;
    emit openSendFileTransView(strEkid);
    getFileTransType(strEkid);
    for (const QUrl &url : qAsConst(fileUrls))
        showFileTransView(strEkid, url, NotChosen, ChatMsgType::File, 0);
}

// Stores the record and lists the row like sendFile, but starts no upload: the row has transfer id
// -1. One uuid serves both record and transfer here, so a later start must use the one kept in the
// row.
void ChatController::showFileTransView(QString strEkid, QUrl fileUrl, int fileTranType, int msgtype, int second)
{
    FileListModel *list = fileModel(strEkid, msgtype);
    if (!list || !m_pFiles)
        return;
    const QString path = localPath(fileUrl);
    rememberUploadFolder(path);
    const QFileInfo info(path);
    const bool folder = info.isDir();
    // A folder's own QFileInfo size says nothing about its contents, so the size comes from
    // walking it. What the walk left out is put into the row's extra data as text for the user.
    const MessageStore::FolderContents contents = folder ? MessageStore::folderContents(path) : MessageStore::FolderContents();
    const QString size = EkUtils::getFileSize(folder ? contents.size : info.size());
    const QString created = createdText(info);
    const QUuid uuid = DataManager::getInstance()->createNewMsgId();
    const int id = addSendMsgRecord(QString(), strEkid, uuid, msgtype, 0, true, 0);
    if (id <= 0)
        return;
    m_pFiles->addFileMsg(
        info.fileName(), size, created, info.suffix(), urlText(path), id, 0, second, fileTranType, -1, 0);
    auto *row = new File(-1, id, true, urlText(path), info.fileName(), QString(), created, info.suffix(), size,
        fileTranType,
        { { QStringLiteral("msgid"), uuid }, { QStringLiteral("second"), QString::number(second) },
            { L::LeftOutKey, L::leftOutText(contents.leftOut) } },
        QStringLiteral("0B"), L::connectingText(), QStringLiteral("0.0"), false, QString(), 0, -1);
    // Set before addFile, so that views see a complete row as soon as it is inserted.
    row->setItemType(folder);
    list->addFile(row);
}

// Sends the question and returns without an answer; callers must not expect the route to be known
// afterwards.
void ChatController::getFileTransType(QString peerEkid)
{
    m_pEnterprise->getEmpState(QVariantMap { { QStringLiteral("getekid"), peerEkid } });
}

// ---- receiving on request ----

void ChatController::downloadFile(QString peerEkid, int index, QUrl fileUrl)
{
    FileListModel *list = fileModel(peerEkid, ChatMsgType::File);
    const QModelIndex row = list->index(index, 0);
    // A row that has gone, or one the user is sending, cannot be received. The index is a plain
    // position in the list, so it has to be current.
    if (!row.isValid() || row.data(L::SendRole).toBool())
        return;
    const int recordId = row.data(L::MsgIdRole).toInt();
    // Server offers pass through the offline queue and end here. The code after this block deals
    // with direct offers, which have their own queue and may continue an unfinished folder.
    if (row.data(L::FileTranTypeRole).toInt() == ServerTransfer) {
        fileUrl = MediaReceiveRule::takenTarget(fileUrl, row.data(L::LocalNameRole).toString());
        const QString path = localPath(fileUrl);
        if (m_pFileTrans->isContainsFile(path)) {
            const QString text = QStringLiteral("接受文件路径正在使用，请重新选择保存路径或稍后再试！");
            emit sysWarnDisplay(peerEkid, text);
            emit sysWarnMidDisplay(peerEkid, text);
            return;
        }
        // A receive that waits starts later into the name chosen now.
        list->setData(row, fileUrl.toString(), L::FilePathRole);
        list->setData(row, QFileInfo(path).fileName(), L::LocalNameRole);
        // Marks the offer as taken even while it waits, so downloadFiles passes over it and does
        // not ask for it again.
        list->setData(row, true, L::ClickBtnRole);
        // With a free slot the receive starts now. Otherwise the record id waits in the queue, and
        // the path and name written above are what the later start relies on.
        if (_admit(m_offlineFileQueue, peerEkid, recordId))
            offlineDownloadFile(true, peerEkid, index, fileUrl);
        else
            list->setData(row, L::queuedText(), L::SpeedRole);
        return;
    }
    // A folder sent directly may go on into its own unfinished copy; anything else takes a free name.
    fileUrl = MediaReceiveRule::takenPlace(fileUrl, row.data(L::LocalNameRole).toString());
    const QFileInfo existing(localPath(fileUrl));
    if (existing.exists() && !(existing.isDir() && isOwnUnfinishedFolder(existing.filePath())))
        fileUrl = MediaReceiveRule::freeUrl(fileUrl);
    const QString path = localPath(fileUrl);
    if (m_pFileTrans->isContainsFile(path)) {
        emit sysWarnMidDisplay(peerEkid, QStringLiteral("接受文件路径正在使用，请重新选择保存路径或稍后再试！"));
        emit sysWarnDisplay(peerEkid, QStringLiteral("接受文件路径正在使用，请重新选择路径或稍后再试！"));
        return;
    }
    const QString name = QFileInfo(path).fileName();
    list->setData(row, fileUrl.toString(), L::FilePathRole);
    list->setData(row, name, L::LocalNameRole);
    const int transId = row.data(L::TransIdRole).toInt();
    // A direct transfer was opened by the sender, so its id must already be in the row and known
    // here. Without it nothing is started, though the chosen path is still stored below.
    if (transId >= 0 && m_transferMap.contains(transId)) {
        auto entry = m_onlineQueue.find(peerEkid);
        if (entry == m_onlineQueue.end()) {
            // The first transfer with this peer creates the queue and takes one slot itself, hence
            // Slots - 1. With 3 slots, for example, 2 would be left.
            m_onlineQueue.insert(peerEkid, TransQueue { TransQueue::Slots - 1, {} });
            m_pFileTrans->startOnline(transId, path, false);
        } else if (entry->freeSlots < 1) {
            // A second click on a waiting row must not queue it twice, or its turn would come up
            // again after it had run.
            if (!entry->waitingIds.contains(recordId)) {
                entry->waitingIds.append(recordId);
                list->setData(row, L::queuedText(), L::SpeedRole);
                // The engine learns the target path now although the transfer has to wait; the
                // last argument separates this from a start that goes ahead.
                m_pFileTrans->startOnline(transId, path, true);
            }
        } else {
            --entry->freeSlots;
            m_pFileTrans->startOnline(transId, path, false);
        }
    }
    // The attachment record gets the chosen place too, so the chat history points to the same file
    // as the list row.
    if (m_pFiles) {
        m_pFiles->updateOneRow({ { F::FilePathRole, fileUrl.toString() }, { F::LocalNameRole, name },
                                   { F::OrgIdRole, MessageStore::orgId() } },
            attachmentOf(recordId));
    }
    list->setData(row, true, L::ClickBtnRole);
}

// Starts a server receive whose slot has already been granted; it does not ask _admit itself.
// Calling it for a row without a slot would upset the count, since a refusal is passed to _refused
// as a queued one.
void ChatController::offlineDownloadFile(bool resumable, QString peerEkid, int index, QUrl fileUrl)
{
    FileListModel *list = fileModel(peerEkid, ChatMsgType::File);
    const QModelIndex row = list->index(index, 0);
    if (!row.isValid())
        return;
    const QString path = localPath(fileUrl);
    const QString name = QFileInfo(path).fileName();
    // The row has the size as display text, so it travels in a MediaMsgContent from which heldSize
    // derives the value the engine is given.
    MediaMsgContent offered;
    offered.sizeText = row.data(L::TotalSizeRole).toString();
    const int id = m_pFileTrans->downloadFile(resumable, row.data(L::RemoteNameRole).toString(), path, uuidOf(row),
        ServerTransfer, MediaReceiveRule::heldSize(offered));
    // The refusal is settled before the user is told. Only -3 brings a warning; in no refused case
    // is the attachment record below changed.
    if (id < 0) {
        _refused(list, row, true);
        if (id == -3) {
            emit sysWarnMidDisplay(peerEkid, QStringLiteral("此文件正在被占用，请稍后再试！"));
            emit sysWarnDisplay(peerEkid, QStringLiteral("此文件正在被占用，请稍后再试！"));
        }
        return;
    }
    list->setData(row, id, L::TransIdRole);
    list->setData(row, fileUrl.toString(), L::FilePathRole);
    list->setData(row, name, L::LocalNameRole);
    _own(id, ChatMsgType::File, list);
    // Written once the engine has accepted the receive, so the stored attachment does not name a
    // target nothing was started for.
    if (m_pFiles) {
        m_pFiles->updateOneRow({ { F::FilePathRole, fileUrl.toString() }, { F::LocalNameRole, name },
                                   { F::OrgIdRole, MessageStore::orgId() } },
            attachmentOf(row.data(L::MsgIdRole).toInt()));
    }
}

void ChatController::downloadFiles(QString peerEkid, QUrl fileUrl)
{
    for (int i = 0; i < getFileCount(peerEkid); ++i) {
        const QModelIndex row = fileModel(peerEkid, ChatMsgType::File)->index(i, 0);
        // Skips what the user sends and what he has already taken, so receiving everything twice
        // does not restart or queue running files.
        if (row.data(L::SendRole).toBool() || row.data(L::ClickBtnRole).toBool())
            continue;
        // Without a folder each offer gets an empty URL and downloadFile works out the place. With
        // one, the target is that folder joined with the row's local name.
        const QUrl target = fileUrl.isEmpty() ? QUrl()
                                              : QUrl::fromLocalFile(MediaMsgContent::pathInFolder(
                                                  fileUrl.toLocalFile(), row.data(L::LocalNameRole).toString()));
        downloadFile(peerEkid, i, target);
    }
}

// True as soon as one row is an incoming one, whether taken or not. fileModel may create an empty
// list here, which then answers false.
bool ChatController::hasRecvFile(QString peerEkid)
{
    FileListModel *list = fileModel(peerEkid, ChatMsgType::File);
    for (int i = 0; i < getFileCount(peerEkid); ++i) {
        if (!list->index(i, 0).data(L::SendRole).toBool())
            return true;
    }
    return false;
}

// ---- cancelling ----

void ChatController::cancelFile(QString peerEkid, int index)
{
    FileListModel *list = fileModel(peerEkid, ChatMsgType::File);
    const QModelIndex row = list->index(index, 0);
    // Without both tables the cancel is refused as a whole, so a row cannot vanish while its
    // record still shows a running transfer.
    if (!row.isValid() || !m_pRecords || !m_pFiles)
        return;
    const int transId = row.data(L::TransIdRole).toInt();
    const int type = row.data(L::FileTranTypeRole).toInt();
    const bool send = row.data(L::SendRole).toBool();
    const int recordId = row.data(L::MsgIdRole).toInt();
    // The other side of a direct transfer has to be told: "7" when the sender gives up, "8" when
    // the receiver does. The uuid lets it find its own row.
    if (type != ServerTransfer && type != NotChosen) {
        sendMsg(peerEkid, row.data(L::RemoteNameRole).toString(), ChatMsgType::FileControl,
            { send ? QStringLiteral("7") : QStringLiteral("8"), uuidOf(row) },
            DataManager::getInstance()->createNewMsgId(), QString(), 0);
    }
    // Read from the row now, because the row is removed further down and its index then no longer
    // holds data. State 2 is stored for a sent file, 3 for a received one.
    const QMap<int, QVariant> cancelled { { F::FileStateRole, send ? 2 : 3 },
        { F::FilePathRole, row.data(L::FilePathRole) } };
    // Nothing runs for this row, so it is enough to leave the queue, close the records and drop
    // the row. A peer's queue is removed once idle, so no empty entries pile up.
    if (transId < 0) {
        if (m_offlineFileQueue.contains(peerEkid)) {
            m_offlineFileQueue[peerEkid].waitingIds.removeOne(recordId);
            if (m_offlineFileQueue.value(peerEkid).idle())
                m_offlineFileQueue.remove(peerEkid);
        }
        m_pFiles->updateOneRow(cancelled, attachmentOf(recordId));
        m_pRecords->updateStateById(recordId, 3, false);
        _removeRow(list, row);
        updateModel(peerEkid, 0);
        emit _chatModel(peerEkid)->sigUpdateList();
        return;
    }
    m_pFileTrans->cancel(transId);
    // A transfer this controller does not track is merely cancelled at the engine; its row and
    // records are left as they are.
    if (!m_transferMap.contains(transId))
        return;
    const int kind = m_transferMap.value(transId).kind;
    m_pRecords->updateStateById(recordId, 3, false);
    m_pFiles->updateOneRow(cancelled, attachmentOf(recordId));
    _setRecordTime(peerEkid, recordId, m_pFileTrans->getItem(transId));
    updateModel(peerEkid, 0);
    emit _chatModel(peerEkid)->sigUpdateList();
    MessageListController::getInstance()->refreshModel();
    // Comes after the last read from the row, and before the next transfer is started, so the
    // freed place is already gone from the list.
    _removeRow(list, row);
    // The entry outlives the row here, so its pointer is cleared: anything that still looks up
    // this transfer must expect a null model.
    m_transferMap[transId].model = nullptr;
    // The cancelled transfer gives its slot up, so the next waiting one of the same peer, route
    // and kind can start.
    startFileTranFromQueue(peerEkid, type, kind, false);
}

void ChatController::cancelFiles(QString peerEkid)
{
    // Runs from the end because cancelFile removes rows. With rows 0, 1 and 2, cancelling 0 first
    // would shift the others down and the next step would miss one.
    for (int row = getFileCount(peerEkid) - 1; row >= 0; --row)
        cancelFile(peerEkid, row);
}

// Bytes move, or are to: a file going out, or one the user took. An offer not taken moves nothing.
bool ChatController::isTransferingFile() const
{
    return FileListModel::anyTaken(m_fileListModels);
}

// The session ends: an offer the file server keeps waits there for the next one.
void ChatController::cancelAllFiles()
{
    // A copy, since emptying a list can lead to it being taken out of the member while this loop
    // runs.
    const QList<FileListModel *> lists = m_fileListModels;
    for (FileListModel *list : lists) {
        list->dropOffersNotTaken(true);
        // Counted after the offers were dropped, as that alone may have emptied the list.
        if (list->rowCount() > 0)
            cancelFiles(list->id());
    }
}

// Ends a transfer without sending the peer a control message. Where cancelFile keeps the tracking
// entry with a null model, this removes it, so the id is unknown afterwards. Of the given indexes
// the first alone is used.
void ChatController::cancelFileTrans(FileListModel *model, QList<QModelIndex> indexes, int kind)
{
    if (!model || indexes.isEmpty() || !m_pRecords || !m_pFiles)
        return;
    // Everything needed later is copied out of the row first, as _removeRow below makes the index
    // useless.
    const QModelIndex row = indexes.first();
    const QString peer = model->id();
    const int transId = row.data(L::TransIdRole).toInt();
    const int recordId = row.data(L::MsgIdRole).toInt();
    const bool send = row.data(L::SendRole).toBool();
    const int type = row.data(L::FileTranTypeRole).toInt();
    // The numbers match the codes of cancelFile: a receiver stores 7, the code a cancelling sender
    // transmits, and a sender stores 8.
    m_pFiles->updateOneRow({ { F::FileStateRole, send ? 8 : 7 } }, attachmentOf(recordId));
    m_pRecords->updateStateById(recordId, 3, false);
    if (transId >= 0)
        _setRecordTime(peer, recordId, m_pFileTrans->getItem(transId));
    // The bubble shows the ended transfer.
    updateModel(peer, 0);
    MessageListController::getInstance()->refreshModel();
    _removeRow(model, row);
    if (transId < 0) {
        // The [] operator adds an entry for a peer that has none, so the idle() test right after
        // also clears one created by this very line.
        _queues(type, kind)[peer].waitingIds.removeAll(recordId);
        if (_queues(type, kind).value(peer).idle())
            _queues(type, kind).remove(peer);
        return;
    }
    m_pFileTrans->remove(transId);
    m_transferMap.remove(transId);
    // Called after the old transfer is out of m_transferMap, so what starts next does not meet it
    // there.
    startFileTranFromQueue(peer, type, kind, false);
}

// ---- sending, receiving and switching again ----

int ChatController::reSendFile(int fileID, int msgID, int msgtype)
{
    // Returns 0 when the file was handed on for sending, 1 when the record is unknown, 2 when a
    // file's row is still listed, and 3 when the file no longer exists on disk.
    const QVariantMap info = m_pRecords ? m_pRecords->getFileInfoById(msgID) : QVariantMap();
    if (info.isEmpty())
        return 1;
    const QString peer = info.value(QStringLiteral("ekid")).toString();
    FileListModel *list = fileModel(peer, msgtype);
    if (msgtype == ChatMsgType::File && list && list->findFile(msgID))
        return 2;
    const QUrl url(info.value(QStringLiteral("filepath")).toString());
    // Must precede the deletions below: a file that cannot be sent again keeps its old record in
    // the history.
    if (!QFileInfo::exists(localPath(url)))
        return 3;
    // Sending creates a new record and attachment, so the old pair goes first or the chat would
    // show the file twice. What the new send needs is already in the info map.
    m_pRecords->delMsgRecordById(msgID, false);
    m_pFiles->delFileMsgRecordById(fileID);
    sendFiles(peer, { url }, info.value(QStringLiteral("filetrantype")).toInt(), msgtype,
        info.value(QStringLiteral("second")).toInt(), info.value(QStringLiteral("sign")).toInt());
    updateModel(peer, 0);
    emit repeatSendFile(info.value(QStringLiteral("filepath")).toString());
    return 0;
}

void ChatController::reDownFile(int fileID, int msgID, int msgtype)
{
    const QVariantMap info = m_pRecords ? m_pRecords->getFileInfoById(msgID) : QVariantMap();
    if (info.isEmpty() || !m_pFiles)
        return;
    // A direct offer that ended is gone: nobody would make it again to a row listed for it.
    if (msgtype == ChatMsgType::File && !info.value(QStringLiteral("send")).toBool()
        && info.value(QStringLiteral("filetrantype")).toInt() != ServerTransfer)
        return;
    const QString peer = info.value(QStringLiteral("ekid")).toString();
    FileListModel *list = fileModel(peer, msgtype);
    // A row of the record is listed already: it would refuse a second one.
    if (!list || list->findFile(msgID))
        return;
    // Both records are reset before the row is listed, so the bubble stops showing the failed
    // state even if the receive then has to wait for a slot.
    m_pFiles->updateOneRow(MediaReceiveRule::attachmentReceivedAgain(), { { F::IdRole, fileID } });
    m_pRecords->updateOneRow(MediaReceiveRule::recordReceivedAgain<R>(info.value(QStringLiteral("send")).toBool()),
        { { R::IdRole, msgID } });
    updateModel(peer, 0);
    QString remote = info.value(QStringLiteral("content")).toString();
    QString stored = info.value(QStringLiteral("filepath")).toString();
    int imagetype = 0;
    if (msgtype == ChatMsgType::Picture) {
        const QVariantMap attachment = m_pFiles->getImageFileMsgById(fileID);
        imagetype = attachment.value(QStringLiteral("imagetype")).toInt();
        // A thumbnail is a separate file on the server: content "abc" is asked for as "abc_min".
        // It is stored under the attachment's own path, not the one in the record.
        if (imagetype == 1) {
            remote += QStringLiteral("_min");
            stored = attachment.value(QStringLiteral("filepath")).toString();
        }
    }
    // What lies at the stored path stays: the file comes again beside it.
    const QUrl target = MediaReceiveRule::freeUrl(QUrl(stored));
    // The attachment has to follow the new name, otherwise the chat would go on opening the older
    // file.
    if (target != QUrl(stored))
        m_pFiles->updatePath(fileID, target.toString());
    const QString path = localPath(target);
    const QUuid uuid = info.value(QStringLiteral("msgid")).toUuid();
    bool admitted = false;
    int id = -1;
    // A file is just listed again, with transfer id -1, and waits for the user to take it.
    // Pictures and voice clips start here without a click, provided m_offlineImageQueue has a
    // slot.
    if (msgtype == ChatMsgType::File) {
        emit openFileTransView(peer);
    } else {
        admitted = _admit(m_offlineImageQueue, peer, msgID);
        MediaMsgContent offered;
        offered.sizeText = info.value(QStringLiteral("totalsize")).toString();
        if (admitted)
            id = m_pFileTrans->downloadFile(false, remote, path, uuid.toString(), ServerTransfer,
                imagetype == 1 ? MediaReceiveRule::thumbnailHeldSize(offered) : MediaReceiveRule::heldSize(offered));
    }
    // The id is -1 for a file, for a receive that waits and for one the engine refused; the steps
    // after addFile tell these apart by admitted and the message type.
    auto *row = new File(id, msgID, false, target.toString(), info.value(QStringLiteral("localname")).toString(),
        remote, info.value(QStringLiteral("createdate")).toString(), info.value(QStringLiteral("suffix")).toString(),
        info.value(QStringLiteral("totalsize")).toString(), info.value(QStringLiteral("filetrantype")).toInt(),
        { { QStringLiteral("msgid"), uuid }, { QStringLiteral("ekid"), peer }, { QStringLiteral("second"), 0 } },
        QStringLiteral("0B"), QStringLiteral("0KB/s"), QStringLiteral("0.0"), false, QString(), 0, -1);
    row->setImageType(imagetype);
    list->addFile(row);
    const QModelIndex index = list->index(list->indexByMsgId(msgID), 0);
    if (msgtype != ChatMsgType::File && !admitted)
        list->setData(index, L::queuedText(), L::SpeedRole);
    // A refusal is handled after the row exists, because _refused works on the row. A waiting
    // receive reaches neither branch: it holds no transfer yet.
    if (admitted && id < 0)
        _refused(list, index, true);
    else if (id >= 0)
        _own(id, msgtype, list);
}

void ChatController::downloadImageFile(int msgid)
{
    if (!m_pFiles)
        return;
    // Looks up the attachment first, because reDownFile reads its imagetype to choose between the
    // thumbnail's name and the plain one.
    const QVariantMap full = m_pFiles->getImageFileMsg(msgid, true);
    reDownFile(full.value(QStringLiteral("id")).toInt(), msgid, ChatMsgType::Picture);
}

void ChatController::changeFileTransType(QString peerEkid, int index)
{
    FileListModel *list = fileModel(peerEkid, ChatMsgType::File);
    const QModelIndex row = list->index(index, 0);
    if (!FileListModel::offersOfflineSwitch(row))
        return;
    list->setData(row, true, L::ClickBtnRole);
    const int transId = row.data(L::TransIdRole).toInt();
    // No transfer exists that could be switched, so the row is closed instead: its record and
    // attachment get their end states, the views reload and the row goes.
    if (transId < 0) {
        const int recordId = row.data(L::MsgIdRole).toInt();
        if (m_pRecords)
            m_pRecords->updateStateById(recordId, 3, false);
        if (m_pFiles)
            m_pFiles->updateOneRow({ { F::FileStateRole, 27 } }, attachmentOf(recordId));
        _reloadViews(peerEkid);
        MessageListController::getInstance()->refreshModel();
        _removeRow(list, row);
        return;
    }
    // -3 means the file is busy, and the switch cannot happen. The transfer is then cancelled
    // altogether, which also informs the peer if it was a direct one, and the user is warned.
    if (m_pFileTrans->switchOnlineToOffline(transId) == -3) {
        cancelFile(peerEkid, index);
        emit sysWarnMidDisplay(peerEkid, SendingText);
        emit sysWarnDisplay(peerEkid, SendingText);
    }
}

void ChatController::refreshRecvFailedFile(QString peerEkid)
{
    if (!m_pRecords)
        return;
    const QVariantList failed = m_pRecords->getRecvFailedFile(peerEkid, 0);
    // Leaves before fileModel is asked, so a peer with no failed receives does not get an empty
    // list.
    if (failed.isEmpty())
        return;
    FileListModel *list = fileModel(peerEkid, ChatMsgType::File);
    for (const QVariant &entry : failed) {
        const QVariantMap file = entry.toMap();
        const int id = file.value(QStringLiteral("id")).toInt();
        // Makes repeated calls harmless: a record that is already listed, perhaps being received
        // again, gets no second row.
        if (list->findFile(id))
            continue;
        // Listed as an untaken server offer with transfer id -1, so downloadFile sends it through
        // the offline queue like a new one. The stored uuid is kept, as the receive is requested
        // under it.
        list->addFile(new File(-1, id, false, file.value(QStringLiteral("filepath")).toString(),
            file.value(QStringLiteral("localname")).toString(), file.value(QStringLiteral("content")).toString(),
            file.value(QStringLiteral("createdate")).toString(), file.value(QStringLiteral("suffix")).toString(),
            file.value(QStringLiteral("totalsize")).toString(), ServerTransfer,
            { { QStringLiteral("ekid"), peerEkid },
                { QStringLiteral("msgid"), QUuid(file.value(QStringLiteral("msgid")).toString()) } },
            QStringLiteral("0B"), QStringLiteral("0KB/s"), QStringLiteral("0.0"), false, QString(), 0, -1));
    }
}

// ---- voice clips ----

QUrl ChatController::startRecord()
{
    const QString base = DataManager::getInstance()->getTempDir() + QDir::separator()
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss"));
    // A second clip within the same second gets a name of its own.
    QString path = base;
    // Tries base, then base-2, base-3 and so on until a name is free.
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = base + QLatin1Char('-') + QString::number(n);
    // An empty URL tells the caller that recording did not start; the path is returned only when
    // the audio tools report 0.
    return m_pAudioTools->startRecord(path) == 0 ? QUrl::fromLocalFile(path) : QUrl();
}

void ChatController::stopRecord()
{
    m_pAudioTools->stopRecord();
}

// Expects URL text such as startRecord returns. A bare path has no file scheme, so toLocalFile()
// would turn it into an empty string.
void ChatController::startPlayRecord(QString strFile)
{
    m_pAudioTools->startPlay(QUrl(strFile).toLocalFile());
}
