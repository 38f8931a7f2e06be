// The transfer manager's reports, and cancelling, resending, continuing and switching transfers.
#include "chatcontrollerwidget.h"

#include "chatmsgtype.h"
#include "chatrecordrules.h"
#include "datamanager.h"
#include "ekfiletransfermanager.h"
#include "eklog.h"
#include "ekutils.h"
#include "filelistmodel.h"
#include "filemsgtablemodel.h"
#include "mediamsgcontent.h"
#include "messagelistcontroller.h"
#include "messagestore.h"
#include "msgbaselistmodel.h"
#include "msgrecordtablemodel.h"
#include "onlinestatcontroller.h"
#include "windowcontroller.h"

#include <QFileInfo>
#include <QWidget>

using EKSDK_NAMESPACE::EKFileTransferItem;
using EKSDK_NAMESPACE::EkMessageArgs;
using EKSDK_NAMESPACE::EkUtils;
using F = FileMsgTableModel;
using L = FileListModel;

namespace {

// Transfer type of a send that goes by the file server. A row carries it in FileTranTypeRole, and
// a send that began directly gets it when it is switched, so later steps tell the two routes apart
// by the row and not by the report.
const int ServerTransfer = 2;
// A failure with this result does not end a row: the StatusFailed case passes it over. A received
// file that ends with it keeps its row and its message state until the sender tells how the upload
// went.
const int SwitchedResult = 26;
// In a send row's extra map: the uuid under which the receiver was offered the file directly,
// until the receiver is told how the send switched to the file server ended.
const QString SwitchedFromKey = QStringLiteral("switchedfrom");

QString doneText(const EKFileTransferItem &item)
{
    return EkUtils::getFileSize(qint64(item.nTransferredSize));
}

} // namespace

// Looks through the file, picture and voice lists together, because a report is matched by its
// transfer id alone. The result may be null, and the caller has to expect that.
FileListModel *ChatControllerWidget::_fileListModelByTransferId(unsigned id)
{
    return FileListModel::holdingTransfer({ &fileLists, &pictureLists, &voiceLists }, id);
}

// Routes a report of the transfer manager to the list and row that hold its transfer id, then acts
// by status. A transfer that is in no list is dropped without a log entry, which is what happens
// to a late report whose row has been removed. Progress changes the row in place; the finished,
// failed and cancelled cases also settle the stored records and what the peer is told.
void ChatControllerWidget::onFileTransferDataChanged(EKFileTransferItem item)
{
    if (item.nTransferId == 0) {
        EkLog_Error(QStringLiteral("eksdk"),
            QStringLiteral("ChatControllerWidget::onFileTransferDataChanged:  transfer id is 0"));
        return;
    }
    FileListModel *list = _fileListModelByTransferId(item.nTransferId);
    if (!list)
        return;
    const QModelIndex index = list->modelIndexById(int(item.nTransferId));
    if (!index.isValid()) {
        EkLog_Error(QStringLiteral("eksdk"), QStringLiteral("ChatControllerWidget::onFileTransferDataChanged: index is invalid!"));
        return;
    }
    const int row = index.row();
    const bool file = list->kind() == ChatMsgType::File;
    switch (item.eStatus) {
    case EKSDK_NAMESPACE::StatusLoggingIn:
        // The remote name is kept in the row because later messages take it from there: the one
        // that announces a finished upload and the one that tells how a switched send ended.
        list->setData(index, item.strRemoteName, L::RemoteNameRole);
        list->setData(index, L::connectingText(), L::SpeedRole);
        break;
    case EKSDK_NAMESPACE::StatusConnecting:
        if (file)
            list->setData(index, L::connectingText(), L::SpeedRole);
        break;
    case EKSDK_NAMESPACE::StatusTransferring:
        _onFileTransfering(item, list, row);
        break;
    case EKSDK_NAMESPACE::StatusFinished: {
        // Goes first, while the row still exists. It also puts the new total size into the row,
        // and _sendOfflineFileMsg then reads that size for the message to the receiver.
        const QString leftOut = item.nLeftOut > 0 && file ? _noteLeftOut(item, list, index) : QString();
        // Has to run before the termination, which removes the row of a received file, picture or
        // voice clip, and this call takes all it sends from the row.
        _sendOfflineFileMsg(item, list, row);
        // A folder received without what its sender left out is stored as received in part.
        EKFileTransferItem ended = item;
        if (!leftOut.isEmpty() && !index.data(L::SendRole).toBool())
            ended.eResult = EKSDK_NAMESPACE::ResultDownloadPartial;
        _onFileTransferTermination(ended, list, row, 1);
        if (!leftOut.isEmpty()) {
            // The text was made before the row was ended, so the notice can be stored now without
            // reading the row again.
            EkMessageArgs notice = ChatRecordRules::localNotice(list->id(), leftOut);
            addRecvedMsgRecord(notice);
        }
        break;
    }
    case EKSDK_NAMESPACE::StatusCancelled: {
        // Read before removeFile, since the index means nothing once its row is gone. The signal
        // after the removal still needs the number, and _tellSwitchedEnd needs the row itself.
        const int msgid = index.data(L::MsgIdRole).toInt();
        _tellSwitchedEnd(list, index, false);
        list->removeFile(index);
        emit list->sigRemoveFile(msgid);
        break;
    }
    case EKSDK_NAMESPACE::StatusFailed:
        if (item.eResult != SwitchedResult)
            _onFileTransferTermination(item, list, row, 3);
        break;
    case EKSDK_NAMESPACE::StatusPreparing:
        if (file)
            list->setData(index, QStringLiteral("文件加密中..."), L::SpeedRole);
        break;
    case EKSDK_NAMESPACE::StatusSwitched:
        _onFileTransferToOffline(item, list, row);
        break;
    case EKSDK_NAMESPACE::StatusOnlineLoggedIn:
        _onTransferOnlineConnecting(item, list, row);
        break;
    default:
        break;
    }
}

