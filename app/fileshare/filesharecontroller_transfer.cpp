/*
 * Runs uploads and downloads from listing to final record. A transfer gets a record in the message
 * table and an item in a FileListModel, then either a slot and a library id or a place in the
 * queue of its direction. m_transfers maps running ids to their category and list, and status
 * reports find their row through it. At the end the outcome is recorded, the item removed and the
 * slot given back, which starts the next queued transfer. A finished upload is first announced to
 * the service, and its record stays open until the answer.
 */
#include "filesharecontroller.h"

#include "core.h"
#include "datamanager.h"
#include "desktopopener.h"
#include "eklog.h"
#include "ekfiletrans.h"
#include "ekofferedsize.h"
#include "ekutils.h"
#include "file.h"
#include "filelistmodel.h"
#include "filesharemsgtablemodel.h"
#include "filesharetablemodel.h"
#include "filesharetreemodel.h"
#include "mediamsgcontent.h"
#include "foldersharetablemodel.h"
#include "ftsharemsglistmodel.h"
#include "settingscontroller.h"
#include "utils.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQmlEngine>
#include <QRegularExpression>

using EKSDK_NAMESPACE::EkFileTransItem;
using EKSDK_NAMESPACE::EkUtils;

namespace {

const QString kPreparing = QStringLiteral("文件加密中...");
// finishTransfer casts the library's mode to int and compares it with these two, so they have to
// agree with the library's values.
const int kUpload = 1;
const int kDownload = 2;

QString now()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

// The file server's time of a transfer as the records keep it; empty while it is not known.
QString serverTimeText(const EkFileTransItem &item)
{
    if (item.serverTime.isEmpty())
        return QString();
    // The server writes the month without a leading zero, so month 3 comes out as 03. A text that
    // does not parse gives an empty string as well.
    return QDateTime::fromString(item.serverTime, QStringLiteral("yyyy-M-dd hh:mm:ss"))
        .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

// The guid is put into the extra map by newItem; a queued item's guid is read back from the same
// map through ExtraRole.
QString guidOf(const File *file)
{
    return file->Extra().value(QStringLiteral("guid")).toString();
}

// The first argument, -1, is the transfer id of an item the library has not taken yet; cancelFile
// recognises a queued item by it. Each item gets a fresh guid.
File *newItem(int msgid, bool send, const QString &filepath, const QString &localname, const QString &remotename,
    const QString &createdate, const QString &suffix, const QString &totalsize)
{
    const QVariantMap extra { { QStringLiteral("guid"), DataManager::getInstance()->createNewMsgId().toString() } };
    return new File(-1, msgid, send, filepath, localname, remotename, createdate, suffix, totalsize, extra,
        QStringLiteral("0B"), QStringLiteral("0KB/s"), QStringLiteral("0.0"), false, QString(), 0, -1);
}

} // namespace

QString FileShareController::progressText(qint64 done, qint64 total)
{
    // A total of 0 gives "0.000" instead of a division by zero; 1 of 3 bytes gives "0.333".
    const double fraction = total > 0 ? double(done) / double(total) : 0.0;
    return QString::number(fraction, 'f', 3);
}

void FileShareController::changeCount(int delta)
{
    m_transferCount += delta;
    emit fileTransCountChanged(m_transferCount);
}

// Returns a reference so that callers can count the member itself up and down. Anything but
// kUpload means the download side, here and in queueOf, so a mode from outside has to be checked
// first.
int &FileShareController::slotsOf(int mode)
{
    return mode == kUpload ? m_uploadSlots : m_downloadSlots;
}

QList<FileShareController::Queued> &FileShareController::queueOf(int mode)
{
    return mode == kUpload ? m_uploadQueue : m_downloadQueue;
}

// Rows shift as items end, so a row is looked up afresh by transfer id each time. A null list
// gives -1.
int FileShareController::rowOfTransfer(FileListModel *list, int transid) const
{
    for (int row = 0; list && row < list->rowCount(); ++row) {
        if (list->data(list->index(row), FileListModel::TransIdRole).toInt() == transid)
            return row;
    }
    return -1;
}

// Finds queued items, which all share the transfer id -1 and can be told apart only by message id.
int FileShareController::rowOfRecord(FileListModel *list, int msgid) const
{
    for (int row = 0; list && row < list->rowCount(); ++row) {
        if (list->data(list->index(row), FileListModel::MsgIdRole).toInt() == msgid)
            return row;
    }
    return -1;
}

int FileShareController::addFileShareMsgRecord(QVariantMap map, int mode)
{
    // Replaces any state the caller put in the map: a new record starts as listed in its
    // direction.
    map.insert(QStringLiteral("filestate"),
        int(mode == kUpload ? FileShareMsgTableModel::Listed : FileShareMsgTableModel::ListedDownload));
    return recordTable()->addFileShareMsg(map);
}

// Marks as failed the records that an earlier run left listed. It does this once per organisation
// and account in a run, because a second sweep would also fail transfers listed since then.
void FileShareController::failTransfersCutShort()
{
    const QString orgId = DataManager::getInstance()->orgId();
    // Before the first log-in has named the organisation and the account, no record is theirs.
    if (orgId.isEmpty() || DataManager::getInstance()->getMyself()->ekid == 0)
        return;
    const QString account = orgId + QLatin1Char('/') + ownText();
    if (m_sweptAccounts.contains(account))
        return;
    m_sweptAccounts.insert(account);
    const int failed = recordTable()->failListed(now());
    if (failed > 0) {
        EkLog_Warning(QStringLiteral("eksdk"),
            QStringLiteral("FileShareController: %1 transfer(s) cut short by the end of an earlier run").arg(failed));
        refreshRecords();
    }
}

void FileShareController::refreshRecords()
{
    // Made on first use, and again after delFTShareMsgModel has deleted it.
    if (!m_recordList)
        m_recordList = new FTShareMsgListModel(nullptr);
    m_recordList->refresh();
}

// Finds the list for a transfer or makes it. FSOrg has one list per direction, shared by all
// rooms, so the room id matters only when the list is made. Other categories have one list per
// room that holds uploads and downloads together, and the mode is not looked at.
QObject *FileShareController::getFileModel(QString strRoomId, int filetransmode, FSCategory category)
{
    if (strRoomId.isEmpty())
        strRoomId = ownText();
    if (category == FSOrg) {
        FileListModel **list = filetransmode == kUpload ? &m_orgUploadList
            : filetransmode == kDownload                 ? &m_orgDownloadList
                                                         : nullptr;
        // A mode that is neither upload nor download has no organisation list; callers that pass
        // one get null.
        if (!list)
            return nullptr;
        if (!*list)
            *list = new FileListModel(strRoomId, 3, this);
        return *list;
    }
    for (FileListModel *list : qAsConst(m_circleLists)) {
        if (list->id() == strRoomId)
            return list;
    }
    auto *list = new FileListModel(strRoomId, 3, this);
    m_circleLists << list;
    return list;
}

// Looks without making: a list that does not exist yet counts as 0.
int FileShareController::getFileCount(QString strRoomId, int filetransmode, FSCategory category)
{
    if (category == FSOrg) {
        const FileListModel *list = filetransmode == kUpload ? m_orgUploadList
            : filetransmode == kDownload                      ? m_orgDownloadList
                                                              : nullptr;
        return list ? list->rowCount() : 0;
    }
    for (const FileListModel *list : qAsConst(m_circleLists)) {
        if (list->id() == strRoomId)
            return list->rowCount();
    }
    return 0;
}

bool FileShareController::transferPointsInto(FileListModel *list) const
{
    // Running transfers and queue entries both hold plain pointers to their list, so both have to
    // be searched before a list is deleted.
    for (const auto &entry : m_transfers) {
        if (entry.second == list)
            return true;
    }
    for (const QList<Queued> *queue : { &m_uploadQueue, &m_downloadQueue }) {
        for (const Queued &queued : *queue) {
            if (queued.list == list)
                return true;
        }
    }
    return false;
}

// A list that a running or queued transfer still points into is kept.
void FileShareController::delFileModel(QString strRoomId, FSCategory category)
{
    if (category == FSOrg) {
        for (FileListModel **list : { &m_orgUploadList, &m_orgDownloadList }) {
            if (*list && !transferPointsInto(*list)) {
                // Deleting a list still in use would leave those pointers dangling when the next
                // status report or free slot arrives.
                delete *list;
                *list = nullptr;
            }
        }
        return;
    }
    // Backwards, so that taking an entry out does not shift the ones still to be visited.
    for (int i = m_circleLists.size() - 1; i >= 0; --i) {
        FileListModel *list = m_circleLists.at(i);
        if (list->id() == strRoomId && !transferPointsInto(list))
            delete m_circleLists.takeAt(i);
    }
}

void FileShareController::listItem(File *file, FileListModel *list, int mode)
{
    list->addFile(file);
    // Signals the step from empty to one item; endItem signals the way back to empty.
    if (list->rowCount() == 1)
        emit fileTransImageChanged(mode);
}

// Hands one transfer to the library; the transfer id, or a negative refusal with the slot given
// back. A download is held to the size the listing gave (sizeText); one it names none for fails.
int FileShareController::startTransfer(const QString &fileUrl, const QString &remote, const QString &sizeText,
    const QString &guid, FileListModel *list, FSCategory category, int mode)
{
    const QString path = QDir::toNativeSeparators(QUrl(fileUrl).toLocalFile());
    // The slot is taken before the call and given back on refusal, so a negative result leaves the
    // slot count as it was. After a success it stays taken until startFileTransFromQueue returns
    // it.
    --slotsOf(mode);
    const int id = mode == kUpload
        ? m_fileTrans->uploadFile(path, remote, guid, 2)
        : m_fileTrans->downloadFile(true, remote, path, guid, 2, EKSDK_NAMESPACE::EkOfferedSize::ofOffer(sizeText));
    if (id < 0) {
        EkLog_Warning(QStringLiteral("eksdk"), QStringLiteral("FileShareController::startTransfer: refused with %1").arg(id));
        ++slotsOf(mode);
        return id;
    }
    // From here on status reports for this id are handled; slot_onTransStatusChanged ignores ids
    // that are not in the map.
    m_transfers.insert(id, qMakePair(category, list));
    return id;
}

void FileShareController::endItem(FileListModel *list, int row, int mode)
{
    list->removeFile(list->index(row));
    if (list->rowCount() == 0)
        emit fileTransImageChanged(mode);
}

// For an item the library refused. It lowers the count raised when the item was listed, but frees
// no slot, since startTransfer has already done so.
void FileShareController::failRecord(int msgid, int mode)
{
    recordTable()->setOutcome(msgid,
        mode == kUpload ? FileShareMsgTableModel::UploadFailed : FileShareMsgTableModel::DownloadFailed, now());
    refreshRecords();
    changeCount(-1);
}

// Starts the item now or queues it, then lists it. An item the library refuses is not listed: its
// record shows it failed.
void FileShareController::finishListing(File *file, FileListModel *list, FSCategory category, int mode)
{
    // A queue entry finds its item by message id, so the id must be valid and unique within the
    // list.
    if (file->MsgId() < 0 || list->findFile(file->MsgId()))
        file->setMsgId(list->createInitailMsgId());
    if (slotsOf(mode) < 1) {
        file->setSpeed(FileListModel::queuedText());
        // The entry holds the message id rather than the item, which may be cancelled and gone
        // before its turn comes.
        queueOf(mode) << Queued { file->MsgId(), list, category };
    } else {
        const int id
            = startTransfer(file->FilePath(), file->RemoteName(), file->TotalSize(), guidOf(file), list, category, mode);
        if (id < 0) {
            // The record is failed before the delete, because it needs the item's message id. The
            // item is in no list yet, so it has to be deleted here.
            failRecord(file->MsgId(), mode);
            delete file;
            return;
        }
        // Set before listing, so that the row carries its transfer id from the start and a cancel
        // does not take it for a queued one.
        file->setId(id);
    }
    listItem(file, list, mode);
}

// The record of an upload as it is listed; sharepath only when targetKnown. The share list is kept
// as JSON, so that the upload can go again to the same place.
int FileShareController::recordUpload(const QUrl &fileUrl, const QString &remote, int sharetype,
    const QVariantList &shareuser, const QString &sharepath, bool targetKnown, FSCategory category)
{
    const QFileInfo info(QDir::toNativeSeparators(fileUrl.toLocalFile()));
    QVariantMap record { { QStringLiteral("filename"), info.fileName() }, { QStringLiteral("suffix"), info.suffix() },
        { QStringLiteral("remotename"), remote }, { QStringLiteral("filepath"), fileUrl.toString() },
        { QStringLiteral("editdate"), now() }, { QStringLiteral("totalsize"), EkUtils::getFileSize(info.size()) },
        { QStringLiteral("shareuser"),
            QString::fromUtf8(QJsonDocument(QJsonArray::fromVariantList(shareuser)).toJson(QJsonDocument::Compact)) },
        { QStringLiteral("filesharetype"), sharetype }, { QStringLiteral("category"), int(category) } };
    // The files of a folder upload are recorded before their folder has an id. Their path is left
    // out here and written by endFolderUpload; until then reuploadRecord has no target for them.
    if (targetKnown)
        record.insert(QStringLiteral("sharepath"), sharepath);
    return addFileShareMsgRecord(record, kUpload);
}

void FileShareController::sendFile(QString strRoomId, QUrl fileUrl, QString strRemoteName, int sharetype,
    QVariantList shareuser, int edittype, QString sharepath, FSCategory category)
{
    const int msgid = recordUpload(fileUrl, strRemoteName, sharetype, shareuser, sharepath, true, category);
    listUpload(msgid, strRoomId, fileUrl, strRemoteName, sharetype, shareuser, edittype, sharepath, category);
}

// The recorded upload listed and started or queued.
void FileShareController::listUpload(int msgid, const QString &roomId, const QUrl &fileUrl, const QString &remote,
    int sharetype, const QVariantList &shareuser, int edittype, const QString &sharepath, FSCategory category)
{
    // Raised once per listed item and lowered when it is refused, cancelled or finished.
    changeCount(1);
    const QFileInfo info(QDir::toNativeSeparators(fileUrl.toLocalFile()));
    SettingsController::getInstance()->setValue(QStringLiteral("file:///") + info.absolutePath(),
        QStringLiteral("uploadpath"), QStringLiteral("filetranspath"));
    // Not every file system keeps a birth time; the last change stands in for it.
    const QDateTime born = info.birthTime().isValid() ? info.birthTime() : info.lastModified();
    auto *list = static_cast<FileListModel *>(getFileModel(roomId, kUpload, category));
    File *file = newItem(msgid, true, fileUrl.toString(), info.fileName(), remote,
        born.toString(QStringLiteral("yyyy-MM-dd")), info.suffix(), EkUtils::getFileSize(info.size()));
    // The target is kept on the item because announceFinished reads it back from the row once the
    // upload is done.
    file->setShareType(sharetype);
    file->setShareList(shareuser);
    file->setSharePath(sharepath);
    file->setEditType(edittype);
    finishListing(file, list, category, kUpload);
}

// Returns an empty string when the upload was started again, otherwise the message that tells why
// not. A failed check returns before the old record is removed, so that record stays.
QString FileShareController::reuploadRecord(int id)
{
    const QVariantMap record = recordTable()->failedUpload(id);
    if (record.isEmpty())
        return tr("只有上传失败的文件可以重新上传");
    const QUrl url(record.value(QStringLiteral("filepath")).toString());
    // The file must still be there under the recorded path; a folder in its place is refused too.
    if (!url.isLocalFile() || !QFileInfo(url.toLocalFile()).isFile())
        return tr("文件已修改或者删除");
    if (!record.value(QStringLiteral("targetknown")).toBool())
        return tr("上传的目标文件夹未知，请重新上传整个文件夹");
    // Turns the JSON text written by recordUpload back into the share list.
    const QVariantList shareuser
        = QJsonDocument::fromJson(record.value(QStringLiteral("shareuser")).toString().toUtf8()).array().toVariantList();
    const auto category = FSCategory(record.value(QStringLiteral("category")).toInt());
    // The new upload has its own record; the failed one gives way to it.
    recordTable()->cleanFileShareMsgById(id);
    // Sent with edittype 0, as a new file, and with an empty remote name, so nothing of the failed
    // attempt's name is reused.
    sendFile(ownText(), url, QString(), record.value(QStringLiteral("filesharetype")).toInt(), shareuser, 0,
        record.value(QStringLiteral("sharepath")).toString(), category);
    refreshRecords();
    return QString();
}

void FileShareController::sendFiles(QString strRoomId, QList<QUrl> fileUrls, int sharetype, int edittype,
    QVariant shareuser, QString sharepath, FSCategory category)
{
    QVariantList shareList;
    // The users come as plain ids and leave as { user: id } maps, the form the requests and
    // spaceRoom expect.
    for (const QVariant &user : shareuser.toList())
        shareList << QVariantMap { { QStringLiteral("user"), user.toString() } };
    // A folder goes up with its whole content through sendFolder, which takes neither edittype nor
    // category: its files go as new ones in FSOrg.
    for (const QUrl &url : fileUrls) {
        if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isDir())
            sendFolder(strRoomId, url, sharetype, shareList, sharepath);
        else
            sendFile(strRoomId, url, QString(), sharetype, shareList, edittype, sharepath, category);
    }
}

