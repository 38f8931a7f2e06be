// Received files, pictures and voice clips, from a peer and from server-side history, and the two
// file notices: a peer fetched an offline file, a peer cancelled or switched a transfer.
#include "chatcontroller.h"

#include "chatmsgtype.h"
#include "chatrecordrules.h"
#include "core.h"
#include "datamanager.h"
#include "ekfiletrans.h"
#include "filelistmodel.h"
#include "filemsgtablemodel.h"
#include "mediamsgcontent.h"
#include "mediareceiverule.h"
#include "messagestore.h"
#include "msgrecordtablemodel.h"

#include <QDir>
#include <QFileInfo>

using EKSDK_NAMESPACE::EkMessageArgs;
using L = FileListModel;
using R = MsgRecordTableModel;

namespace {

// Transfer type of a file that goes through the file server; a different value means a direct
// transfer between the two sides.
const int ServerTransfer = 2;

QString urlText(const QString &path)
{
    return QUrl::fromLocalFile(path).toString();
}

// Builds the list row of something received; the callers hand it to a list with addFile. The
// message uuid goes into the extra data under msgid, where later steps look it up to name the
// transfer.
File *receivedRow(int recordId, const QString &url, const MediaMsgContent &content, const QString &uuid,
    const QString &peer)
{
    return new File(-1, recordId, false, url, MediaReceiveRule::listedName(content), content.remoteName,
        content.createDate, content.suffix, content.sizeText, content.transferType,
        { { QStringLiteral("msgid"), QUuid(uuid) }, { QStringLiteral("ekid"), peer },
            { QStringLiteral("second"), QString::number(content.seconds) } },
        QStringLiteral("0B"), QStringLiteral("0KB/s"), QStringLiteral("0.0"), false, QString(), 0, -1);
}

} // namespace

void ChatController::_onGetMedia(const EkMessageArgs &args, int recordId)
{
    MediaMsgContent content;
    // Unreadable content ends here, before a row or a file record is made for recordId.
    if (!MediaMsgContent::read(args.msg, args.extraList, &content))
        return;
    const QString peer = ChatRecordRules::ekidText(args.contact.ekid);
    // A file is listed as an offer, while other types are fetched at once or queued for it.
    if (args.type == ChatMsgType::File)
        _offerFile(peer, content, args.uuid.toString(), recordId);
    else
        _fetchMedia(peer, args.type, content, args.uuid.toString(), recordId);
}

// Stores the file record, lists the row and, given a free slot, starts the download. A picture row
// stands for its thumbnail; the full picture gets a file record of its own.
void ChatController::_fetchMedia(
    const QString &peer, int msgtype, const MediaMsgContent &content, const QString &uuid, int recordId)
{
    FileListModel *list = fileModel(peer, msgtype);
    if (!list || !m_pFiles)
        return;
    const bool picture = msgtype == ChatMsgType::Picture;
    const QString full = MediaReceiveRule::mediaPath(uuid, content);
    const QUrl target = QUrl::fromLocalFile(picture ? MediaReceiveRule::thumbnailPath(uuid, content) : full);
    const QString name = MediaReceiveRule::listedName(content);
    // The transfer type is overwritten in a copy, so that the row agrees with the file-server
    // queue it is admitted to. _refused later reads that type from the row to find the queue
    // again.
    MediaMsgContent listed = content;
    listed.transferType = ServerTransfer;
    File *row = receivedRow(recordId, target.toString(), listed, uuid, peer);
    row->setImageType(picture ? 1 : 0);
    // Either takes a slot or puts recordId on the waiting list. A waiting row is listed all the
    // same, because startFileTranFromQueue finds it by its record id.
    const bool admitted = _admit(m_offlineImageQueue, peer, recordId);
    if (!admitted)
        row->setSpeed(L::queuedText());
    list->addFile(row);
    m_pFiles->addFileMsg(name, content.sizeText, content.createDate, content.suffix, target.toString(), recordId, 0,
        int(content.seconds), ServerTransfer, -1, picture ? 1 : 0);
    // The second record, with image type 0, is what _onFileTransFailed falls back on when the
    // thumbnail (image type 1) is lost.
    if (picture) {
        m_pFiles->addFileMsg(name, content.sizeText, content.createDate, content.suffix, urlText(full), recordId, 0,
            int(content.seconds), ServerTransfer, -1, 0);
    }
    if (!admitted)
        return;
    const QModelIndex index = list->index(list->indexByMsgId(recordId), 0);
    const QString remote = picture ? MediaReceiveRule::thumbnailRemote(content) : content.remoteName;
    const int id = m_pFileTrans->downloadFile(false, remote, QDir::toNativeSeparators(target.toLocalFile()), uuid,
        ServerTransfer, picture ? MediaReceiveRule::thumbnailHeldSize(content) : MediaReceiveRule::heldSize(content));
    // A negative id means that no transfer began. The slot from _admit is still held, so true
    // makes _refused give it back and start the next waiting record.
    if (id < 0) {
        _refused(list, index, true);
        return;
    }
    list->setData(index, id, L::TransIdRole);
    // Without this entry slot_onTransStatusChanged would ignore the reports of the transfer.
    _own(id, msgtype, list);
}

