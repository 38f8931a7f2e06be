/*
 * Moves diary attachments to and from the service and keeps one list of transfers for the views. A
 * picked file is checked and described, then sent; a received one is looked up in the enclosure
 * table and fetched into the default folder. Both ways lead to placeTransfer, which starts the
 * transfer or queues it according to the free slots of its direction. Status reports arrive by
 * transfer id and update the list item, and the end of a transfer returns its slot and starts the
 * next queued one. Slots, queues, running transfers and cancelled ids must stay in step, because a
 * slot returned twice or not at all changes how many transfers can run.
 */
#include "diarycontroller.h"

#include "cdatabase.h"
#include "core.h"
#include "datamanager.h"
#include "desktopopener.h"
#include "eklog.h"
#include "ekfiletrans.h"
#include "ekofferedsize.h"
#include "ekutils.h"
#include "file.h"
#include "filelistmodel.h"
#include "filesharecontroller.h"
#include "functionenclosuretablemodel.h"
#include "mediamsgcontent.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

using EKSDK_NAMESPACE::EkFileTransItem;
using EKSDK_NAMESPACE::EkFileTransMode;
using EKSDK_NAMESPACE::EkUtils;

namespace {

const int kUpload = EKSDK_NAMESPACE::ModeUpload;
const int kDownload = EKSDK_NAMESPACE::ModeDownload;

QString key(const char *name)
{
    return QLatin1String(name);
}

QString now()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

QString localPathOf(const QString &url)
{
    // A URL that is not a local file gives an empty path.
    return QDir::toNativeSeparators(QUrl(url).toLocalFile());
}

FunctionEnClosureTableModel *enclosureTable()
{
    return qobject_cast<FunctionEnClosureTableModel *>(
        CDatabase::getInstance()->getModel(QStringLiteral("functionenclosure")));
}

QString failedText(int mode)
{
    return mode == kUpload ? QStringLiteral("上传失败") : QStringLiteral("下载失败");
}

QString doneText(int mode)
{
    return mode == kUpload ? QStringLiteral("上传成功") : QStringLiteral("下载成功");
}

QString alertText(const QString &name, const char *reason)
{
    return QStringLiteral("文件 ") + name + QString::fromUtf8(reason);
}

// The size is stored as display text, not as a byte count. There is no "packid" here, and that
// absence is what later marks the attachment as an upload.
QVariantMap newAttachment(const QUrl &url, const QFileInfo &info, const QString &md5)
{
    return { { key("enclosuremd5"), md5 }, { key("enclosurename"), info.fileName() },
        { key("suffix"), info.suffix() }, { key("enclosurepath"), url.toString() }, { key("editstatus"), 0 },
        { key("enclosuresize"), EkUtils::getFileSize(info.size()) },
        { key("enclosuretype"), DiaryController::getFileType(info.suffix()) }, { key("upload"), 1 },
        { key("createdate"), now() }, { key("functionid"), QString(QLatin1String("")) } };
}

// The item starts as queued with nothing transferred; placeTransfer corrects the text straight
// afterwards if a slot is free.
File *newItem(int msgid, bool send, const QString &fileUrl, const QString &name, const QString &md5,
    const QString &created, const QString &suffix, const QString &size, const QVariantMap &attachment)
{
    return new File(-1, msgid, send, fileUrl, name, md5, created, suffix, size, 2, attachment, QStringLiteral("0B"),
        FileListModel::queuedText(), QStringLiteral("0.0"), false, QString(QLatin1String("")), 0, -1);
}

bool holdsAttachment(const QVariantList &queue, const QString &md5)
{
    for (const QVariant &queued : queue) {
        if (queued.toMap().value(key("enclosuremd5")).toString() == md5)
            return true;
    }
    return false;
}

} // namespace

int DiaryController::getFileType(const QString &suffix)
{
    static const QStringList pictures { QStringLiteral("PNG"), QStringLiteral("JPG"), QStringLiteral("JPEG"),
        QStringLiteral("BMP"), QStringLiteral("GIF"), QStringLiteral("png"), QStringLiteral("jpg"),
        QStringLiteral("jpeg"), QStringLiteral("bmp"), QStringLiteral("gif") };
    // The comparison is case-sensitive: "jpg" and "JPG" give 0, while "Jpg" gives 1.
    return pictures.contains(suffix) ? 0 : 1;
}

