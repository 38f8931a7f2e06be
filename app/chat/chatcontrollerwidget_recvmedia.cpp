// Receiving files, pictures and voice clips, their notices, accepting files and receiving again.
#include "chatcontrollerwidget.h"

#include "cdatabase.h"
#include "chatmsgtype.h"
#include "chatrecordrules.h"
#include "core.h"
#include "datamanager.h"
#include "ekfiletransfermanager.h"
#include "eklog.h"
#include "ekmessage.h"
#include "filelistmodel.h"
#include "filemsgtablemodel.h"
#include "mediamsgcontent.h"
#include "mediareceiverule.h"
#include "messagelistcontroller.h"
#include "messagestore.h"
#include "msgbaselistmodel.h"
#include "msgrecordtablemodel.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

using EKSDK_NAMESPACE::EkMessageArgs;
using F = FileMsgTableModel;
using L = FileListModel;
using R = MsgRecordTableModel;

namespace {

// Rows of this transfer type are listed without a transfer and get one when the user accepts them.
// Other types are registered with the transfer manager as soon as they are offered and are
// accepted through startOnlineTransfer.
const int ServerTransfer = 2;
const QString BusyText = QStringLiteral("此文件正在传输中，请稍后再试！ ");
// Key in a row's ExtraRole map. downloadFile stores under it the native path of the file to be
// replaced, and _replaceChosenFile reads it back.
const QString ReplaceKey = QStringLiteral("replace");

QString native(const QUrl &url)
{
    // A URL that is not a local file gives an empty path, so callers must be ready for empty text.
    return QDir::toNativeSeparators(url.toLocalFile());
}

// A stored record joined with its attachment, as the content of its message.
MediaMsgContent storedContent(const QVariantMap &stored)
{
    // The seconds and the transfer type are not taken from the record; callers pass the type to
    // receivedRow themselves.
    MediaMsgContent content;
    content.remoteName = stored.value(QStringLiteral("content")).toString();
    content.fileName = stored.value(QStringLiteral("localname")).toString();
    content.createDate = stored.value(QStringLiteral("createdate")).toString();
    content.suffix = stored.value(QStringLiteral("suffix")).toString();
    content.sizeText = stored.value(QStringLiteral("totalsize")).toString();
    return content;
}

// The caller owns the new row until a list takes it; _fetchAudioImage deletes it when there is no
// list.
File *receivedRow(uint transferId, int recordId, const QString &url, const MediaMsgContent &content,
    const QString &uuid, int transferType)
{
    return new File(int(transferId), recordId, false, url, content.fileName, content.remoteName, content.createDate,
        content.suffix, content.sizeText, transferType, QVariantMap(), QStringLiteral("0B"), QStringLiteral("0KB/s"),
        QStringLiteral("0.0"), false, uuid, content.seconds, -1);
}

} // namespace

bool ChatControllerWidget::_removeOwnFile(const QString &path)
{
    // A missing file counts as removed. That covers the empty path redownFile passes when the
    // stored path is not a file URL.
    if (!QFileInfo::exists(path))
        return true;
    DataManager *data = DataManager::getInstance();
    // Deleting is limited to these three folders, so a received file the user saved elsewhere
    // stays on disk when it is fetched again.
    const QStringList own { data->getEkvoDir(), data->getTempDir(), Core::getInstance()->getDefaultDir() };
    for (const QString &folder : own) {
        if (MediaMsgContent::isInside(folder, path))
            return QFile::remove(path);
    }
    EkLog_Error(QStringLiteral("eksdk"), QStringLiteral("ChatControllerWidget: not deleting a file outside the program's folders"));
    return false;
}

