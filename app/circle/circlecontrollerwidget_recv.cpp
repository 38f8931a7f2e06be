// Receiving circle messages: stored once, acknowledged, their attachments, locations and cards.
#include "circlecontrollerwidget.h"

#include "chatmsgtype.h"

#include "cardmsgtablemodel.h"
#include "cdatabase.h"
#include "chatrecordrules.h"
#include "circlemention.h"
#include "circlemsgbaselistmodel.h"
#include "circlemsgtablemodel.h"
#include "circletablemodel.h"
#include "core.h"
#include "csystemtrayicon.h"
#include "datamanager.h"
#include "ekcircle.h"
#include "ekfiletransfermanager.h"
#include "eklog.h"
#include "file.h"
#include "filelistmodel.h"
#include "filemsgtablemodel.h"
#include "mapmsgtablemodel.h"
#include "mediamsgcontent.h"
#include "mediareceiverule.h"
#include "messagelistcontroller.h"
#include "utils.h"
#include "windowcontroller.h"
#include "windowmanager.h"

#include <QApplication>
#include <QUrl>
#include <QWidget>
#include <QWindow>

using EKSDK_NAMESPACE::EkCircle;
using EKSDK_NAMESPACE::EkCircleMessageArgs;
using R = CircleMsgTableModel;

namespace {

// Category stored with the attachment, map and card rows of a circle message. The transfer code
// selects attachment rows by the same value, so the two constants have to stay equal.
const int CircleCategory = 1;
const int ServerTransfer = 2;
const int NotTransferred = -1;
// Attachment and list entries keep a path as file URL text. A stored path that begins with "file:"
// is read back as a URL by storedUrl in the transfer code.
QString urlOf(const QString &path)
{
    return QUrl::fromLocalFile(path).toString();
}

} // namespace

// Builds the list entry of a received attachment with its progress texts at zero. A transid of 0
// means that no transfer runs yet, as for a file offer; voice and pictures pass the id that
// _fetchMedia returned. The first false marks the entry as received, where _sendFile passes true.
File *CircleControllerWidget::_receivedEntry(int transid, int rowId, const QString &url,
    const MediaMsgContent &content, const QString &guid, uint seconds, int imagetype)
{
    auto *entry = new File(transid, rowId, false, url, content.fileName, content.remoteName, content.createDate,
        content.suffix, content.sizeText, ServerTransfer, QVariantMap(), QStringLiteral("0B"),
        QStringLiteral("0KB/s"), QStringLiteral("0.0"), false, guid, seconds, -1);
    entry->setImageType(imagetype);
    return entry;
}

// The duplicate test and the insert are one step; the receipt follows the stored row, and a
// message stored already is only acknowledged again.
void CircleControllerWidget::slot_onRecvCircleMsg(const EkCircleMessageArgs &args)
{
    const QString circleid = QString::number(args.circleid);
    const QString sender = QString::number(args.senderEkid);
    const QUuid guid(args.uuid);
    const int id = addRecvedCircleMsg(args);
    // A negative id means the message was not stored, so no receipt is sent for it.
    if (id < 0)
        return;
    sendCircleMsgReply(circleid, args.msgid, guid, sender);
    // Zero means the message was there before. Going on would add its attachment, map or card rows
    // a second time.
    if (id == 0)
        return;
    // addRecvedCircleMsg has already announced the new row to the chat model, before these rows
    // exist. When a chat window exists, _drawAttention sends an update for the same guid after
    // them.
    _storeKindRows(id, args);
    _refreshRecent(circleid);
    _drawAttention(circleid, guid.toString(), id, args.type);
}

// Adds the rows that depend on the message's row id, so it runs after the insert and just for a
// new message. Kinds without a case, such as text, need nothing beyond the message row.
void CircleControllerWidget::_storeKindRows(int id, const EkCircleMessageArgs &args)
{
    switch (args.type) {
    case ChatMsgType::Voice:
    case ChatMsgType::Picture:
        _onGetAudioImageMessage(id, args);
        break;
    case ChatMsgType::File:
        _onGetFileMessage(id, args);
        break;
    case ChatMsgType::Location:
        // Both extra values are needed for a map row. With a shorter list the message row stays,
        // without a map row.
        if (args.extraList.size() >= 2) {
            if (auto *maps = static_cast<MapMsgTableModel *>(CDatabase::getInstance()->getModel(QStringLiteral("mapmsg"))))
                maps->addMapMsg(id, args.msg, args.extraList.at(0), args.extraList.at(1), CircleCategory);
        }
        break;
    case ChatMsgType::CircleCard:
        // Element 0 is the name that addRecvedCircleMsg puts into the message text and element 2
        // goes into the card, hence at least three elements.
        if (args.extraList.size() >= 3) {
            if (auto *cards = static_cast<CardMsgTableModel *>(CDatabase::getInstance()->getModel(QStringLiteral("cardmsg"))))
                cards->addCardMsg(ChatRecordRules::receivedCard(args.msg, args.extraList.at(2)), id, CircleCategory);
        }
        break;
    default:
        break;
    }
}