// One listed file to target; the record, the item and the queue or transfer as for an upload.
void FileShareController::queueDownload(const QString &roomid, const QVariantMap &row, const QUrl &target,
    int sharetype, FSCategory listCategory, const QString &sharePath, int downloadtype)
{
    changeCount(1);
    const QString path = QDir::toNativeSeparators(target.toLocalFile());
    const QString fileName = QFileInfo(path).fileName();
    const QString md5 = row.value(QStringLiteral("md5")).toString();
    // A listing that gives no size holds the download to none.
    const QString size = row.value(QStringLiteral("filesize")).isNull()
        ? QString()
        : EkUtils::getFileSize(row.value(QStringLiteral("filesize")).toLongLong());
    const QString suffix = row.value(QStringLiteral("suffix")).toString();
    // Unlike an upload's record, this one keeps "shareuser" as the plain user text, not as JSON,
    // and has no share path.
    const int msgid = addFileShareMsgRecord({ { QStringLiteral("filename"), fileName },
        { QStringLiteral("suffix"), suffix }, { QStringLiteral("remotename"), md5 },
        { QStringLiteral("filepath"), target.toString() }, { QStringLiteral("editdate"), now() },
        { QStringLiteral("totalsize"), size }, { QStringLiteral("shareuser"), row.value(QStringLiteral("user")).toString() },
        { QStringLiteral("filesharetype"), sharetype } },
        kDownload);
    auto *list = static_cast<FileListModel *>(getFileModel(roomid, kDownload, listCategory));
    File *file = newItem(msgid, false, target.toString(), fileName, md5, row.value(QStringLiteral("createdate")).toString(),
        suffix, size);
    file->setShareType(sharetype);
    file->setSharePath(sharePath);
    file->setDownloadType(downloadtype);
    finishListing(file, list, listCategory, kDownload);
}