// Returns the id of the new record, or -1 when the notice is unreadable, already known or could
// not be stored. The order matters: both duplicate checks, against the records and against the
// listed rows, come before addRecvedMsgRecord, so a repeated notice leaves neither a second record
// nor a second row.
int ChatControllerWidget::_onGetFileMessage(EkMessageArgs args)
{
    MediaMsgContent content;
    if (!MediaMsgContent::read(args.msg, args.extraList, &content)) {
        EkLog_Error(QStringLiteral("eksdk"),
            QStringLiteral("ChatControllerWidget::_onGetFileMessage : extra string list length less than 4 ！"));
        return -1;
    }
    const QString peer = ChatRecordRules::ekidText(args.contact.ekid);
    const QString uuid = args.uuid.toString();
    if (!msgRecordTable || msgRecordTable->containsMsgId(args.uuid, peer, 1))
        return -1;
    FileListModel *list = fileListModel(peer, ChatMsgType::File);
    if (!list || list->isContainsMessage(uuid))
        return -1;
    const int id = addRecvedMsgRecord(args);
    if (id == -1)
        return -1;
    _offerFile(peer, content, uuid, id);
    return id;
}

// Used for live notices and for imported history alike. The caller has already stored the message
// record and checked for duplicates; this adds the attachment, the list row and, for a direct
// transfer, the waiting download.
void ChatControllerWidget::_offerFile(const QString &peer, const MediaMsgContent &content, const QString &uuid, int recordId)
{
    FileListModel *list = fileListModel(peer, ChatMsgType::File);
    const QString path = MediaReceiveRule::offeredPath(content);
    MediaMsgContent offered = content;
    offered.fileName = MediaReceiveRule::listedName(content);
    // The attachment gets the plain path here, while the row below gets a file URL. When the user
    // accepts, downloadFile overwrites both with the URL of the real target.
    fileMsgTable->addFileMsg(offered.fileName, content.sizeText, content.createDate, content.suffix, path, recordId, 0,
        int(content.seconds), content.transferType, -1, 0);
    // Zero means that no transfer exists yet. A file held on the server keeps it until
    // downloadFile starts the transfer, whereas a direct one needs its id now so that
    // startOnlineTransfer can find it.
    uint transferId = 0;
    if (content.transferType != ServerTransfer) {
        transferId = _transferManager()->downloadFile(path, uuid, true, content.remoteName,
            quint8(content.transferType), MediaReceiveRule::heldSize(content));
    }
    File *row = receivedRow(
        transferId, recordId, QUrl::fromLocalFile(path).toString(), offered, uuid, content.transferType);
    row->setItemType(MediaReceiveRule::offersFolder(content));
    // The id is tested first because a row with id 0 has no transfer whose status could be asked.
    // Status 0 is shown as queued.
    if (transferId != 0 && _transferManager()->transferStatus(transferId) == 0)
        row->setSpeed(L::queuedText());
    list->addFile(row);
    // The count is taken after adding, so 1 means the list was empty before. A second offer from
    // the same peer makes it 2 and does not ask for the transfer view again.
    if (list->rowCount() == 1)
        emit openFileTransView(peer);
    MessageListController::getInstance()->refreshSpecifiedMessage(peer, 0);
}

int ChatControllerWidget::_onGetAudioImageMessage(EkMessageArgs args)
{
    // Unlike a file offer, the record is stored before the content is read, so the message stays
    // in the history even if its media can't be fetched.
    const int id = addRecvedMsgRecord(args);
    if (id == -1) {
        EkLog_Error(QStringLiteral("eksdk"), QStringLiteral("ChatControllerWidget::_onGetAudioImageMessage: msg id is -1"));
        return -1;
    }
    MediaMsgContent content;
    // With unreadable content the stored record still counts as received: its id is returned, but
    // there is no row and no download.
    if (!MediaMsgContent::read(args.msg, args.extraList, &content))
        return id;
    const QString peer = ChatRecordRules::ekidText(args.contact.ekid);
    return _fetchAudioImage(peer, args.type, content, args.uuid.toString(), id) ? id : -1;
}