// Changes the stored attachment that matches the record number, the image type and the logged-in
// user. Category 0 keeps the match away from group sends, whose attachments are stored with
// category 2. Without a table nothing is stored and the caller goes on.
void ChatControllerWidget::_updateAttachment(int msgid, int imagetype, const QMap<int, QVariant> &values)
{
    if (fileMsgTable) {
        fileMsgTable->updateOneRow(values, { { F::MsgIdRole, msgid }, { F::CategoryRole, 0 },
                                               { F::ImageTypeRole, imagetype }, { F::LoginEkidRole, MessageStore::ownEkid() } });
    }
}

// Puts speed, size done and progress into the row, then stores the last two with the attachment.
// The row shows ☆ before the speed for a transfer by the file server and ★ for the others.
void ChatControllerWidget::_onFileTransfering(const EKFileTransferItem &item, FileListModel *list, int row)
{
    const QModelIndex index = list->index(row, 0);
    const QString mark = item.eTransferType == ServerTransfer ? QStringLiteral("☆") : QStringLiteral("★");
    const QString progress = FileListModel::progressText(item.nTransferredSize, item.nTotalSize);
    list->setData(index, mark + QLatin1Char(' ') + EkUtils::getFileTranSpeed(item.dSpeed), L::SpeedRole);
    list->setData(index, doneText(item), L::DoneSizeRole);
    list->setData(index, progress, L::ProgressRole);
    const int msgid = index.data(L::MsgIdRole).toInt();
    // The progress text is a fraction and the signal carries a percentage: a text of 0.25 is sent
    // out as 25.
    if (list->kind() == ChatMsgType::Picture)
        emit downloadImageProcess(msgid, progress.toDouble() * 100);
    _updateAttachment(msgid, index.data(L::ImageTypeRole).toInt(),
        { { F::DoneSizeRole, doneText(item) }, { F::ProgressRole, progress } });
    // Pictures and voice clips have their bubble refreshed as well. The attachment was updated
    // just before, so a bubble that reads it there finds the new figures.
    MsgBaseListModel *model = _madeModel(list->id());
    if (model && list->kind() != ChatMsgType::File)
        emit model->sigUpdateItem(index.data(L::UuidRole).toString());
}