// The listing's name passes through pathInFolder before it becomes part of a path; callers should
// come here instead of joining folder and name themselves.
QUrl FileShareController::freeTarget(const QString &folder, const QVariantMap &row)
{
    const QString path = MediaMsgContent::pathInFolder(
        folder, row.value(QStringLiteral("filename")).toString(), row.value(QStringLiteral("md5")).toString());
    return DataManager::getInstance()->getDownLoadFileUrl(QUrl::fromLocalFile(path));
}

void FileShareController::downloadFile(
    QString strRoomId, int index, QUrl fileUrl, int sharetype, int downloadtype, FSCategory category)
{
    if (index < 0 || index >= m_treeModel->rowCount())
        return;
    const QModelIndex at = m_treeModel->index(index, 0);
    const QVariantMap row = at.data(FileShareTreeModel::ModelDataRole).toMap();
    // Type 1 is a download to be opened afterwards: it goes to the temporary folder and fileUrl is
    // ignored. Other types go where the caller says.
    const QUrl target = downloadtype == 1 ? freeTarget(DataManager::getInstance()->getTempDir(), row) : fileUrl;
    // Shows the name the file will have on disk. The row was copied before, so the download still
    // works with the values of the listing.
    m_treeModel->setData(at, QFileInfo(target.toLocalFile()).fileName(), FileShareTreeModel::FileNameRole);
    queueDownload(strRoomId, row, target, sharetype, category, row.value(QStringLiteral("parentid")).toString(),
        downloadtype);
}