bool ChatControllerWidget::_fetchAudioImage(
    const QString &peer, int msgtype, const MediaMsgContent &content, const QString &uuid, int recordId)
{
    // For a picture only the thumbnail is fetched now; the full image is merely noted as an
    // attachment, for downloadImageFile to fetch later. Any other type is fetched whole. Target
    // path, remote name and held size must all follow this same choice.
    const bool picture = msgtype == ChatMsgType::Picture;
    const QString thumbnail = picture ? MediaReceiveRule::thumbnailPath(uuid, content) : QString();
    const QString full = MediaReceiveRule::mediaPath(uuid, content);
    const QString target = picture ? thumbnail : full;
    const uint transferId = _transferManager()->downloadFile(target, uuid, false,
        picture ? MediaReceiveRule::thumbnailRemote(content) : content.remoteName, ServerTransfer,
        picture ? MediaReceiveRule::thumbnailHeldSize(content) : MediaReceiveRule::heldSize(content));
    // The manager did not take the download. Leaving here, before the row and the attachments are
    // made, means there is nothing to undo except the message record, which belongs to the caller.
    if (transferId == 0) {
        emit sigWarning(QStringLiteral("此%1正在传输中，请稍后重试！")
                            .arg(picture ? QStringLiteral("图片") : QStringLiteral("音频文件")));
        return false;
    }
    const QString url = QUrl::fromLocalFile(target).toString();
    MediaMsgContent listed = content;
    listed.fileName = MediaReceiveRule::listedName(content);
    File *row = receivedRow(transferId, recordId, url, listed, uuid, ServerTransfer);
    // 1 marks the thumbnail and 0 a full file. redownFile reads the same mark from the attachment
    // to decide which remote file to ask for.
    row->setImageType(picture ? 1 : 0);
    if (FileListModel *list = fileListModel(peer, msgtype))
        list->addFile(row);
    else
        delete row;
    fileMsgTable->addFileMsg(listed.fileName, content.sizeText, content.createDate, content.suffix, url, recordId, 0,
        int(content.seconds), ServerTransfer, -1, picture ? 1 : 0);
    // A picture ends up with two attachments under one record: for record 57, one with mark 1 and
    // the thumbnail's URL, and one with mark 0 and the full image's URL. That is why redownFile
    // needs the attachment id besides the record id.
    if (picture) {
        fileMsgTable->addFileMsg(listed.fileName, content.sizeText, content.createDate, content.suffix,
            QUrl::fromLocalFile(full).toString(), recordId, 0, int(content.seconds), ServerTransfer, -1, 0);
    }
    return true;
}

int ChatControllerWidget::_onGetDownlaodedOfflineFile(EkMessageArgs args)
{
    if (!msgRecordTable)
        return -1;
    // Only the user's own sending to the notice's sender answers it.
    const QString peer = ChatRecordRules::ekidText(args.contact.ekid);
    const QMap<int, QVariant> sent = msgRecordTable->selectOneRow({ R::IdRole },
        { { R::MsgIdRole, MediaMsgContent::noticedUuid(args.msg) }, { R::SendRole, 1 }, { R::EkidRole, peer },
            { R::LoginEkidRole, MessageStore::ownEkid() }, { R::OrgIdRole, MessageStore::orgId() } });
    // No sending of the user's matches the notice, so it is dropped without a record.
    if (sent.isEmpty())
        return -1;
    const QVariantMap info = msgRecordTable->getFileInfoById(sent.value(R::IdRole).toInt());
    if (info.isEmpty())
        return -1;
    EkMessageArgs notice = args;
    // Both places are filled by one arg call. With two chained calls, a file called "50%2.txt"
    // would have the "%2" in its own name replaced by the size.
    notice.msg = QStringLiteral("对方已成功接收了您发送的离线文件\"%1\"(%2)。 ")
                     .arg(info.value(QStringLiteral("localname")).toString(),
                         info.value(QStringLiteral("totalsize")).toString());
    return addRecvedMsgRecord(notice);
}