QVariantList DiaryController::addDiaryEnClosureInfoList(QList<QUrl> list, QVariantList enclosuremd5list)
{
    QVariantList accepted;
    for (const QUrl &url : list) {
        const QFileInfo info(QDir::toNativeSeparators(url.toLocalFile()));
        // The size is tested before the MD5 is computed, so an oversized file is not read through.
        // A file of exactly 31457280 bytes (30 * 1024 * 1024) is still accepted, and a refused
        // file does not stop the rest of the list.
        if (info.size() > MaxEnclosureBytes) {
            emit uploadEnClosureErrAlert(alertText(info.fileName(), " 大小超过30M，无法上传！"));
            continue;
        }
        const QString md5 = EkUtils::getFileMd5(info.filePath());
        if (enclosuremd5list.contains(md5)) {
            emit uploadEnClosureErrAlert(alertText(info.fileName(), " 已上传，无法重复上传！"));
            continue;
        }
        accepted << newAttachment(url, info, md5);
    }
    return accepted;
}

// Returns a reference, so that ++ and -- on the result change the member itself. Every mode other
// than upload is taken as download, here and in queueOf.
int &DiaryController::slotsOf(int mode)
{
    return mode == kUpload ? m_uploadSlots : m_downloadSlots;
}

QVariantList &DiaryController::queueOf(int mode)
{
    return mode == kUpload ? m_uploadQueue : m_downloadQueue;
}

// Rows move when items are removed, so a row is looked up again for each use and not stored with
// the transfer.
int DiaryController::rowOfAttachment(const QString &md5) const
{
    for (int row = 0; row < m_transferList->rowCount(); ++row) {
        if (m_transferList->index(row).data(FileListModel::RemoteNameRole).toString() == md5)
            return row;
    }
    return -1;
}

int DiaryController::rowOfTransfer(int id) const
{
    for (int row = 0; row < m_transferList->rowCount(); ++row) {
        if (m_transferList->index(row).data(FileListModel::TransIdRole).toInt() == id)
            return row;
    }
    return -1;
}

void DiaryController::setItem(int row, const QVariant &value, int role)
{
    // A negative row is ignored, which lets callers pass on the result of a row lookup unchecked,
    // for example when the item has been removed during its transfer.
    if (row >= 0)
        m_transferList->setData(m_transferList->index(row), value, role);
}

void DiaryController::listAttachment(File *item)
{
    m_transferList->addFile(item);
    // Callers number a new item with the counter's current value, so it moves on only after the
    // item is listed. It does not go down on removal, so numbers are not reused.
    ++m_itemCounter;
}

bool DiaryController::pending(int mode, const QString &md5) const
{
    if (holdsAttachment(mode == kUpload ? m_uploadQueue : m_downloadQueue, md5))
        return true;
    for (const QVariantMap &attachment : m_transfers) {
        // Running transfers of both directions share one map; only downloads carry "packid". The
        // same MD5 may therefore be uploading while a download of it is still allowed.
        const bool download = attachment.contains(key("packid"));
        if (download == (mode == kDownload) && attachment.value(key("enclosuremd5")).toString() == md5)
            return true;
    }
    return false;
}

// Starts the transfer when its direction has a slot, else queues it; the item shows which.
void DiaryController::placeTransfer(int mode, const QVariantMap &attachment, const QString &localPath)
{
    const QString md5 = attachment.value(key("enclosuremd5")).toString();
    if (slotsOf(mode) >= 1) {
        startTransfer(mode, attachment, localPath, md5);
        return;
    }
    // The local path is not queued with the attachment; it is derived again from "enclosurepath"
    // when the transfer's turn comes.
    queueOf(mode) << attachment;
    const int row = rowOfAttachment(md5);
    // The item may be left from an earlier attempt and still hold that transfer's id; -1 keeps it
    // from being matched with a transfer while it waits.
    setItem(row, -1, FileListModel::TransIdRole);
    setItem(row, FileListModel::queuedText(), FileListModel::SpeedRole);
}