void FileShareController::downloadFiles(QString strRoomid, QVariantList list, int sharetype, FSCategory category)
{
    Q_UNUSED(category)
    for (const QVariant &id : list) {
        const int index = m_treeModel->rowOfId(QStringLiteral("file"), id.toInt());
        if (index < 0)
            continue;
        const QVariantMap row = m_treeModel->index(index, 0).data(FileShareTreeModel::ModelDataRole).toMap();
        // Several files go to the default folder without asking for a target, and with download
        // type 0 none is opened at the end.
        queueDownload(strRoomid, row, freeTarget(Core::getInstance()->getDefaultDir(), row), sharetype, FSOrg,
            QString(), 0);
    }
}

// Returns the number of files queued, not of folders; an id without a stored folder adds nothing.
int FileShareController::downloadFolders(QString strRoomid, QVariantList list, int sharetype)
{
    int queued = 0;
    for (const QVariant &id : list) {
        const QVariantMap folder = folderTable()->getFolderInfoById(id.toInt());
        const QString shareid = folder.value(QStringLiteral("shareid")).toString();
        if (shareid.isEmpty())
            continue;
        const QString named = MediaMsgContent::pathInFolder(Core::getInstance()->getDefaultDir(),
            folder.value(QStringLiteral("foldername")).toString(), QStringLiteral("folder"));
        const QString target
            = DataManager::getInstance()->getDownLoadFileUrl(QUrl::fromLocalFile(named)).toLocalFile();
        // Fresh for each chosen folder: one that is chosen itself and also lies inside another
        // chosen folder is fetched in both places.
        QSet<QString> visited;
        queued += queueFolderTree(strRoomid, sharetype, shareid, target, visited);
    }
    return queued;
}