int ChatControllerWidget::_onGetFileControlMessage(EkMessageArgs args)
{
    // The reply goes out before any check, so it is also sent for notices that are ignored below.
    messageFacade->sendCCReply(args.contact.ekid, 0, args.uuid, args.msgid);
    int code = -1;
    QString fileUuid;
    if (!MediaMsgContent::readFileControl(args.extraList, &code, &fileUuid)
        || (code != MediaMsgContent::SwitchedToServer && code != MediaMsgContent::SenderCancelled))
        return -1;
    const QString peer = ChatRecordRules::ekidText(args.contact.ekid);
    FileListModel *list = fileListModel(peer, ChatMsgType::File);
    // Only a file this peer sent the user: the user's own sending stays as it is.
    const int controlled = MediaReceiveRule::controlledRecord(msgRecordTable, peer, fileUuid, code);
    // Row -1 gives an invalid index, so an unknown record and a record that is not listed both end
    // in the check below.
    const QModelIndex index = list->index(controlled < 0 ? -1 : list->indexByMsgId(controlled), 0);
    if (!index.isValid()) {
        EkLog_Error(QStringLiteral("eksdk"), QStringLiteral("ChatControllerWidget::_onGetFileControlMessage: index is invalid!"));
        return -1;
    }
    // Cancelling adds no message of its own, hence the -1 even though the notice was handled. The
    // row is ended rather than removed, and the message record stays.
    if (code == MediaMsgContent::SenderCancelled) {
        // The sender ended its sending (a switch to the file server that did not get there).
        _transferManager()->removeFileByUuid(fileUuid);
        _endReceivedFile(list, index, MediaMsgContent::SenderCancelled);
        return -1;
    }
    // The notice becomes a message of its own, whose id is returned. Its text needs the file name
    // from the row, so it is built before the row is removed.
    EkMessageArgs notice = args;
    notice.type = ChatMsgType::DownloadedNotice;
    notice.msg = QStringLiteral("对方已将文件\"%1\" 转为离线发送。 ").arg(index.data(L::LocalNameRole).toString());
    emit sysWarnDisplay(peer, notice.msg);
    const int id = addRecvedMsgRecord(notice);
    _transferManager()->removeFileByUuid(fileUuid);
    // Read before removeFile, after which the index can no longer be used; sigRemoveFile still
    // needs the id. The direct offer vanishes completely: transfer, message record, attachment and
    // row.
    const int recordId = index.data(L::MsgIdRole).toInt();
    msgRecordTable->delMsgRecordById(recordId, true);
    fileMsgTable->delFileMsgRecordByMsgId(recordId);
    list->removeFile(index);
    emit list->sigRemoveFile(recordId);
    return id;
}

// ---- accepting ----

void ChatControllerWidget::_replaceChosenFile(FileListModel *list, int row)
{
    // The download was written to a separate path, so the chosen file stayed untouched until now.
    // This swaps the finished download into its place and then points the attachment and the row
    // to it.
    const QModelIndex index = list->index(row, 0);
    const QString chosen = index.data(L::ExtraRole).toMap().value(ReplaceKey).toString();
    const QString downloaded = native(QUrl(index.data(L::FilePathRole).toString()));
    if (chosen.isEmpty() || !QFileInfo(downloaded).isFile() || QFileInfo(chosen).isDir())
        return;
    // QFile::rename does not overwrite an existing file, so the chosen one has to go first. If
    // either step fails, the attachment and the row keep pointing to the downloaded file.
    if (!QFile::remove(chosen) || !QFile::rename(downloaded, chosen))
        return;
    const QString url = QUrl::fromLocalFile(chosen).toString();
    const QString name = QFileInfo(chosen).fileName();
    fileMsgTable->updateOneRow({ { F::FilePathRole, url }, { F::LocalNameRole, name } },
        { { F::MsgIdRole, index.data(L::MsgIdRole) }, { F::CategoryRole, 0 }, { F::LoginEkidRole, MessageStore::ownEkid() } });
    list->setData(index, url, L::FilePathRole);
    list->setData(index, name, L::LocalNameRole);
}