// Records and lists an offered file. A direct one gets its transfer id right here, while one held
// by the file server is just listed.
void ChatController::_offerFile(const QString &peer, const MediaMsgContent &content, const QString &uuid, int recordId)
{
    FileListModel *list = fileModel(peer, ChatMsgType::File);
    if (!list || !m_pFiles)
        return;
    // The name it is saved under is chosen when the user takes it; none is written over.
    const QString path = MediaReceiveRule::offeredPath(content);
    m_pFiles->addFileMsg(MediaReceiveRule::listedName(content), content.sizeText, content.createDate,
        content.suffix, urlText(path), recordId, 0, int(content.seconds), content.transferType, -1, 0);
    File *row = receivedRow(recordId, urlText(path), content, uuid, peer);
    row->setItemType(MediaReceiveRule::offersFolder(content));
    list->addFile(row);
    if (content.transferType != ServerTransfer) {
        const QModelIndex index = list->index(list->indexByMsgId(recordId), 0);
        const int id
            = m_pFileTrans->downloadFile(true, content.remoteName, path, uuid, content.transferType,
                MediaReceiveRule::heldSize(content));
        if (id < 0) {
            // No queue slot was taken for an offer, so there is none to give back: false.
            _refused(list, index, false);
        } else {
            list->setData(index, id, L::TransIdRole);
            _own(id, ChatMsgType::File, list);
        }
    }
    // Emitted even when a refusal has just taken the row off the list again.
    emit openFileTransView(peer);
}

// Turns the notice that a peer fetched an offline file into a chat line and returns the id of that
// record, or -1 when nothing was added. The notice carries the uuid of the file's message, which
// _onFileTransSuccess sends on the receiving side.
int ChatController::_onOfflineFileReceived(const EkMessageArgs &args)
{
    if (!m_pRecords)
        return -1;
    const QString peer = ChatRecordRules::ekidText(args.contact.ekid);
    fileModel(peer, ChatMsgType::File);
    // Only the user's own sending to the notice's sender is answered by it.
    const QMap<int, QVariant> sent = m_pRecords->selectOneRow({ R::IdRole },
        { { R::MsgIdRole, MediaMsgContent::noticedUuid(args.msg) }, { R::SendRole, 1 }, { R::EkidRole, peer },
            { R::LoginEkidRole, MessageStore::ownEkid() }, { R::OrgIdRole, MessageStore::orgId() } });
    if (sent.isEmpty())
        return -1;
    const QVariantMap info = m_pRecords->getFileInfoById(sent.value(R::IdRole).toInt());
    if (info.isEmpty())
        return -1;
    // The copy keeps the notice's sender and other fields and replaces just its text, with the
    // name and size taken from the stored file record.
    EkMessageArgs notice = args;
    notice.msg = QStringLiteral("对方已成功接收了您发送的离线文件\"%1\"(%2)。")
                     .arg(info.value(QStringLiteral("localname")).toString(),
                         info.value(QStringLiteral("totalsize")).toString());
    return addRecvedMsgRecord(notice);
}