// The folder made on disk, its files queued into it, its folders the same way below it; every
// name confined to its parent, a folder met twice (a loop in the listing) taken once.
int FileShareController::queueFolderTree(
    const QString &roomid, int sharetype, const QString &shareid, const QString &folder, QSet<QString> &visited)
{
    if (visited.contains(shareid) || folder.isEmpty())
        return 0;
    // Noted before going deeper, which is what ends a loop: with A holding B and B holding A, the
    // second visit to A returns 0.
    visited.insert(shareid);
    // A folder that cannot be made takes everything below it out of the download, while its
    // siblings go on.
    if (!QDir().mkpath(folder)) {
        EkLog_Warning(QStringLiteral("eksdk"), QStringLiteral("FileShareController: cannot make the folder %1").arg(folder));
        return 0;
    }
    const QVariantList files = fileTable()->getFileShareInfoByPath(roomid, sharetype, shareid);
    for (const QVariant &file : files)
        queueDownload(roomid, file.toMap(), freeTarget(folder, file.toMap()), sharetype, FSOrg, QString(), 0);
    // Counts the files listed here, including those the library refused at once.
    int queued = files.size();
    // Folders inside keep their plain path and may already exist, which mkpath accepts; only the
    // topmost one went through getDownLoadFileUrl.
    for (const QVariant &inner : folderTable()->getFolderShareInfoByPath(roomid, sharetype, shareid)) {
        const QVariantMap sub = inner.toMap();
        queued += queueFolderTree(roomid, sharetype, sub.value(QStringLiteral("shareid")).toString(),
            MediaMsgContent::pathInFolder(folder, sub.value(QStringLiteral("foldername")).toString(),
                QStringLiteral("folder")),
            visited);
    }
    return queued;
}