void ChatControllerWidget::downloadFile(QString strEkid, int nRow, QUrl fileUrl)
{
    FileListModel *list = fileListModel(strEkid, ChatMsgType::File);
    const QModelIndex index = list->index(nRow, 0);
    if (!index.isValid()) {
        EkLog_Error(QStringLiteral("eksdk"), QStringLiteral("ChatControllerWidget::downloadFile: index is invalid!"));
        return;
    }
    // An empty URL means the default folder, so that folder must exist only in this case.
    if (fileUrl.isEmpty() && Core::getInstance()->getDefaultDir().isEmpty()) {
        emit sigWarning(QStringLiteral("创建默认文件夹失败！"));
        return;
    }
    const QUrl target = MediaReceiveRule::takenTarget(fileUrl, index.data(L::LocalNameRole).toString());
    const QString path = native(target);
    const QString name = QFileInfo(path).fileName();
    const QString uuid = index.data(L::UuidRole).toString();
    // A server file gets its transfer here and the row learns the new id. A direct transfer has
    // had its id since the offer and now only receives its path. If either is refused, the method
    // leaves before the path, name and accepted mark are changed, so the user can accept again.
    if (index.data(L::FileTranTypeRole).toInt() == ServerTransfer) {
        MediaMsgContent offered;
        offered.sizeText = index.data(L::TotalSizeRole).toString();
        const uint id = _transferManager()->downloadFile(path, uuid, true, index.data(L::RemoteNameRole).toString(),
            ServerTransfer, MediaReceiveRule::heldSize(offered));
        if (id == 0) {
            emit sigWarning(BusyText);
            return;
        }
        if (_transferManager()->transferStatus(id) == 0)
            list->setData(index, L::queuedText(), L::SpeedRole);
        list->setData(index, id, L::TransIdRole);
    } else if (!_transferManager()->startOnlineTransfer(index.data(L::TransIdRole).toUInt(), path)) {
        emit sigWarning(BusyText);
        return;
    }
    // For a row of the user's own sending the stored attachment is left alone and only the list is
    // changed.
    if (!index.data(L::SendRole).toBool()) {
        fileMsgTable->updateOneRow({ { F::FilePathRole, target.toString() }, { F::LocalNameRole, name } },
            { { F::MsgIdRole, index.data(L::MsgIdRole) }, { F::CategoryRole, 0 },
                { F::LoginEkidRole, MessageStore::ownEkid() } });
    }
    list->setData(index, target.toString(), L::FilePathRole);
    list->setData(index, name, L::LocalNameRole);
    // Marks the row as accepted, which makes downloadFiles pass over it.
    list->setData(index, true, L::ClickBtnRole);
    // A file the user chose to replace is replaced once the download is whole.
    if (!fileUrl.isEmpty() && fileUrl != target)
        list->setData(index, QVariantMap { { ReplaceKey, native(fileUrl) } }, L::ExtraRole);
}

void ChatControllerWidget::downloadFiles(QString strEkid, QUrl fileUrl)
{
    FileListModel *list = nullptr;
    for (FileListModel *candidate : qAsConst(fileLists)) {
        if (candidate->id() == strEkid)
            list = candidate;
    }
    if (!list)
        return;
    for (int row = 0; row < list->rowCount(); ++row) {
        const QModelIndex index = list->index(row, 0);
        if (index.data(L::SendRole).toBool() || index.data(L::ClickBtnRole).toBool())
            continue;
        // Without a folder the empty URL is handed on, and downloadFile then uses the default
        // folder. Otherwise each row gets a path in the chosen folder under its own name.
        const QUrl target = fileUrl.isEmpty()
            ? QUrl()
            : QUrl::fromLocalFile(MediaMsgContent::pathInFolder(fileUrl.toLocalFile(), index.data(L::LocalNameRole).toString()));
        downloadFile(strEkid, row, target);
    }
}

void ChatControllerWidget::continueReceiveFile(int fileID, int msgID, QUrl fileUrl, QString strEkid)
{
    // Listing comes first because downloadFile works on a row number. If the file is listed
    // already, redownFile changes nothing and the existing row is used. It lists under the
    // record's own peer, so strEkid must name that same conversation.
    redownFile(fileID, msgID, ChatMsgType::File);
    const int row = fileListModel(strEkid, ChatMsgType::File)->indexByMsgId(msgID);
    if (row >= 0)
        downloadFile(strEkid, row, fileUrl);
}