int DiaryController::startTransfer(int mode, const QVariantMap &attachment, const QString &localPath, const QString &md5)
{
    // The slot is taken before the library is called. From here it comes back on exactly one path:
    // a refused start below, the end of the transfer, or its removal from the list.
    --slotsOf(mode);
    const QString guid = DataManager::getInstance()->createNewMsgId().toString();
    // A download is held to the size the diary gave its attachment; one it names none for fails.
    const QString held = EKSDK_NAMESPACE::EkOfferedSize::ofOffer(attachment.value(key("enclosuresize")).toString());
    const int id = mode == kUpload ? m_fileTrans->uploadFile(localPath, md5, guid, 2)
                                   : m_fileTrans->downloadFile(true, md5, localPath, guid, 2, held);
    const int row = rowOfAttachment(md5);
    if (id < 0) {
        // No report ever comes for a refused start: its slot returns now and the item shows it.
        EkLog_Warning(
            QStringLiteral("eksdk"), QStringLiteral("DiaryController: attachment transfer refused with %1").arg(id));
        ++slotsOf(mode);
        setItem(row, -1, FileListModel::TransIdRole);
        setItem(row, failedText(mode), FileListModel::SpeedRole);
        return id;
    }
    // Reports are matched through this map and dropped for an unknown id, so the entry must exist
    // before the first report is handled. A refused start is never entered and so cannot return
    // its slot a second time.
    m_transfers.insert(id, attachment);
    setItem(row, id, FileListModel::TransIdRole);
    setItem(row, FileListModel::connectingText(), FileListModel::SpeedRole);
    return id;
}

void DiaryController::sendEnClosureFile(QVariant variant)
{
    const QVariantMap attachment = variant.toMap();
    const QString md5 = attachment.value(key("enclosuremd5")).toString();
    // An upload already queued or running is ignored. For this reason startFileTranFromQueue takes
    // an entry out of the queue before passing it here; left in, it would be seen as pending and
    // never start.
    if (pending(kUpload, md5))
        return;
    const QString url = attachment.value(key("enclosurepath")).toString();
    const QFileInfo info(localPathOf(url));
    // An item from an earlier attempt is used again, so a repeated upload does not add a second
    // row.
    if (rowOfAttachment(md5) < 0) {
        // Some file systems keep no creation time; the last modification then stands in for it.
        const QDateTime born = info.birthTime().isValid() ? info.birthTime() : info.lastModified();
        listAttachment(newItem(m_itemCounter, true, url, info.fileName(), md5,
            born.toString(QStringLiteral("yyyy-MM-dd")), info.suffix(), EkUtils::getFileSize(info.size()), attachment));
    }
    placeTransfer(kUpload, attachment, info.filePath());
}

QString DiaryController::downloadTarget(const QVariantMap &row, bool *alreadyThere)
{
    *alreadyThere = false;
    const QString folder = Core::getInstance()->getDefaultDir();
    if (folder.isEmpty())
        return QString();
    const QString md5 = row.value(key("enclosuremd5")).toString();
    // The name comes from the author's client, the MD5 from the server: only an entry of the folder.
    const QString path = MediaMsgContent::pathInFolder(folder, row.value(key("enclosurename")).toString(), md5);
    if (!QFileInfo::exists(path))
        return QDir::toNativeSeparators(path);
    // A file of that name counts as already downloaded only if its MD5 matches, ignoring the case
    // of the hex digits. A folder or a file with other content leads to a new name instead.
    if (QFileInfo(path).isFile() && EkUtils::getFileMd5(path).compare(md5, Qt::CaseInsensitive) == 0) {
        *alreadyThere = true;
        return QDir::toNativeSeparators(path);
    }
    // Another file holds the name: a free name beside it.
    return QDir::toNativeSeparators(
        DataManager::getInstance()->getDownLoadFileUrl(QUrl::fromLocalFile(path)).toLocalFile());
}