// Gives back the slot of a transfer that has ended and fills free slots from the queue. It adds
// the slot itself, so call it once per ended transfer and not for a queued or refused item, which
// holds none.
void FileShareController::startFileTransFromQueue(QString roomid, int filetransmode)
{
    Q_UNUSED(roomid)
    if (filetransmode != kUpload && filetransmode != kDownload)
        return;
    ++slotsOf(filetransmode);
    QList<Queued> &queue = queueOf(filetransmode);
    // A refused start returns its slot, so the loop moves on to the next entry. With one slot free
    // and three entries queued, a refusal of the first lets the second start and the third waits.
    while (slotsOf(filetransmode) > 0 && !queue.isEmpty()) {
        const Queued next = queue.takeFirst();
        FileListModel *list = next.list;
        const int row = rowOfRecord(list, next.msgid);
        // The item has left its list, so the entry is dropped without using the slot.
        if (row < 0)
            continue;
        const QModelIndex at = list->index(row);
        const int id = startTransfer(at.data(FileListModel::FilePathRole).toString(),
            at.data(FileListModel::RemoteNameRole).toString(), at.data(FileListModel::TotalSizeRole).toString(),
            at.data(FileListModel::ExtraRole).toMap().value(QStringLiteral("guid")).toString(), list, next.category,
            filetransmode);
        if (id < 0) {
            failRecord(next.msgid, filetransmode);
            endItem(list, row, filetransmode);
            continue;
        }
        // Without the id the row would still look queued, and status reports would not find it.
        list->setData(at, id, FileListModel::TransIdRole);
    }
}

int FileShareController::cancelledState(int mode)
{
    return mode == kUpload ? FileShareMsgTableModel::UploadCancelled : FileShareMsgTableModel::DownloadCancelled;
}