// Tells the other side about a finished transfer by the file server. A sender sends the message
// that describes the upload; the receiver of a file answers with a notice that carries the uuid of
// the file's message. A direct transfer returns at once, since its offer went out in
// _onTransferOnlineConnecting, and a received picture or voice clip is not answered.
void ChatControllerWidget::_sendOfflineFileMsg(const EKFileTransferItem &, FileListModel *list, int row)
{
    const QModelIndex index = list->index(row, 0);
    if (index.data(L::FileTranTypeRole).toInt() != ServerTransfer)
        return;
    const QString peer = list->id();
    if (index.data(L::SendRole).toBool()) {
        // Ends the earlier direct offer before the new message goes out. It also uses up the key
        // in the row, so the same call in _onFileTransferTermination finds nothing more to tell.
        _tellSwitchedEnd(list, index, true);
        MediaMsgContent content;
        content.fileName = index.data(L::LocalNameRole).toString();
        content.sizeText = index.data(L::TotalSizeRole).toString();
        content.createDate = index.data(L::CreateDateRole).toString();
        content.suffix = index.data(L::SuffixRole).toString();
        content.seconds = index.data(L::AudioSecondRole).toUInt();
        content.transferType = ServerTransfer;
        // The sign comes from the stored record, so that the message goes out with the one its
        // record has. A missing table gives 0, and a negative answer is raised to 0 below.
        const int sign = msgRecordTable ? msgRecordTable->getSignById(index.data(L::MsgIdRole).toInt()) : 0;
        sendMsg(peer, index.data(L::RemoteNameRole).toString(), list->kind(), content.extraList(),
            QUuid(index.data(L::UuidRole).toString()), QString(), qMax(0, sign));
    } else if (list->kind() == ChatMsgType::File) {
        // The uuid of the file's message is the content here. The notice itself goes under a fresh
        // uuid, so the two are not mixed up.
        sendMsg(peer, index.data(L::UuidRole).toString(), ChatMsgType::DownloadedNotice, QStringList(),
            DataManager::getInstance()->createNewMsgId(), QString(), 0);
    }
}

// Writes the last figures and the result into the row, then settles the records. msgstate is 1 for
// a finished transfer and 3 for a failed one. A sent file is handed to _addDatabaseFileMessage and
// leaves here; the rest is for received files and for pictures and voice clips in both directions.
void ChatControllerWidget::_onFileTransferTermination(
    const EKFileTransferItem &item, FileListModel *list, int row, unsigned char msgstate)
{
    const QModelIndex index = list->index(row, 0);
    const QString progress = FileListModel::progressText(item.nTransferredSize, item.nTotalSize);
    list->setData(index, doneText(item), L::DoneSizeRole);
    list->setData(index, progress, L::ProgressRole);
    // Set before the branches below, because _addDatabaseFileMessage is given just the row number
    // and the message state, not the report.
    list->setData(index, int(item.eResult), L::TransferResultRole);
    const QString peer = list->id();
    const bool send = index.data(L::SendRole).toBool();
    if (list->kind() == ChatMsgType::File && send) {
        // After a finished upload to the file server the key has been used up by
        // _sendOfflineFileMsg. When a switched upload fails, it is this call that withdraws the
        // offer at the receiver.
        _tellSwitchedEnd(list, index, msgstate == 1);
        _addDatabaseFileMessage(peer, row, msgstate);
        return;
    }
    if (list->kind() == ChatMsgType::File && msgstate == 1)
        _replaceChosenFile(list, row);
    const int msgid = index.data(L::MsgIdRole).toInt();
    const int imagetype = index.data(L::ImageTypeRole).toInt();
    _updateAttachment(msgid, imagetype,
        { { F::DoneSizeRole, doneText(item) }, { F::ProgressRole, progress }, { F::FileStateRole, int(item.eResult) } });
    if (item.eResult != SwitchedResult) {
        if (msgRecordTable)
            msgRecordTable->updateStateById(msgid, msgstate, false);
        if (MsgBaseListModel *model = _madeModel(peer))
            emit model->sigUpdateItem(item.strUuid);
        // The row goes last. Message number, image type and direction were read into variables
        // above, so the lines after this one no longer need the index.
        list->removeFile(index);
        emit list->sigRemoveFile(msgid);
    }
    // Just a received picture with image type 0 reports its end this way. The second value is 0
    // when it arrived and 1 when it did not.
    if (list->kind() == ChatMsgType::Picture && !send && imagetype == 0)
        emit downloadImageFileOver(msgid, msgstate == 1 ? 0 : 1);
}

