// Receiving one-to-one messages, cards sent through the card facade, and the remote-desktop
// requests of peers.
#include "chatcontroller.h"

#include "cardmsgtablemodel.h"
#include "cdatabase.h"
#include "chatmsgtype.h"
#include "chatrecordrules.h"
#include "core.h"
#include "csystemtrayicon.h"
#include "ekmessage.h"
#include "eklog.h"
#include "ekutils.h"
#include "mapmsgtablemodel.h"
#include "messagelistcontroller.h"
#include "messagestore.h"
#include "msgrecordlistmodel.h"
#include "msgrecordtablemodel.h"
#include "orgarchcontroller.h"
#include "receiveburst.h"
#include "utils.h"
#include "windowcontroller.h"
#include "windowmanager.h"

#include <QDateTime>
#include <QMessageBox>
#include <QWindow>

using EKSDK_NAMESPACE::EkCardMsgExchangeArgs;
using EKSDK_NAMESPACE::EkMessageArgs;
using R = MsgRecordTableModel;

QWindow *ChatController::_window(const QString &key)
{
    return qobject_cast<QWindow *>(WindowController::getInstance()->getChatWindowManager()->get(key));
}

// A chat window the user can see: open, shown and not minimised.
bool ChatController::_showing(const QString &key)
{
    return ChatRecordRules::conversationShown(_window(key));
}

int ChatController::addRecvedMsgRecord(EkMessageArgs &args)
{
    const QString peer = ChatRecordRules::ekidText(args.contact.ekid);
    const bool open = _showing(WindowController::getInstance()->chatWindowKey(peer, args.msgid));
    const int id = ChatRecordRules::storeReceived(args, ChatRecordRules::readOnArrival(args.type, open));
    if (id <= 0)
        return id == ChatRecordRules::Duplicate ? ChatRecordRules::Duplicate : -1;
    _announceNewRecord(peer, args.uuid.toString());
    return id;
}

void ChatController::slot_onGetMessage(EkMessageArgs args)
{
    const QString peer = ChatRecordRules::ekidText(args.contact.ekid);
    const QString me = MessageStore::ownEkid();
    const QString name = ChatRecordRules::senderName(peer);
    const auto acknowledge = [this, &args] { m_pMessage->sendCCReply(args.contact.ekid, 0, args.uuid, args.msgid); };
    // Not acknowledged either: only the device it was meant for tells the sender it arrived.
    if (ChatRecordRules::isOwnEcho(args))
        return;
    // A text is stored with the others of its pass (its duplicate test with them) and acknowledged
    // once they are committed; anything else after them.
    if (args.type == ChatMsgType::Text && !(peer == me && args.toEkid != me)) {
        if (peer == me) {
            args.msg = ChatRecordRules::markedWithDevice(
                args.msg, OrgArchController::getInstance()->getDeviceNameByUuid(args.msgid));
        }
        const bool open = _showing(WindowController::getInstance()->chatWindowKey(peer, args.msgid));
        m_receivedTexts->add(args, ChatRecordRules::readOnArrival(args.type, open));
        return;
    }
    m_receivedTexts->flush();
    if (m_pRecords && m_pRecords->containsMsgId(args.uuid, peer, 0)) {
        acknowledge();
        return;
    }
    if (peer == me && args.toEkid != me) {
        _onGetOwnCopy(args);
        return;
    }
    // File control is acknowledged as it comes; a notice only once it is stored.
    if (args.type == ChatMsgType::FileControl || args.type == ChatMsgType::DownloadedNotice) {
        if (args.type == ChatMsgType::FileControl)
            acknowledge();
        const int notice = args.type == ChatMsgType::FileControl ? _onFileControl(args) : _onOfflineFileReceived(args);
        if (notice == ChatRecordRules::Duplicate)
            acknowledge();
        if (notice <= 0)
            return;
        acknowledge();
        MessageListController::getInstance()->refreshModel();
        updateModel(peer, 0);
        _drawAttention(WindowController::getInstance()->chatWindowKey(peer, args.msgid));
        return;
    }
    if (args.type == ChatMsgType::Text && peer == me) {
        args.msg = ChatRecordRules::markedWithDevice(
            args.msg, OrgArchController::getInstance()->getDeviceNameByUuid(args.msgid));
    }
    const int id = addRecvedMsgRecord(args);
    _afterReceived(args, id, name);
    // A burst reloads the chat once (the texts of a pass join it as rows of their own); a chat not
    // loaded yet loads when it opens.
    if (id > 0) {
        ReceiveBurst::getInstance()->atEndOfPass(QStringLiteral("chat/") + peer, [this, peer] {
            if (m_chatModelHash.contains(peer))
                updateModel(peer, 0);
        });
    }
}

void ChatController::_onTextStored(const EkMessageArgs &args, int id)
{
    _afterReceived(args, id, QString());
}