void FileShareController::cancelFile(QString strRoomid, int index, int filetransmode, FSCategory category)
{
    if (filetransmode != kUpload && filetransmode != kDownload)
        return;
    auto *list = static_cast<FileListModel *>(getFileModel(strRoomid, filetransmode, category));
    if (!list || index < 0 || index >= list->rowCount())
        return;
    const QModelIndex at = list->index(index);
    const int transid = at.data(FileListModel::TransIdRole).toInt();
    const int msgid = at.data(FileListModel::MsgIdRole).toInt();
    const bool send = at.data(FileListModel::SendRole).toBool();
    // A circle's list mixes both directions, so the item's own flag decides which queue, slot and
    // outcome apply, not the mode passed in.
    const int mode = send ? kUpload : kDownload;
    // Still queued: the library does not know it and it holds no slot, so its queue entry goes and
    // startFileTransFromQueue is not called.
    if (transid == -1) {
        changeCount(-1);
        QList<Queued> &queue = queueOf(mode);
        for (int i = 0; i < queue.size(); ++i) {
            // Both are compared because a message id is made unique only within its own list.
            if (queue.at(i).msgid == msgid && queue.at(i).list == list) {
                queue.removeAt(i);
                break;
            }
        }
        // The record shows the cancel, as for a running transfer.
        recordTable()->setOutcome(msgid, cancelledState(mode), QString());
        refreshRecords();
        endItem(list, index, mode);
        return;
    }
    m_fileTrans->cancel(transid);
    if (!m_transfers.contains(transid))
        return;
    changeCount(-1);
    const EkFileTransItem item = m_fileTrans->getItem(transid);
    const QDateTime serverTime = Utils::getInstance()->formatStr2DateTime(item.serverTime);
    // The time is the file server's, or empty if the transfer was stopped before one was known.
    recordTable()->setOutcome(msgid, cancelledState(mode),
        item.serverTime.isEmpty() ? QString() : serverTime.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    refreshRecords();
    endItem(list, index, mode);
    // Frees the slot at once. The entry in m_transfers stays until the library reports the cancel,
    // and slot_onTransStatusChanged then removes it.
    startFileTransFromQueue(list->id(), mode);
}

// Cancels from the last row up, so that queued items leave their queue before the running one
// gives its slot back.
void FileShareController::cancelFiles(QString strRoomid)
{
    // Comes first, so that a folder upload still waiting for an answer cannot queue its files
    // after the lists were emptied.
    cancelFolderUploads();
    for (const int mode : { kUpload, kDownload }) {
        // Only the two organisation lists are emptied; transfers in circle lists go on.
        FileListModel *list = mode == kUpload ? m_orgUploadList : m_orgDownloadList;
        if (!list)
            continue;
        for (int row = list->rowCount() - 1; row >= 0; --row)
            cancelFile(strRoomid, row, mode, FSOrg);
    }
}

QObject *FileShareController::getFTShareMsgModel()
{
    refreshRecords();
    // The model has no parent, so the QML engine could otherwise take it over and collect it while
    // m_recordList still points to it.
    QQmlEngine::setObjectOwnership(m_recordList, QQmlEngine::CppOwnership);
    return m_recordList;
}

void FileShareController::delFTShareMsgModel()
{
    // The null pointer is what makes refreshRecords build a new model the next time.
    delete m_recordList;
    m_recordList = nullptr;
}

void FileShareController::cleanFileShareMsgRecordById(int id)
{
    recordTable()->cleanFileShareMsgById(id);
    refreshRecords();
}

void FileShareController::cleanAllFileShareMsgRecord()
{
    recordTable()->cleanFileShareMsgs();
    refreshRecords();
}

void FileShareController::slot_onTransStatusChanged(EkFileTransItem item)
{
    const auto found = m_transfers.constFind(item.transId);
    if (found == m_transfers.constEnd())
        return;
    // Category and list are copied out first, because the iterator is no longer valid once the
    // entry is removed.
    const FSCategory category = found.value().first;
    FileListModel *list = found.value().second;
    // cancelFile has already written the record, removed the row and freed the slot, so just the
    // bookkeeping of the id is left.
    if (item.status == EKSDK_NAMESPACE::StatusCancelled) {
        m_fileTrans->remove(item.transId);
        m_transfers.remove(item.transId);
        return;
    }
    if (item.status == EKSDK_NAMESPACE::StatusFinished || item.status == EKSDK_NAMESPACE::StatusFailed) {
        finishTransfer(item, category, list);
        return;
    }
    const int row = rowOfTransfer(list, item.transId);
    if (row < 0)
        return;
    const QModelIndex at = list->index(row);
    switch (item.status) {
    case EKSDK_NAMESPACE::StatusLoggingIn:
        if (item.mode == EKSDK_NAMESPACE::ModeUpload) {
            // The remote name of an upload comes with this report and has to reach the row:
            // announceFinished sends it later as the file's md5.
            list->setData(at, item.remoteName, FileListModel::RemoteNameRole);
            list->setData(at, FileListModel::connectingText(), FileListModel::SpeedRole);
        }
        break;
    case EKSDK_NAMESPACE::StatusConnecting:
        list->setData(at, FileListModel::connectingText(), FileListModel::SpeedRole);
        break;
    case EKSDK_NAMESPACE::StatusPreparing:
        list->setData(at, kPreparing, FileListModel::SpeedRole);
        break;
    case EKSDK_NAMESPACE::StatusTransferring:
        list->setData(at, progressText(item.doneBytes, item.totalBytes), FileListModel::ProgressRole);
        break;
    default:
        break;
    }
}

// Ends a transfer that finished or failed. If its row is gone, count and record are left alone,
// but the id is still removed and the slot given back.
void FileShareController::finishTransfer(const EkFileTransItem &item, FSCategory category, FileListModel *list)
{
    const int mode = int(item.mode);
    const int row = rowOfTransfer(list, item.transId);
    if (row >= 0) {
        changeCount(-1);
        const QModelIndex at = list->index(row);
        const int msgid = at.data(FileListModel::MsgIdRole).toInt();
        const bool finished = item.status == EKSDK_NAMESPACE::StatusFinished;
        int state = -1;
        if (mode == kUpload)
            state = finished ? FileShareMsgTableModel::UploadDone : FileShareMsgTableModel::UploadFailed;
        else if (mode == kDownload)
            state = finished ? FileShareMsgTableModel::DownloadDone : FileShareMsgTableModel::DownloadFailed;
        // Must run while the row exists, as it reads the target from there, and before the record
        // is written, as it can change the outcome.
        if (finished)
            state = announceFinished(item, category, list, row, state);
        // An upload announced to the service stays listed until the service answers.
        if (state != FileShareMsgTableModel::Listed) {
            recordTable()->setOutcome(msgid, state, serverTimeText(item));
            refreshRecords();
        }
        endItem(list, row, mode);
    }
    m_fileTrans->remove(item.transId);
    m_transfers.remove(item.transId);
    // Last, because it may start new transfers; the old one has to be out of the list and the map
    // by then.
    startFileTransFromQueue(list->id(), mode);
}

// The follow-up request of a finished transfer; a download into the temporary folder is opened
// once its content matches its name. The record's state, which a mismatch turns into a failure;
// Listed while the service has still to answer an upload's announcement.
int FileShareController::announceFinished(
    const EkFileTransItem &item, FSCategory category, FileListModel *list, int row, int state)
{
    const QModelIndex at = list->index(row);
    const QString remote = at.data(FileListModel::RemoteNameRole).toString();
    const QString name = at.data(FileListModel::LocalNameRole).toString();
    const QString created = at.data(FileListModel::CreateDateRole).toString();
    const int sharetype = list->data(at, FileListModel::ShareTypeRole).toInt();
    const QVariantList sharelist = list->data(at, FileListModel::ShareListRole).toList();
    const int edittype = list->data(at, FileListModel::EditTypeRole).toInt();
    const QString sharepath = list->data(at, FileListModel::SharePathRole).toString();
    if (item.mode == EKSDK_NAMESPACE::ModeUpload) {
        Announcement pending;
        pending.family = category == FSCircle ? FSCircle : FSOrg;
        // Ties the announcement to its record, which outlives the item: the row is removed right
        // after this while the record stays listed.
        pending.msgid = at.data(FileListModel::MsgIdRole).toInt();
        pending.edittype = edittype;
        pending.md5 = remote;
        pending.fileName = name;
        pending.editdate = serverTimeText(item);
        const bool sent = announce(pending, QString::number(DataManager::getInstance()->getMyself()->ekid),
            item.totalBytes, created, sharetype, sharelist, sharepath);
        // Not sent means the content is already stored and no answer will come, so the record
        // closes now with the state passed in.
        return sent ? int(FileShareMsgTableModel::Listed) : state;
    }
    const QString path = QUrl(at.data(FileListModel::FilePathRole).toString()).toLocalFile();
    // A mismatch ends here: the download is neither reported to the service nor opened.
    if (!contentMatches(path, remote))
        return FileShareMsgTableModel::DownloadFailed;
    uploadFileRecord(list->id(), remote, item.totalBytes, name, created, sharetype, sharelist, edittype, sharepath,
        category);
    if (at.data(FileListModel::DownloadTypeRole).toInt() == 1)
        openDownloaded(path);
    return state;
}

// A name of 32 hexadecimal digits is the content's MD5; other names are not checked.
bool FileShareController::contentMatches(const QString &path, const QString &remote)
{
    static const QRegularExpression md5(QStringLiteral("^[0-9a-fA-F]{32}$"));
    if (!md5.match(remote).hasMatch())
        return true;
    // Case is ignored because the pattern admits upper and lower case digits alike.
    return EkUtils::getFileMd5(path).compare(remote, Qt::CaseInsensitive) == 0;
}

// Web addresses pass by their scheme. A local file passes only when it exists and lies below the
// temporary or the default download folder.
bool FileShareController::mayOpen(const QUrl &url)
{
    if (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))
        return true;
    if (!url.isLocalFile())
        return false;
    // Resolves links and ".." first, so that the comparison sees where the file really lies. A
    // file that does not exist gives an empty path.
    const QString file = QFileInfo(url.toLocalFile()).canonicalFilePath();
    if (file.isEmpty())
        return false;
    for (const QString &folder : { DataManager::getInstance()->getTempDir(), Core::getInstance()->getDefaultDir() }) {
        const QString root = QDir(folder).canonicalPath();
        // The added slash keeps a neighbour with the same beginning out: a root of /data/in does
        // not admit /data/inbox/a.txt.
        if (!root.isEmpty() && file.startsWith(root + QLatin1Char('/')))
            return true;
    }
    return false;
}