// Chooses the signal by the state of the chat window. Without a window the tray icon and the main
// window call for attention; a window that is not showing is refreshed and alerted; a window that
// is showing is just refreshed.
void CircleControllerWidget::_drawAttention(const QString &circleid, const QString &guid, int id, int type)
{
    CSystemTrayIcon *tray = Core::getInstance()->getSystemTrayIcon();
    QObject *window = _chatWindow(circleid);
    const bool widgets = Utils::getInstance()->widgetInterface();
    if (!window) {
        if (tray)
            tray->startGlitterIcon();
        if (QWidget *main = widgets ? WindowController::getInstance()->getWidgetMainWindow() : nullptr)
            QApplication::alert(main, 3000);
        return;
    }
    updateMsgModel(circleid, 0);
    emit getMsgModel(circleid, 0)->sigUpdateItem(guid);
    // A row without an "atread" value counts as read, so the signal goes out just for a text whose
    // stored value is 0, which means that the user is mentioned and has not seen it.
    if (type == ChatMsgType::Text && !getCircleMsgById(id).value(QStringLiteral("atread"), true).toBool())
        emit atCircleUser(QVariantMap { { QStringLiteral("circleid"), circleid } });
    if (_showing(window))
        return;
    if (auto *widget = qobject_cast<QWidget *>(window)) {
        if (tray)
            tray->startGlitterIcon();
        QApplication::alert(widget, 3000);
    } else if (auto *qwindow = qobject_cast<QWindow *>(window)) {
        // For a QWindow, 0 keeps the alert going until the window becomes active, unlike the 3000
        // milliseconds used for widgets.
        qwindow->alert(0);
    }
}

// Returns null when no chat window is registered for the circle. The circle id goes under the
// "ekid" key, from which the window manager builds its own key.
QObject *CircleControllerWidget::_chatWindow(const QString &circleid)
{
    WindowManager *windows = WindowController::getInstance()->getCircleChatWindowManager();
    const QString key = windows->getKey(QVariantMap { { QStringLiteral("ekid"), circleid } });
    return windows->contains(key) ? windows->get(key) : nullptr;
}

bool CircleControllerWidget::_showing(QObject *window)
{
    return ChatRecordRules::conversationShown(window);
}

// Widget interface: read when the window is active and visible; QML: when it is registered.
bool CircleControllerWidget::_readOnArrival(const QString &circleid) const
{
    QObject *window = _chatWindow(circleid);
    if (!window)
        return false;
    return Utils::getInstance()->widgetInterface() ? _showing(window) : true;
}

// Returns the new row id, 0 for a message stored before, or a negative value when nothing could be
// stored; slot_onRecvCircleMsg chooses its steps by these three results.
int CircleControllerWidget::addRecvedCircleMsg(const EkCircleMessageArgs &args)
{
    if (!m_pCircleMsgTable)
        return -1;
    const QString circleid = QString::number(args.circleid);
    QString orgid;
    if (auto *circles = static_cast<CircleTableModel *>(CDatabase::getInstance()->getModel(QStringLiteral("circle"))))
        orgid = circles->getCircleFromLocal(circleid).value(QStringLiteral("orgid")).toString();
    // A circle that is not known locally, or has no organisation, falls back to the user's own
    // organisation.
    if (orgid.isEmpty())
        orgid = DataManager::getInstance()->orgId();
    // A card is stored as readable text: a first extra element "A" gives "[A的名片]".
    // QStringList::value gives an empty string when the list is empty, so the lookup cannot run
    // past its end.
    const QString text = args.type == ChatMsgType::CircleCard ? QStringLiteral("[%1的名片]").arg(args.extraList.value(0)) : args.msg;
    // The read flag is fixed here from the window's state on arrival. A file starts with state -1
    // and the other kinds with 1. A null organisation id becomes an empty string, because Qt SQL
    // binds a null QString as NULL.
    QMap<int, QVariant> row { { R::LoginEkidRole, DataManager::getInstance()->myselfText() },
        { R::MsgIdRole, args.uuid }, { R::SendRole, 0 }, { R::ReadRole, _readOnArrival(circleid) ? 1 : 0 },
        { R::CircleIdRole, circleid }, { R::EkidRole, QString::number(args.senderEkid) }, { R::MsgRole, text },
        { R::DatetimeRole, args.time }, { R::MsgStateRole, args.type == ChatMsgType::File ? -1 : 1 },
        { R::MsgTypeRole, args.type }, { R::OrgIdRole, orgid.isNull() ? QStringLiteral("") : orgid },
        { R::NoDisplayRole, 0 } };
    // For text, the first extra element lists the mentioned users. At-read is 0 when the own id is
    // among them and 1 otherwise, so a message that mentions others raises no mention signal.
    if (args.type == ChatMsgType::Text && !args.extraList.isEmpty()) {
        row.insert(R::AtUserListRole, args.extraList.first());
        row.insert(R::AtReadRole,
            CircleMention::mentions(args.extraList.first(), DataManager::getInstance()->myselfText()) ? 0 : 1);
    }
    // The last argument, 0, matches the row's SendRole; rows the user sent are looked up and
    // inserted with 1.
    const int id = m_pCircleMsgTable->insertUnlessStored(row, QUuid(args.uuid), circleid, 0);
    if (id > 0)
        emit getMsgModel(circleid, 0)->sigAddItemToList(args.uuid, -1);
    return id;
}