// Handles the change from a direct transfer to the file server. On the receiving side the direct
// transfer ends as failed. On the sending side the row lives on: it remembers the offered uuid,
// takes a new one together with its record, and starts again as a server upload.
void ChatControllerWidget::_onFileTransferToOffline(const EKFileTransferItem &item, FileListModel *list, int row)
{
    const QModelIndex index = list->index(row, 0);
    const QString peer = list->id();
    if (!index.data(L::SendRole).toBool()) {
        // The sender says where the file went once it is there (_onGetFileControlMessage): its
        // upload to the file server may still fail.
        _onFileTransferTermination(item, list, row, 3);
        return;
    }
    // The offered uuid has to be saved before UuidRole is overwritten further down. Otherwise
    // _tellSwitchedEnd would name a uuid under which the receiver was offered nothing.
    QVariantMap extra = index.data(L::ExtraRole).toMap();
    extra.insert(SwitchedFromKey, index.data(L::UuidRole).toString());
    list->setData(index, extra, L::ExtraRole);
    // The peer's library hands a message uuid on once: the file goes again under a new one, and
    // the conversation is read again so that its bubble carries it.
    const QString renamed = DataManager::getInstance()->createNewMsgId().toString();
    if (msgRecordTable)
        msgRecordTable->updateMsgIdById(index.data(L::MsgIdRole).toInt(), renamed);
    // Record and row must carry the same uuid: the message sent when the upload finishes takes its
    // uuid from the row.
    list->setData(index, renamed, L::UuidRole);
    if (MsgBaseListModel *model = _madeModel(peer))
        emit model->sigUpdateList();
    list->setData(index, QStringLiteral("0.0"), L::ProgressRole);
    // This value makes _sendOfflineFileMsg act when the upload finishes. With the old type it
    // would return early, and the receiver would get no message for the file on the server.
    list->setData(index, ServerTransfer, L::FileTranTypeRole);
    list->setData(index, L::connectingText(), L::SpeedRole);
}

// Tells the receiver once how a switched send ended: stored on the file server, or given up by the
// sender. A row without the key was not switched, or its end has been told, and nothing is sent.
// That lets the finishing, failing and cancelling paths all call it without checking first.
void ChatControllerWidget::_tellSwitchedEnd(FileListModel *list, const QModelIndex &index, bool stored)
{
    QVariantMap extra = index.data(L::ExtraRole).toMap();
    const QString offered = extra.take(SwitchedFromKey).toString();
    if (offered.isEmpty())
        return;
    // The map goes back without the key before the message is sent, so a second call for the same
    // row stops at the check above.
    list->setData(index, extra, L::ExtraRole);
    sendMsg(list->id(), index.data(L::RemoteNameRole).toString(), ChatMsgType::FileControl,
        stored ? MediaMsgContent::switchedExtra(offered) : MediaMsgContent::senderCancelledExtra(offered),
        DataManager::getInstance()->createNewMsgId(), QString(), 0);
}

// Replaces the total size in the row and in the attachment by the size the transfer reported, then
// warns the user in the chat. The text is returned so that the caller can also store it as a
// notice once the transfer is ended.
QString ChatControllerWidget::_noteLeftOut(const EKFileTransferItem &item, FileListModel *list, const QModelIndex &index)
{
    const QString size = EkUtils::getFileSize(qint64(item.nTotalSize));
    list->setData(index, size, L::TotalSizeRole);
    _updateAttachment(index.data(L::MsgIdRole).toInt(), index.data(L::ImageTypeRole).toInt(), { { F::TotalSizeRole, size } });
    const QString notice = L::changedEntriesText(
        index.data(L::LocalNameRole).toString(), int(item.nLeftOut), index.data(L::SendRole).toBool());
    emit sysWarnDisplay(list->id(), notice);
    return notice;
}

// Once a direct sender is logged in, its file message goes to the receiver as the offer. It
// carries the row's uuid, the one that is quoted back if the send is later switched to the file
// server. A receiving row just shows a speed of zero until data moves.
void ChatControllerWidget::_onTransferOnlineConnecting(const EKFileTransferItem &item, FileListModel *list, int row)
{
    const QModelIndex index = list->index(row, 0);
    if (!index.data(L::SendRole).toBool()) {
        list->setData(index, QStringLiteral("0KB/s"), L::SpeedRole);
        return;
    }
    list->setData(index, QStringLiteral("等待对方接收中..."), L::SpeedRole);
    MediaMsgContent content;
    content.fileName = index.data(L::LocalNameRole).toString();
    content.sizeText = index.data(L::TotalSizeRole).toString();
    content.createDate = index.data(L::CreateDateRole).toString();
    content.suffix = index.data(L::SuffixRole).toString();
    content.transferType = int(item.eTransferType);
    sendMsg(list->id(), item.strRemoteName, ChatMsgType::File, content.extraList(),
        QUuid(index.data(L::UuidRole).toString()), QString(), 0);
}