int DiaryController::downEnClosureFile(QString dailylogid, QString enclosuremd5)
{
    FunctionEnClosureTableModel *enclosures = enclosureTable();
    QVariantMap row = enclosures ? enclosures->getEnclosureInfo(dailylogid, enclosuremd5) : QVariantMap();
    // A missing table also ends here, because it leaves the row empty; the later uses of
    // enclosures rely on that.
    if (row.isEmpty() || pending(kDownload, enclosuremd5))
        return 0;
    bool alreadyThere = false;
    const QString target = downloadTarget(row, &alreadyThere);
    if (target.isEmpty()) {
        EkLog_Warning(QStringLiteral("eksdk"), QStringLiteral("DiaryController: no folder for attachments"));
        return 0;
    }
    const QString url = QUrl::fromLocalFile(target).toString();
    // The chosen target travels with the row: a queued start reads its path from here, and
    // endTransfer records it in the table when the download succeeds.
    row.insert(key("enclosurepath"), url);
    if (alreadyThere) {
        // With the content already on disk, only the table is updated; no slot is used and no item
        // is listed.
        enclosures->updatePathInfo(dailylogid, enclosuremd5, url);
        return 1;
    }
    // Marks the row as a download for pending and endTransfer, and keeps the diary id under which
    // the finished file's path is recorded.
    row.insert(key("packid"), dailylogid);
    if (rowOfAttachment(enclosuremd5) < 0) {
        listAttachment(newItem(m_itemCounter, false, url, QFileInfo(target).fileName(), enclosuremd5, now(),
            row.value(key("suffix")).toString(), row.value(key("enclosuresize")).toString(), row));
    }
    placeTransfer(kDownload, row, target);
    return 0;
}

void DiaryController::startFileTranFromQueue(EkFileTransMode mode)
{
    // Other modes are turned away first, since slotsOf and queueOf would treat them as downloads.
    if (mode != kUpload && mode != kDownload)
        return;
    // A refused start gives its slot back at once, so the next one is tried.
    while (slotsOf(mode) >= 1 && !queueOf(mode).isEmpty()) {
        // Taking the entry out is also what ends the loop when starts are refused. With one free
        // slot and A, B, C queued, a refused A returns the slot, B takes it, and C stays queued.
        const QVariantMap next = queueOf(mode).takeFirst().toMap();
        if (mode == kUpload) {
            sendEnClosureFile(next);
            continue;
        }
        startTransfer(kDownload, next, localPathOf(next.value(key("enclosurepath")).toString()),
            next.value(key("enclosuremd5")).toString());
    }
}

// Cancelled ids are handled first and kept until their final status, when the library's record can
// go. After that only ids in m_transfers count; reports for any others are ignored.
void DiaryController::slot_onTransStatusChanged(EkFileTransItem item)
{
    const int id = item.transId;
    if (m_cancelled.contains(id)) {
        if (EKSDK_NAMESPACE::isFinalStatus(item.status)) {
            m_cancelled.remove(id);
            m_fileTrans->remove(id);
        }
        return;
    }
    if (!m_transfers.contains(id))
        return;
    const int row = rowOfTransfer(id);
    switch (item.status) {
    case EKSDK_NAMESPACE::StatusConnecting:
        setItem(row, FileListModel::connectingText(), FileListModel::SpeedRole);
        break;
    case EKSDK_NAMESPACE::StatusTransferring:
        // The filled star stands for a direct link, the hollow one for any other, followed by the
        // speed.
        setItem(row,
            QStringLiteral("%1 %2").arg(item.directLink ? QStringLiteral("★") : QStringLiteral("☆"),
                EkUtils::getFileTranSpeed(item.speed)),
            FileListModel::SpeedRole);
        setItem(row, EkUtils::getFileSize(item.doneBytes), FileListModel::DoneSizeRole);
        setItem(row, FileShareController::progressText(item.doneBytes, item.totalBytes), FileListModel::ProgressRole);
        break;
    case EKSDK_NAMESPACE::StatusFinished:
    case EKSDK_NAMESPACE::StatusFailed:
        endTransfer(item, item.status == EKSDK_NAMESPACE::StatusFinished);
        break;
    default:
        break;
    }
}

void DiaryController::endTransfer(const EkFileTransItem &item, bool finished)
{
    // Taking the entry out means a further report for this id is ignored and cannot return the
    // slot again.
    const QVariantMap attachment = m_transfers.take(item.transId);
    m_fileTrans->remove(item.transId);
    const int mode = attachment.contains(key("packid")) ? kDownload : kUpload;
    const int row = rowOfTransfer(item.transId);
    if (row >= 0) {
        if (finished && mode == kDownload) {
            if (FunctionEnClosureTableModel *enclosures = enclosureTable())
                enclosures->updatePathInfo(attachment.value(key("packid")).toString(),
                    attachment.value(key("enclosuremd5")).toString(), attachment.value(key("enclosurepath")).toString());
        }
        setItem(row, finished ? doneText(mode) : failedText(mode), FileListModel::SpeedRole);
        // A failed transfer keeps the size and progress it last reached; a finished one is set to
        // its full size and "1.000", whatever the last progress report said.
        if (finished) {
            setItem(row, EkUtils::getFileSize(item.totalBytes), FileListModel::DoneSizeRole);
            setItem(row, QString::number(1.0, 'f', 3), FileListModel::ProgressRole);
        }
    }
    // The slot must be returned before the queue is looked at. With both uploads busy and one
    // waiting, the count goes from 0 to 1 and back to 0 as the waiting one starts.
    ++slotsOf(mode);
    startFileTranFromQueue(EkFileTransMode(mode));
}