void CircleControllerWidget::sendCircleMsgReply(QString circleId, int msgid, QUuid guid, QString sendEkid)
{
    EkCircle::getInstance()->sendCircleMsgReply(
        QVariantMap { { QStringLiteral("circleid"), circleId }, { QStringLiteral("msgid"), msgid },
            { QStringLiteral("guid"), guid }, { QStringLiteral("sendekid"), sendEkid } });
}

// A file offer is listed, not fetched; its name from the peer stays inside the download folder.
void CircleControllerWidget::_onGetFileMessage(int id, const EkCircleMessageArgs &args)
{
    if (id <= 0)
        return;
    MediaMsgContent content;
    // The message row is already stored and acknowledged at this point, so an unreadable offer
    // stays in the chat without an attachment row or a list entry.
    if (!MediaMsgContent::read(args.msg, args.extraList, &content)) {
        EkLog_Error(QStringLiteral("eksdk"),
            QStringLiteral("CircleControllerWidget::_onGetFileMessage: extra list of the file message is shorter than 4"));
        return;
    }
    const QString circleid = QString::number(args.circleid);
    FileListModel *list = fileListModel(circleid, ChatMsgType::File);
    if (list->isContainsMessage(args.uuid)) {
        EkLog_Error(QStringLiteral("eksdk"), QStringLiteral("CircleControllerWidget::_onGetFileMessage ：  is contained this uuid!"));
        return;
    }
    // The target is worked out before fileName is overwritten on the next line, since both calls
    // read the content as it was received.
    const QString target = MediaReceiveRule::offeredPath(content);
    content.fileName = MediaReceiveRule::listedName(content);
    // The path is left empty because nothing is on disk yet; downloadFile writes it when the user
    // takes the offer.
    m_pFileMsgTable->addFileMsg(content.fileName, content.sizeText, content.createDate, content.suffix, QString(), id,
        CircleCategory, 0, ServerTransfer, NotTransferred, 0);
    list->addFile(_receivedEntry(0, id, urlOf(target), content, args.uuid, 0, 0));
    if (list->rowCount() > 0)
        emit openFileTransView(circleid);
}

// Clips, full pictures and thumbnails are cached under the message's guid, so two media of one
// name never share a file.
void CircleControllerWidget::_onGetAudioImageMessage(int id, const EkCircleMessageArgs &args)
{
    MediaMsgContent content;
    if (id <= 0 || (args.type != ChatMsgType::Voice && args.type != ChatMsgType::Picture)
        || !MediaMsgContent::read(args.msg, args.extraList, &content))
        return;
    const bool picture = args.type == ChatMsgType::Picture;
    const QString circleid = QString::number(args.circleid);
    // Both paths are derived before fileName is replaced by the listed name, so they rest on the
    // name as it was received.
    const QString full = MediaReceiveRule::mediaPath(args.uuid, content);
    const QString thumbnail = picture ? MediaReceiveRule::thumbnailPath(args.uuid, content) : QString();
    content.fileName = MediaReceiveRule::listedName(content);
    // For a picture just the thumbnail is fetched now; the full picture is fetched through
    // downloadImageFile.
    const QString target = picture ? thumbnail : full;
    const uint transid = _fetchMedia(target, args.uuid,
        picture ? MediaReceiveRule::thumbnailRemote(content) : content.remoteName,
        picture ? MediaReceiveRule::thumbnailHeldSize(content) : MediaReceiveRule::heldSize(content));
    // A result of 0 means the transfer did not start. Neither a list entry nor an attachment row
    // is written then.
    if (transid == 0) {
        emit sigWarning(
            QStringLiteral("此%1正在传输中！").arg(picture ? QStringLiteral("图片") : QStringLiteral("音频文件")));
        return;
    }
    fileListModel(circleid, args.type)
        ->addFile(_receivedEntry(int(transid), id, urlOf(target), content, args.uuid, content.seconds, picture ? 1 : 0));
    // A picture gets two attachment rows, image type 1 for the thumbnail and 0 for the full
    // picture below; a voice message gets just the second. The full picture's row already holds
    // the path where it will be put.
    if (picture) {
        m_pFileMsgTable->addFileMsg(content.fileName, content.sizeText, content.createDate, content.suffix,
            urlOf(thumbnail), id, CircleCategory, int(content.seconds), ServerTransfer, NotTransferred, 1);
    }
    m_pFileMsgTable->addFileMsg(content.fileName, content.sizeText, content.createDate, content.suffix, urlOf(full), id,
        CircleCategory, int(content.seconds), ServerTransfer, NotTransferred, 0);
}

// Shared by first arrival and redownFile. Returns the transfer id, or 0 when no transfer was
// started, which both callers check before they list the entry.
uint CircleControllerWidget::_fetchMedia(
    const QString &target, const QString &guid, const QString &remote, const QString &heldSize)
{
    return m_pFileTransferManager->downloadFile(target, guid, false, remote, ServerTransfer, heldSize);
}