// Returns false both for a target that mayOpen refuses and for one the desktop fails to open; the
// caller cannot tell the two apart.
bool FileShareController::openFile(QString url)
{
    const QUrl target(url);
    if (!mayOpen(target))
        return false;
    if (!target.isLocalFile())
        return DesktopOpener::openWeb(target);
    return DesktopOpener::openFile(target.toLocalFile()) != DesktopOpener::Failed;
}

bool FileShareController::openRecord(int id, bool folder)
{
    using R = FileShareMsgTableModel;
    // The path comes from the record, looked up by id and own account. Another account's record
    // gives an empty path, which is not a local file and so returns false.
    const QString stored = recordTable()
                               ->selectOneRow({ R::FilePathRole },
                                   { { R::IdRole, id }, { R::LoginEkidRole, QString::number(DataManager::getInstance()->getMyself()->ekid) } })
                               .value(R::FilePathRole)
                               .toString();
    const QUrl url(stored);
    if (!url.isLocalFile())
        return false;
    const QFileInfo file(url.toLocalFile());
    const QString target = folder ? file.absolutePath() : file.absoluteFilePath();
    // To open the folder it is enough that the folder exists, even if the file has been moved or
    // deleted since.
    if (!QFileInfo::exists(target) || (!folder && !file.isFile()))
        return false;
    return DesktopOpener::openFile(target) != DesktopOpener::Failed;
}

// Goes through openFile, so the location check in mayOpen applies to downloads too.
void FileShareController::openDownloaded(const QString &path)
{
    openFile(QUrl::fromLocalFile(path).toString());
}