void DiaryController::removeFileFromModel(QString filemd5)
{
    const int row = rowOfAttachment(filemd5);
    if (row < 0)
        return;
    const QModelIndex at = m_transferList->index(row);
    // The id and direction are read before removeFile, because the index no longer stands for this
    // item afterwards.
    const int id = at.data(FileListModel::TransIdRole).toInt();
    const int mode = at.data(FileListModel::SendRole).toBool() ? kUpload : kDownload;
    m_transferList->removeFile(at);
    if (!m_transfers.contains(id)) {
        // Queued or ended: no slot is held; a queued one leaves its queue.
        QVariantList &queue = queueOf(mode);
        // Counting down keeps the positions still to be visited unchanged when an entry is
        // removed.
        for (int i = queue.size() - 1; i >= 0; --i) {
            if (queue.at(i).toMap().value(key("enclosuremd5")).toString() == filemd5)
                queue.removeAt(i);
        }
        return;
    }
    // Whatever the transfer reports after this (its end may already be on its way) frees no
    // second slot.
    m_transfers.remove(id);
    // A result of 1 leaves the library's record in place until the final report, which the status
    // slot waits for; with any other result the record is removed here.
    if (m_fileTrans->cancel(id) == 1)
        m_cancelled.insert(id);
    else
        m_fileTrans->remove(id);
    ++slotsOf(mode);
    startFileTranFromQueue(EkFileTransMode(mode));
}

QObject *DiaryController::getFileListModel()
{
    return m_transferList;
}

// Removes from the last row up, so the remaining row numbers stay valid. Running and queued
// transfers are not stopped: their reports find no row, but the slots still come back through
// endTransfer.
void DiaryController::clearFileListModel()
{
    for (int row = m_transferList->rowCount() - 1; row >= 0; --row)
        m_transferList->removeFile(m_transferList->index(row));
}

// Gives the place recorded in the table without checking that the file is there; empty when there
// is no table.
QString DiaryController::getFilePath(QString dailylogid, QString enclosuremd5)
{
    FunctionEnClosureTableModel *enclosures = enclosureTable();
    return enclosures ? enclosures->getFilePath(dailylogid, enclosuremd5) : QString();
}

bool DiaryController::openEnClosureFile(QString dailylogid, QString enclosuremd5)
{
    // The recorded place comes from a server list too: only a file with the attachment's content.
    const QUrl recorded(getFilePath(dailylogid, enclosuremd5));
    const QString local = recorded.isLocalFile() ? recorded.toLocalFile() : QString();
    // The cheap tests come first and the MD5, which needs the file's content, last. A file changed
    // since its download no longer matches and is not opened.
    if (enclosuremd5.isEmpty() || local.isEmpty() || !QFileInfo(local).isFile()
        || EkUtils::getFileMd5(local).compare(enclosuremd5, Qt::CaseInsensitive) != 0)
        return false;
    // Any outcome other than Failed gives true, so true does not prove that a program has shown
    // the file.
    return DesktopOpener::openFile(local) != DesktopOpener::Failed;
}

QVariantList DiaryController::getOneDiaryEnClosure(QString dailylogId)
{
    FunctionEnClosureTableModel *enclosures = enclosureTable();
    return enclosures ? enclosures->getEnClosureByFuncid(dailylogId) : QVariantList();
}

// Only the table is asked to delete; the transfer list, the queues and a running transfer of the
// same attachment are left as they are.
void DiaryController::delEnclosureFile(QString funcId, QString md5)
{
    if (FunctionEnClosureTableModel *enclosures = enclosureTable())
        enclosures->delEnclosureFile(funcId, md5);
}