void ChatControllerWidget::redownFile(int fileID, int msgID, int msgtype)
{
    if (!msgRecordTable || !fileMsgTable)
        return;
    const QVariantMap info = msgRecordTable->getFileInfoById(msgID);
    if (info.isEmpty())
        return;
    const QString peer = info.value(QStringLiteral("ekid")).toString();
    FileListModel *list = fileListModel(peer, msgtype);
    // A file that still has its row is left as it is, before anything in the database is reset.
    // Pictures and voice clips are not held back by this.
    if (!list || (msgtype == ChatMsgType::File && list->findFile(msgID)))
        return;
    fileMsgTable->updateOneRow(MediaReceiveRule::attachmentReceivedAgain(), { { F::IdRole, fileID } });
    msgRecordTable->updateOneRow(MediaReceiveRule::recordReceivedAgain<R>(info.value(QStringLiteral("send")).toBool()),
        { { R::IdRole, msgID } });
    MediaMsgContent content = storedContent(info);
    QString stored = info.value(QStringLiteral("filepath")).toString();
    int imagetype = 0;
    if (msgtype == ChatMsgType::Picture) {
        const QVariantMap attachment = fileMsgTable->getImageFileMsgById(fileID);
        imagetype = attachment.value(QStringLiteral("imagetype")).toInt();
        // The thumbnail has its own remote name and its own stored path, so both are exchanged:
        // "abc" becomes "abc_min".
        if (imagetype == 1) {
            content.remoteName += QStringLiteral("_min");
            stored = attachment.value(QStringLiteral("filepath")).toString();
        }
    }
    const QString path = stored.startsWith(QLatin1String("file:")) ? native(QUrl(stored)) : QString();
    // The old copy goes before the new download is started to the same path.
    _removeOwnFile(path);
    // Passing through QUuid gives the braced lower-case form, the same as the uuid texts of live
    // messages.
    const QString uuid = info.value(QStringLiteral("msgid")).toUuid().toString();
    if (MsgBaseListModel *model = _madeModel(peer))
        emit model->sigUpdateItem(uuid);
    // A file is only listed, with id 0, and waits for downloadFile. Pictures and voice clips start
    // at once.
    uint transferId = 0;
    if (msgtype == ChatMsgType::File)
        emit openFileTransView(peer);
    else
        transferId = _transferManager()->downloadFile(path, uuid, false, content.remoteName, ServerTransfer,
            imagetype == 1 ? MediaReceiveRule::thumbnailHeldSize(content) : MediaReceiveRule::heldSize(content));
    File *row = receivedRow(transferId, msgID, path, content, uuid, info.value(QStringLiteral("filetrantype")).toInt());
    row->setImageType(imagetype);
    list->addFile(row);
}

void ChatControllerWidget::refreshRecvFailedFile(QString peerEkid)
{
    if (!msgRecordTable)
        return;
    FileListModel *list = fileListModel(peerEkid, ChatMsgType::File);
    for (const QVariant &entry : msgRecordTable->getRecvFailedFile(peerEkid, 0)) {
        const QVariantMap file = entry.toMap();
        const int id = file.value(QStringLiteral("id")).toInt();
        // A file the offer listed already keeps its row.
        if (list->findFile(id))
            continue;
        const MediaMsgContent content = storedContent(file);
        // The row holds -1 as its transfer id until the user accepts it. Listed as a server
        // transfer, it then gets a new download and a real id from downloadFile.
        list->addFile(receivedRow(uint(-1), id, file.value(QStringLiteral("filepath")).toString(), content,
            file.value(QStringLiteral("msgid")).toString(), ServerTransfer));
    }
}

// ---- picture viewer ----

void ChatControllerWidget::downloadImageFile(int msgid)
{
    if (!fileMsgTable)
        return;
    // An empty answer means there is no such attachment, and nothing is started. Otherwise its id
    // tells redownFile which of the picture's two attachments to fetch.
    const QVariantMap full = fileMsgTable->getImageFileMsg(msgid, true);
    if (!full.isEmpty())
        redownFile(full.value(QStringLiteral("id")).toInt(), msgid, ChatMsgType::Picture);
}

QVariant ChatControllerWidget::getImageFileInfo(int msgid)
{
    // Without the table the answer is an empty map rather than an invalid value, so the caller can
    // look up keys either way.
    auto *files = static_cast<FileMsgTableModel *>(CDatabase::getInstance()->getModel(QStringLiteral("filemsg")));
    return files ? QVariant(files->getImageFileMsg(msgid, false)) : QVariant(QVariantMap());
}

QVariantList ChatControllerWidget::getPreImageList(QString peerEkid, QString msgID)
{
    return msgRecordTable ? msgRecordTable->getPreImageFileList(peerEkid, msgID, 0) : QVariantList();
}

QVariantList ChatControllerWidget::getNextImageList(QString peerEkid, QString msgID)
{
    return msgRecordTable ? msgRecordTable->getNextImageFileList(peerEkid, msgID, 0) : QVariantList();
}