// ---- cancelling ----

void ChatControllerWidget::cancelFile(QString strEkid, int row)
{
    // Ends the row here instead of waiting for the StatusCancelled report. A received file has
    // lost its row by the time _endReceivedFile returns, so a report that comes later finds no
    // list with its id and is dropped.
    FileListModel *list = fileListModel(strEkid, ChatMsgType::File);
    const QModelIndex index = list->index(row, 0);
    if (!index.isValid()) {
        EkLog_Error(QStringLiteral("eksdk"), QStringLiteral("ChatControllerWidget::cancelFile : QModelIndex is invalid!"));
        return;
    }
    const uint transferId = index.data(L::TransIdRole).toUInt();
    // A row may have no transfer behind it, marked by 0 or -1. Read as unsigned, -1 becomes
    // 4294967295, and the cast turns it back for the comparison.
    if (transferId != 0 && int(transferId) != -1)
        _transferManager()->cancelTransfer(transferId);
    const bool send = index.data(L::SendRole).toBool();
    // The row gets 2 for a send and 3 for a received file. This comes before
    // _addDatabaseFileMessage, which receives just the row number and the message state.
    list->setData(index, send ? 2 : 3, L::TransferResultRole);
    if (send) {
        _tellSwitchedEnd(list, index, false);
        _addDatabaseFileMessage(strEkid, row, 3);
        return;
    }
    _endReceivedFile(list, index, 3);
}

// Ends a received file that did not arrive: the record gets state 3 and the attachment the given
// file state with the figures reached so far. The views are told after the tables are written, and
// the row goes at the end because its data is read until then.
void ChatControllerWidget::_endReceivedFile(FileListModel *list, const QModelIndex &index, int filestate)
{
    const QString peer = list->id();
    const int msgid = index.data(L::MsgIdRole).toInt();
    if (msgRecordTable)
        msgRecordTable->updateStateById(msgid, 3, false);
    if (fileMsgTable) {
        fileMsgTable->updateOneRow({ { F::DoneSizeRole, index.data(L::DoneSizeRole) },
                                       { F::ProgressRole, QString::number(index.data(L::ProgressRole).toDouble()) },
                                       { F::FileStateRole, filestate } },
            { { F::MsgIdRole, msgid }, { F::CategoryRole, 0 }, { F::LoginEkidRole, MessageStore::ownEkid() } });
    }
    if (MsgBaseListModel *model = _madeModel(peer))
        emit model->sigUpdateItem(index.data(L::UuidRole).toString());
    MessageListController::getInstance()->refreshSpecifiedMessage(peer, 0);
    list->removeFile(index);
    emit list->sigRemoveFile(msgid);
}

void ChatControllerWidget::cancelFiles(QString peerEkid)
{
    for (FileListModel *list : qAsConst(fileLists)) {
        if (list->id() != peerEkid)
            continue;
        // Counts down because cancelling can take the row out of the list. Counting up over rows
        // 0, 1 and 2, removing row 0 would turn row 1 into row 0, and the next step would pass it
        // by.
        for (int row = list->rowCount() - 1; row >= 0; --row)
            cancelFile(peerEkid, row);
        return;
    }
}

// Bytes move, or are to: a file going out, or one the user took. An offer not taken moves nothing.
bool ChatControllerWidget::isTransferingFile()
{
    return FileListModel::anyTaken(fileLists);
}

// The session ends: an offer the file server keeps waits there for the next one.
void ChatControllerWidget::cancelAllFiles()
{
    // Has to come before _cancelAllOf, which runs cancelFile on the rows it finds and would end
    // these offers too.
    for (FileListModel *list : qAsConst(fileLists))
        list->dropOffersNotTaken(true);
    _cancelAllOf(true);
}

