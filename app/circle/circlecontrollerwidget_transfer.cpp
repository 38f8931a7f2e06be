// Circle transfers: sending, receiving, cancelling, sending and receiving again.
#include "circlecontrollerwidget.h"

#include "cdatabase.h"
#include "circlemsgbaselistmodel.h"
#include "circlemsgtablemodel.h"
#include "core.h"
#include "datamanager.h"
#include "ekfiletransfermanager.h"
#include "eklog.h"
#include "ekutils.h"
#include "file.h"
#include "filelistmodel.h"
#include "filemsgtablemodel.h"
#include "mediamsgcontent.h"
#include "mediareceiverule.h"
#include "messagelistcontroller.h"
#include "settingscontroller.h"
#include "windowcontroller.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QWidget>

using EKSDK_NAMESPACE::EkUtils;
using F = FileMsgTableModel;
using L = FileListModel;
using R = CircleMsgTableModel;

namespace {

// The values are the message kinds stored in the rows and choose the transfer list.
// addSendCircleMsg tests the same numbers, so a change here has to be made there too.
enum { Voice = 1, Picture = 2, FileKind = 3 };
const int CircleCategory = 1;
const int ServerTransfer = 2;
const int NotTransferred = -1;
// Key in an entry's extra map under which redownFile records the cached file that the new download
// is to replace.
const QString ReplaceKey = QStringLiteral("replace");
const QString RedownSuffix = QStringLiteral(".ekredown");

// QUrl::toLocalFile gives an empty string for a URL that is not a local file, so the result is
// empty then; _sendFile rejects such a path.
QString native(const QUrl &url)
{
    return QDir::toNativeSeparators(url.toLocalFile());
}

QUrl storedUrl(const QString &stored)
{
    return stored.startsWith(QLatin1String("file:")) ? QUrl(stored) : QUrl::fromLocalFile(stored);
}

// Some file systems keep no creation time and birthTime is invalid there, so the time of the last
// change stands in. The result looks like "2024-03-09".
QString createdText(const QFileInfo &info)
{
    QDateTime created = info.birthTime();
    if (!created.isValid())
        created = info.lastModified();
    return created.toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace

// ---- transfer lists ----

FileListModel *CircleControllerWidget::fileListModel(QString strCircleId, int msgType)
{
    // Any other kind gives null, which resendFile and redownFile test for, since their kind comes
    // from the caller.
    if (msgType != Voice && msgType != Picture && msgType != FileKind) {
        EkLog_Error(QStringLiteral("eksdk"),
            QStringLiteral("CircleControllerWidget::fileListModel: no transfer list of kind %1").arg(msgType));
        return nullptr;
    }
    // A reference, so that the append below changes the member list itself and not a copy.
    QList<FileListModel *> &lists
        = msgType == Voice ? m_listAudioModel : msgType == Picture ? m_listImageModel : m_listFileModel;
    for (FileListModel *list : qAsConst(lists)) {
        if (list->id() == strCircleId)
            return list;
    }
    // Created on first use, giving one list per circle and kind. The controller is its parent and
    // therefore owns it.
    auto *list = new FileListModel(strCircleId, static_cast<unsigned char>(msgType), this);
    lists.append(list);
    return list;
}

// Searches without fileListModel, so asking for the count does not create an empty list for the
// circle.
int CircleControllerWidget::getFileCount(QString strCircleId)
{
    for (FileListModel *list : qAsConst(m_listFileModel)) {
        if (list->id() == strCircleId)
            return list->rowCount();
    }
    return 0;
}

// A circle's files all pass through the file server: an offer nobody took yet waits there.
bool CircleControllerWidget::isTransferingFile()
{
    return FileListModel::anyTaken(m_listFileModel);
}

// ---- sending ----

void CircleControllerWidget::sendFile(QString strCircleId, QUrl url, int msgType, uint nSecond)
{
    _sendFile(strCircleId, url, msgType, nSecond);
}

// Looks at the whole selection before sending. One folder among ten URLs stops the batch before
// the first file goes out, rather than halfway.
void CircleControllerWidget::sendFiles(QString strCircleId, QList<QUrl> urls, int msgType, uint nSecond)
{
    for (const QUrl &url : qAsConst(urls)) {
        if (QFileInfo(native(url)).isDir()) {
            emit sigWarning(QStringLiteral("文件夹不支持离线传输!"));
            return;
        }
    }
    for (const QUrl &url : qAsConst(urls))
        _sendFile(strCircleId, url, msgType, nSecond);
}

// Checks the file, stores the message row, then the attachment row that needs its id, starts the
// upload and lists the entry. Returns the message's row id, or 0 when one of these steps fails;
// resendFile relies on this to decide whether the old record may go.
int CircleControllerWidget::_sendFile(const QString &circleid, const QUrl &url, int msgType, uint nSecond)
{
    const QString path = native(url);
    const QFileInfo info(path);
    // isFile is false for a missing path as well as for a folder, so one test covers both; a file
    // of 0 bytes is refused too.
    if (path.isEmpty() || !info.isFile() || info.size() == 0) {
        emit sigWarning(QStringLiteral("空文件，或者文件不存在!"));
        return 0;
    }
    // Remembers the folder of the file as the upload path in the settings.
    SettingsController::getInstance()->setValue(
        QUrl::fromLocalFile(info.absolutePath()).toString(), QStringLiteral("uploadpath"), QStringLiteral("filetranspath"));
    // One guid joins the message row, the upload and the list entry.
    const QUuid guid = DataManager::getInstance()->createNewMsgId();
    const int rowId = addSendCircleMsg(QString(), circleid, guid, msgType, QStringList());
    if (rowId <= 0)
        return 0;
    const QString size = EkUtils::getFileSize(info.size());
    const QString created = createdText(info);
    m_pFileMsgTable->addFileMsg(info.fileName(), size, created, info.suffix(), url.toString(), rowId, CircleCategory,
        int(nSecond), ServerTransfer, NotTransferred, 0);
    const uint id = m_pFileTransferManager->uploadFile(path, guid.toString(), ServerTransfer);
    if (id == 0) {
        emit sigWarning(QStringLiteral("此文件正在发送，请稍后再试！"));
        return 0;
    }
    auto *entry = new File(int(id), rowId, true, url.toString(), info.fileName(), QString(), created, info.suffix(),
        size, ServerTransfer, QVariantMap(), QStringLiteral("0B"), QStringLiteral("0KB/s"), QStringLiteral("0.0"),
        false, guid.toString(), nSecond, -1);
    // An upload can be accepted and still wait its turn, in which case the entry shows the queued
    // text instead of the connecting one.
    entry->setSpeed(m_pFileTransferManager->transferStatus(id) != 0 ? L::connectingText()
                                                                     : L::queuedText());
    FileListModel *list = fileListModel(circleid, msgType);
    list->addFile(entry);
    // The view is asked for when the list goes from empty to one entry; further files join the
    // list without another request.
    if (msgType == FileKind && list->rowCount() == 1)
        emit openSendFileView(circleid);
    return rowId;
}

// ---- receiving ----

void CircleControllerWidget::downloadFile(QString strCircleId, int nRow, QUrl fileUrl)
{
    FileListModel *list = fileListModel(strCircleId, FileKind);
    const QModelIndex index = list->index(nRow, 0);
    if (!index.isValid()) {
        EkLog_Error(QStringLiteral("eksdk"), QStringLiteral("CircleControllerWidget::downloadFile: index is invalid!"));
        return;
    }
    // The target comes from the URL the caller passes and the name of the offer. It may differ
    // from the path listed so far, so path and name are both written back below.
    const QUrl target = MediaReceiveRule::takenTarget(fileUrl, index.data(L::LocalNameRole).toString());
    const QString path = native(target);
    // Carries nothing but the size text, which heldSize works from.
    MediaMsgContent offered;
    offered.sizeText = index.data(L::TotalSizeRole).toString();
    const uint id = m_pFileTransferManager->downloadFile(path, index.data(L::UuidRole).toString(), true,
        index.data(L::RemoteNameRole).toString(), ServerTransfer, MediaReceiveRule::heldSize(offered));
    // The entry has not been changed yet, so the offer stays listed as not taken and can be tried
    // again.
    if (id == 0) {
        emit sigWarning(QStringLiteral("此文件正在传输中，请稍后再试！ "));
        return;
    }
    const QString name = QFileInfo(path).fileName();
    // From here on the entry belongs to a running transfer: cancelFile cancels by this id, and the
    // ClickBtnRole set below makes downloadFiles pass over the row.
    list->setData(index, int(id), L::TransIdRole);
    list->setData(index, target.toString(), L::FilePathRole);
    list->setData(index, name, L::LocalNameRole);
    list->setData(index, true, L::ClickBtnRole);
    // The attachment row gets the same path and name as the entry, found by message id and
    // category.
    m_pFileMsgTable->updateOneRow({ { F::FilePathRole, target.toString() }, { F::LocalNameRole, name },
                                      { F::OrgIdRole, DataManager::getInstance()->orgId() } },
        { { F::MsgIdRole, index.data(L::MsgIdRole) }, { F::CategoryRole, CircleCategory } });
}

// Takes the offers of the circle that are still open. Rows being sent and rows taken already are
// skipped, so calling it again does not start them twice.
void CircleControllerWidget::downloadFiles(QString strCircleId, QUrl fileUrl)
{
    FileListModel *list = fileListModel(strCircleId, FileKind);
    for (int row = 0; row < getFileCount(strCircleId); ++row) {
        const QModelIndex index = list->index(row, 0);
        if (index.data(L::SendRole).toBool() || index.data(L::ClickBtnRole).toBool())
            continue;
        // Without a folder an empty URL is passed and takenTarget decides on the path. With one,
        // pathInFolder joins the folder and the listed name separately for each row.
        const QUrl target = fileUrl.isEmpty() ? QUrl()
                                              : QUrl::fromLocalFile(MediaMsgContent::pathInFolder(
                                                  fileUrl.toLocalFile(), index.data(L::LocalNameRole).toString()));
        downloadFile(strCircleId, row, target);
    }
}

// Fetches the full picture after the thumbnail came with the message. It hands the id of the
// attachment row to redownFile, which reads the image type from that row; nothing happens when no
// such row is found.
void CircleControllerWidget::downloadImageFile(int msgid)
{
    const QVariantMap full = m_pFileMsgTable->getImageFileMsg(msgid, true, CircleCategory);
    if (!full.isEmpty())
        redownFile(full.value(QStringLiteral("id")).toInt(), msgid, Picture);
}

// Gives an empty map when there is no attachment table, the same as for a message without a
// picture row.
QVariantMap CircleControllerWidget::getImageFileInfo(int msgid)
{
    return m_pFileMsgTable ? m_pFileMsgTable->getImageFileMsg(msgid, false, CircleCategory) : QVariantMap();
}

// ---- cancelling ----

void CircleControllerWidget::cancelFile(QString strCircleId, int nRow)
{
    FileListModel *list = fileListModel(strCircleId, FileKind);
    const QModelIndex index = list->index(nRow, 0);
    if (!index.isValid())
        return;
    // Offers not taken have transfer id 0 and those from refreshRecvFailedFile -1, so neither has
    // a transfer to cancel; their records are updated all the same.
    const int transid = index.data(L::TransIdRole).toInt();
    if (transid > 0)
        m_pFileTransferManager->cancelTransfer(uint(transid));
    // Copied out now because the index is no longer valid after removeFile, while the signal at
    // the end still needs the message id.
    const int msgid = index.data(L::MsgIdRole).toInt();
    // Keeps how far the transfer got. The file state is 2 for a file being sent and 3 for one
    // being received, while the message state below is 3 for both.
    _updateAttachment(msgid, { { F::DoneSizeRole, index.data(L::DoneSizeRole) },
                                 { F::ProgressRole, index.data(L::ProgressRole).toString().toDouble() },
                                 { F::FileStateRole, index.data(L::SendRole).toBool() ? 2 : 3 },
                                 { F::FilePathRole, index.data(L::FilePathRole) } });
    m_pCircleMsgTable->updateStateById(msgid, 3, false);
    emit getMsgModel(strCircleId, 0)->sigAddItemToList(m_pCircleMsgTable->getMsgIdById(msgid), -1);
    _refreshRecent(strCircleId);
    list->removeFile(index);
    emit list->sigRemoveFile(msgid);
}

// Runs from the last row to the first because cancelFile removes the row it handles. With three
// files it cancels rows 2, 1 and 0; counting upwards would skip the row that moves into the freed
// place.
void CircleControllerWidget::cancelFiles(QString strCircleId)
{
    for (int row = getFileCount(strCircleId) - 1; row >= 0; --row)
        cancelFile(strCircleId, row);
}

void CircleControllerWidget::cancelAllFiles()
{
    if (QWidget *main = WindowController::getInstance()->getWidgetMainWindow())
        main->hide();
    const QList<FileListModel *> lists = m_listFileModel;
    for (FileListModel *list : lists) {
        // Offers not taken are dropped first, so that cancelFiles deals with what is left in the
        // list.
        list->dropOffersNotTaken(false);
        cancelFiles(list->id());
    }
    // Clears the pointers alone; the list objects still belong to the controller. A later
    // fileListModel call for the same circle creates a new list.
    m_listFileModel.clear();
}

// ---- sending and receiving again ----

// The old record goes only once the new one is stored and its upload has started.
int CircleControllerWidget::resendFile(int nFileId, int nMsgId, int msgType)
{
    // Results: 1 for no stored file information, 2 for no list of the kind or a file that is still
    // listed, 3 for a source file that is gone, 4 when sending did not start, 0 for success.
    const QVariantMap info = m_pCircleMsgTable->getFileInfoById(nMsgId);
    if (info.isEmpty())
        return 1;
    const QString circleid = info.value(QStringLiteral("circleid")).toString();
    FileListModel *list = fileListModel(circleid, msgType);
    if (!list || (msgType == FileKind && list->findFile(nMsgId)))
        return 2;
    const QUrl url = storedUrl(info.value(QStringLiteral("filepath")).toString());
    // Tested before _sendFile, so that a missing source is reported as its own case and the old
    // record stays as it is.
    if (!QFileInfo::exists(native(url)))
        return 3;
    if (_sendFile(circleid, url, msgType, info.value(QStringLiteral("second")).toUInt()) <= 0)
        return 4;
    m_pCircleMsgTable->delCircleMsgById(nMsgId, true);
    m_pFileMsgTable->delFileMsgRecordById(nFileId);
    _refreshBothModels(circleid);
    return 0;
}

// A file is listed to be received again (into a free name); a clip or picture is fetched beside
// the cached one, which it replaces once whole. The user's own sent original is never touched.
void CircleControllerWidget::redownFile(int fileID, int msgID, int msgtype)
{
    const QVariantMap info = m_pCircleMsgTable->getFileInfoById(msgID);
    if (info.isEmpty())
        return;
    const QString circleid = info.value(QStringLiteral("circleid")).toString();
    FileListModel *list = fileListModel(circleid, msgtype);
    // A file that is already listed is left alone, otherwise it would appear twice under one
    // message id. Clips and pictures are not tested here; for them a transfer id of 0 ends the
    // method further down.
    if (!list || (msgtype == FileKind && list->findFile(msgID)))
        return;
    // Attachment and message row are both set back before the fetch, so the chat update sent below
    // finds the new state. The message row's values depend on whether the user sent it.
    m_pFileMsgTable->updateOneRow(
        MediaReceiveRule::attachmentReceivedAgain(), { { F::IdRole, fileID }, { F::CategoryRole, CircleCategory } });
    m_pCircleMsgTable->updateOneRow(
        MediaReceiveRule::recordReceivedAgain<R>(info.value(QStringLiteral("send")).toBool()),
        { { R::IdRole, msgID } });
    // Rebuilds from the stored record what a new message would carry in its extra list.
    MediaMsgContent content;
    content.remoteName = info.value(QStringLiteral("remotename")).toString();
    content.fileName = info.value(QStringLiteral("localname")).toString();
    content.createDate = info.value(QStringLiteral("createdate")).toString();
    content.suffix = info.value(QStringLiteral("suffix")).toString();
    content.sizeText = info.value(QStringLiteral("totalsize")).toString();
    // Parsing and writing the id gives the usual QUuid text with braces, whatever form was stored.
    const QString guid = QUuid(info.value(QStringLiteral("msgid")).toString()).toString();
    QString stored = info.value(QStringLiteral("filepath")).toString();
    int imagetype = 0;
    if (msgtype == Picture) {
        const QVariantMap attachment = m_pFileMsgTable->getImageFileMsgById(fileID);
        imagetype = attachment.value(QStringLiteral("imagetype")).toInt();
        // A thumbnail is a file of its own on the server: remote name "abc" becomes "abc_min". Its
        // path comes from its own attachment row instead of the message's file information.
        if (imagetype == 1) {
            content.remoteName += QStringLiteral("_min");
            stored = attachment.value(QStringLiteral("filepath")).toString();
        }
    }
    QString local = stored.isEmpty() ? QString() : native(storedUrl(stored));
    // A sent file outside the program's own folders is the user's original. Its path is replaced
    // by a cache path, so the download cannot write over it; a sent file that lies inside those
    // folders may be replaced.
    const bool ownOriginal = info.value(QStringLiteral("send")).toBool() && !_isOwnFolderFile(local);
    // A clip or picture without a stored path also goes to the cache. A file may keep an empty
    // path, because downloadFile sets the target when it is taken.
    if (ownOriginal || (msgtype != FileKind && local.isEmpty()))
        local = MediaMsgContent::cachePath(DataManager::getInstance()->getTempDir(), guid, content.remoteName);
    // Stays 0 for a file, which is merely listed here; its transfer begins in downloadFile.
    uint transid = 0;
    QVariantMap extra;
    emit getMsgModel(circleid, 0)->sigUpdateItem(guid);
    if (msgtype == FileKind) {
        emit openFileTransView(circleid);
    } else {
        // When the cached file exists, the download goes beside it: "a.png" is fetched as
        // "a.png.ekredown". An interrupted transfer therefore leaves the old picture or clip
        // usable.
        const bool replace = QFileInfo::exists(local);
        transid = _fetchMedia(replace ? local + RedownSuffix : local, guid, content.remoteName,
            imagetype == 1 ? MediaReceiveRule::thumbnailHeldSize(content) : MediaReceiveRule::heldSize(content));
        if (transid == 0) {
            EkLog_Error(QStringLiteral("eksdk"), QStringLiteral("此文件正在传输中，请稍后再试！"));
            return;
        }
        if (replace)
            extra.insert(ReplaceKey, local);
    }
    // The entry holds the final path, not the one with the suffix; the extra map tells that a
    // replacement is due.
    auto *entry = new File(int(transid), msgID, false, QUrl::fromLocalFile(local).toString(), content.fileName,
        content.remoteName, content.createDate, content.suffix, content.sizeText,
        info.value(QStringLiteral("filetrantype")).toInt(), extra, QStringLiteral("0B"), QStringLiteral("0KB/s"),
        QStringLiteral("0.0"), false, guid, 0, -1);
    entry->setImageType(imagetype);
    list->addFile(entry);
}

// The order matters: redownFile puts the file into the list, or leaves it when it is there
// already, and downloadFile then needs its row. fileUrl is the place chosen for the file.
void CircleControllerWidget::continueReceiveFile(
    int fileID, int msgID, const QUrl &fileUrl, const QString &strCircleId)
{
    redownFile(fileID, msgID, FileKind);
    downloadFile(strCircleId, fileListModel(strCircleId, FileKind)->indexByMsgId(msgID), fileUrl);
}

void CircleControllerWidget::refreshRecvFailedFile(QString strCircleId)
{
    const QVariantList rows = m_pCircleMsgTable->getRecvFailedFile(strCircleId);
    // Without failed files no list is created. The null pointer is not used in that case, as the
    // loop below has no rows to run over.
    FileListModel *list = rows.isEmpty() ? nullptr : fileListModel(strCircleId, FileKind);
    for (const QVariant &value : rows) {
        const QVariantMap row = value.toMap();
        const int id = row.value(QStringLiteral("id")).toInt();
        // The file server knows the offer by its message's guid: without it the download is refused.
        const QString guid = QUuid(row.value(QStringLiteral("msgid")).toString()).toString();
        // The transfer id is -1 because nothing runs yet. The message's content column supplies
        // the remote name, which downloadFile later asks the server for.
        list->addFile(new File(-1, id, false, row.value(QStringLiteral("filepath")).toString(),
            row.value(QStringLiteral("localname")).toString(), row.value(QStringLiteral("content")).toString(),
            row.value(QStringLiteral("createdate")).toString(), row.value(QStringLiteral("suffix")).toString(),
            row.value(QStringLiteral("totalsize")).toString(), ServerTransfer, QVariantMap(), QStringLiteral("0B"),
            QStringLiteral("0KB/s"), QStringLiteral("0.0"), false, guid, 0, -1));
    }
}

// Tells copies in the program's own folders from files elsewhere. redownFile may write over the
// former, but treats a sent file outside them as the user's original.
bool CircleControllerWidget::_isOwnFolderFile(const QString &path)
{
    DataManager *data = DataManager::getInstance();
    for (const QString &folder : { data->getEkvoDir(), data->getTempDir(), Core::getInstance()->getDefaultDir() }) {
        if (MediaMsgContent::isInside(folder, path))
            return true;
    }
    return false;
}

void CircleControllerWidget::_updateAttachment(int msgid, const QMap<int, QVariant> &set, int imagetype)
{
    QMap<int, QVariant> where { { F::MsgIdRole, msgid }, { F::CategoryRole, CircleCategory } };
    // A picture message has two attachment rows, types 0 and 1. A type of 0 or more picks one of
    // them, while a negative value leaves the type out and the update applies to the message's
    // attachments of either type.
    if (imagetype >= 0)
        where.insert(F::ImageTypeRole, imagetype);
    m_pFileMsgTable->updateOneRow(set, where);
}