void ChatController::_afterReceived(const EkMessageArgs &args, int id, const QString &senderName)
{
    const QString peer = ChatRecordRules::ekidText(args.contact.ekid);
    // Stored before (a delivery again, perhaps at the same moment as its history): acknowledged again.
    if (id == ChatRecordRules::Duplicate)
        m_pMessage->sendCCReply(args.contact.ekid, 0, args.uuid, args.msgid);
    if (id <= 0)
        return;
    m_pMessage->sendCCReply(args.contact.ekid, 0, args.uuid, args.msgid);
    _storeByType(args, id, senderName);
    // A burst refreshes the list's row once.
    ReceiveBurst::getInstance()->conversationChanged(peer, 0);
    // After the unread list has the message: the tray blinks only for what is listed there.
    const QString key = WindowController::getInstance()->chatWindowKey(peer, args.msgid);
    ReceiveBurst::getInstance()->atEndOfPass(QStringLiteral("attention/") + key, [this, key] { _drawAttention(key); });
}

// A message the user sent from another device: only a text is kept, as his own in the
// conversation with its recipient.
void ChatController::_onGetOwnCopy(const EkMessageArgs &args)
{
    if (args.type != ChatMsgType::Text)
        return;
    if (addSendMsgRecord(args.msg, args.toEkid, args.uuid, ChatMsgType::Text, 1, true, 0) == -1)
        return;
    updateModel(ChatRecordRules::ekidText(args.contact.ekid), 0);
    updateModel(args.toEkid, 0);
    MessageListController::getInstance()->refreshModel();
}

void ChatController::_storeByType(const EkMessageArgs &args, int id, const QString &senderName)
{
    CDatabase *database = CDatabase::getInstance();
    const QString peer = ChatRecordRules::ekidText(args.contact.ekid);
    if (args.type == ChatMsgType::Location && args.extraList.size() >= 2) {
        static_cast<MapMsgTableModel *>(database->getModel(QStringLiteral("mapmsg")))
            ->addMapMsg(id, args.msg, args.extraList.at(0), args.extraList.at(1), 0);
    } else if (args.type == ChatMsgType::Shake) {
        emit shakeWindow(peer, senderName, false, false, args.msgid);
    } else if (args.type == ChatMsgType::RemoteControl) {
        _onRemoteCommand(args, senderName);
    } else if (args.type == ChatMsgType::Voice || args.type == ChatMsgType::Picture || args.type == ChatMsgType::File) {
        _onGetMedia(args, id);
    } else if (ChatRecordRules::isCard(args.type)) {
        static_cast<CardMsgTableModel *>(database->getModel(QStringLiteral("cardmsg")))
            ->addCardMsg(ChatRecordRules::receivedCard(args.msg, peer), id, CardMsgTableModel::ReceivedCategory);
    }
}

void ChatController::_drawAttention(const QString &windowKey)
{
    QWindow *window = _window(windowKey);
    if (!window) {
        _startGlitter();
        return;
    }
    if (!window->isActive())
        window->alert(0);
}

void ChatController::_startGlitter()
{
    if (CSystemTrayIcon *tray = Core::getInstance()->getSystemTrayIcon())
        tray->startGlitterIcon();
}

void ChatController::slot_onGetExchangeCard(EkCardMsgExchangeArgs args)
{
    if (args.type != 0 || !m_pRecords)
        return;
    const QString peer = ChatRecordRules::ekidText(args.contact.ekid);
    QWindow *window = _window(WindowController::getInstance()->chatWindowKey(peer, QString()));
    const int id = m_pRecords->insertWithNewId({ { R::LoginEkidRole, MessageStore::ownEkid() },
        { R::MsgTypeRole, ChatMsgType::ExchangeCard }, { R::MsgIdRole, args.msgId }, { R::SendRole, false },
        { R::ReadRole, _showing(WindowController::getInstance()->chatWindowKey(peer, QString())) }, { R::EkidRole, peer },
        { R::NameRole, MessageStore::employeeName(peer) },
        { R::ContentRole, QStringLiteral("[%1的名片]").arg(args.card.name) },
        { R::DatetimeRole, QDateTime::currentDateTime() }, { R::MsgStateRole, 1 },
        { R::OrgIdRole, MessageStore::orgId() } });
    // Without its record the card would belong to no row.
    if (id <= 0)
        return;
    static_cast<CardMsgTableModel *>(CDatabase::getInstance()->getModel(QStringLiteral("cardmsg")))
        ->addCardMsg(args.card, id, CardMsgTableModel::SentCategory);
    MessageListController::getInstance()->refreshModel();
    if (!window) {
        _startGlitter();
        return;
    }
    _chatModel(peer)->refresh();
    if (!window->isActive())
        window->alert(0);
}