void ChatControllerWidget::_cancelAllOf(bool hideMainWindow)
{
    if (hideMainWindow) {
        if (QWidget *main = WindowController::getInstance()->getWidgetMainWindow())
            main->hide();
    }
    // Works on a copy, as cancelling sends out signals and a change to fileLists meanwhile must
    // not upset the loop. The copy shares the list objects, so row counts are current.
    const QList<FileListModel *> lists = fileLists;
    for (FileListModel *list : lists) {
        if (list->rowCount() == 0)
            continue;
        const QString peer = list->id();
        for (int row = list->rowCount() - 1; row >= 0; --row)
            cancelFile(peer, row);
        MessageListController::getInstance()->refreshSpecifiedMessage(peer, 0);
    }
}

void ChatControllerWidget::onOnlineStateChanged()
{
    // State 1 cancels the transfers but leaves the main window open. Unlike cancelAllFiles, this
    // path does not drop the offers not taken first, so they go through cancelFile as well.
    if (onlineStat->getOnlineStat() == 1)
        _cancelAllOf(false);
}

// ---- sending again ----

bool ChatControllerWidget::resendFile(int fileID, int msgID, EkMessageType type)
{
    // Both tables are needed up front: one describes the old send, and both are cleaned up once
    // the new one has started. Each early return leaves the old record as it was, so the user can
    // try again.
    if (!msgRecordTable || !fileMsgTable)
        return false;
    const QVariantMap info = msgRecordTable->getFileInfoById(msgID);
    if (info.isEmpty())
        return false;
    const QString stored = info.value(QStringLiteral("filepath")).toString();
    const QUrl url = stored.startsWith(QLatin1String("file:")) ? QUrl(stored) : QUrl::fromLocalFile(stored);
    if (!QFileInfo::exists(url.toLocalFile()))
        return false;
    const QString peer = info.value(QStringLiteral("ekid")).toString();
    bool started = false;
    if (type == ChatMsgType::File) {
        _askPlatforms(peer);
        started = _showFileTransfer(peer, { url }, -1) > 0;
    } else {
        started = _sendImageAudio(peer, url, type, info.value(QStringLiteral("second")).toUInt(),
            info.value(QStringLiteral("sign")).toInt());
    }
    // The old record goes only when the new one is on its way.
    if (started) {
        msgRecordTable->delMsgRecordById(msgID, false);
        fileMsgTable->delFileMsgRecordById(fileID);
    }
    return started;
}

bool ChatControllerWidget::continueSendFile(int fileID, int msgID, const QUrl &url, const QString &ekid)
{
    if (!QFileInfo::exists(url.toLocalFile())) {
        emit sigWarning(QStringLiteral("您发送的文件已不存在！"));
        return false;
    }
    QList<QUrl> files;
    // Fills files with what may be sent, and may leave it empty. In that case, or when no transfer
    // was started, the old record stays.
    _removeEmptyFile({ url }, files);
    // Hidden only once the new upload has its transfer.
    if (files.isEmpty() || _showFileTransfer(ekid, files, ServerTransfer) == 0)
        return false;
    if (msgRecordTable)
        msgRecordTable->delMsgRecordById(msgID, false);
    if (fileMsgTable)
        fileMsgTable->delFileMsgRecordById(fileID);
    if (MsgBaseListModel *model = _madeModel(ekid))
        emit model->sigUpdateList();
    if (MsgBaseListModel *model = _madeModel(ekid, 1))
        emit model->sigUpdateList();
    return true;
}

void ChatControllerWidget::switchOfflineSend(QString strEkid, int nRow)
{
    FileListModel *list = fileListModel(strEkid, ChatMsgType::File);
    const QModelIndex index = list->index(nRow, 0);
    if (!index.isValid()) {
        EkLog_Error(QStringLiteral("eksdk"), QStringLiteral("ChatControllerWidget::switchOfflineSend : index is invalid!"));
        return;
    }
    if (!FileListModel::offersOfflineSwitch(index)) {
        EkLog_Error(QStringLiteral("eksdk"),
            QStringLiteral("ChatControllerWidget::switchOfflineSend : an offline send or a folder!"));
        return;
    }
    list->setData(index, true, L::ClickBtnRole);
    // This just asks for the switch. The row changes its uuid and type when the StatusSwitched
    // report arrives and _onFileTransferToOffline runs.
    _transferManager()->switchOfflineSend(index.data(L::TransIdRole).toUInt());
}