// Returns the id of the notice added to the chat, or -1 if the control message left none: a
// cancel, an unreadable message or an unknown record.
int ChatController::_onFileControl(const EkMessageArgs &args)
{
    int code = -1;
    QString target;
    if (!m_pRecords || !m_pFiles || !MediaMsgContent::readFileControl(args.extraList, &code, &target))
        return -1;
    const QString peer = ChatRecordRules::ekidText(args.contact.ekid);
    FileListModel *list = fileModel(peer, ChatMsgType::File);
    const int id = MediaReceiveRule::controlledRecord(m_pRecords, peer, target, code);
    if (id < 0)
        return -1;
    const int row = list->indexByMsgId(id);
    // Each code other than the switch to the server ends the listed transfer. Its message type
    // comes from the stored record, as the control message has a type of its own.
    if (code != MediaMsgContent::SwitchedToServer) {
        const int msgtype = m_pRecords->selectOneRow({ R::MsgTypeRole }, { { R::IdRole, id } }).value(R::MsgTypeRole).toInt();
        if (row >= 0)
            cancelFileTrans(list, { list->index(row, 0) }, msgtype);
        return -1;
    }
    // With no row left there is no transfer to stop or name to show, so the record goes without a
    // notice.
    if (row < 0) {
        m_pRecords->delMsgRecordById(id, false);
        return -1;
    }
    const QModelIndex index = list->index(row, 0);
    // The transfer id and the file name are read before _removeRow, after which the index no
    // longer points at this row.
    const int transId = index.data(L::TransIdRole).toInt();
    const QString text = QStringLiteral("对方已将文件\"%1\" 转为离线发送。").arg(index.data(L::LocalNameRole).toString());
    m_pRecords->delMsgRecordById(id, true);
    m_pFiles->delFileMsgRecordByMsgId(id);
    emit sysWarnDisplay(peer, text);
    EkMessageArgs notice = args;
    notice.type = ChatMsgType::DownloadedNotice;
    notice.msg = text;
    const int noticeId = addRecvedMsgRecord(notice);
    _removeRow(list, index);
    // Dropping the map entry as well makes late reports of this transfer count as unknown.
    if (transId >= 0) {
        m_pFileTrans->remove(transId);
        m_transferMap.remove(transId);
    }
    startFileTranFromQueue(peer, 0, ChatMsgType::File, true);
    return noticeId;
}

// Handles a file, picture or voice clip found by a history import, using the same two paths as a
// live message; other types are dropped.
void ChatController::slot_onGetRoamFileMsg(QString ekidstr, int msgtype, QVariantMap map, int id)
{
    QStringList extra;
    const QVariantList ex = map.value(QStringLiteral("ex")).toList();
    // Each entry is a map keyed by its position counted from 1: [{"1": a}, {"2": b}] becomes a, b.
    // A missing key adds an empty text, which keeps the later values in place.
    for (int i = 0; i < ex.size(); ++i)
        extra << ex.at(i).toMap().value(QString::number(i + 1)).toString();
    MediaMsgContent content;
    if (!MediaMsgContent::read(map.value(QStringLiteral("msgtxt")).toString(), extra, &content))
        return;
    // Things from history come from the file server whatever the message said, so _offerFile
    // starts no direct transfer for them.
    content.transferType = ServerTransfer;
    // The round trip through QUuid gives the id one text form, with braces; text that is no uuid
    // becomes the null uuid.
    const QString guid = QUuid(map.value(QStringLiteral("guid")).toString()).toString();
    if (msgtype == ChatMsgType::File)
        _offerFile(ekidstr, content, guid, id);
    else if (msgtype == ChatMsgType::Voice || msgtype == ChatMsgType::Picture)
        _fetchMedia(ekidstr, msgtype, content, guid, id);
}
