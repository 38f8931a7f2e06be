// Receiving one-to-one messages and exchanged cards.
#include "chatcontrollerwidget.h"

#include "cardmsgtablemodel.h"
#include "cdatabase.h"
#include "chatmsgtype.h"
#include "chatrecordrules.h"
#include "core.h"
#include "csystemtrayicon.h"
#include "datamanager.h"
#include "ekmessage.h"
#include "emptablemodel.h"
#include "mapmsgtablemodel.h"
#include "messagelistcontroller.h"
#include "messagestore.h"
#include "msgbaselistmodel.h"
#include "msgrecordlistmodel.h"
#include "msgrecordtablemodel.h"
#include "orgarchcontroller.h"
#include "receiveburst.h"
#include "utils.h"
#include "windowcontroller.h"
#include "windowmanager.h"

#include <QApplication>
#include <QDateTime>
#include <QMutexLocker>
#include <QWidget>

using EKSDK_NAMESPACE::EkCardMsgExchangeArgs;
using EKSDK_NAMESPACE::EkMessageArgs;
using R = MsgRecordTableModel;

namespace {

const int AlertMs = 3000;

} // namespace

QWidget *ChatControllerWidget::_pane(const QString &key)
{
    return qobject_cast<QWidget *>(WindowController::getInstance()->getChatWindowManager()->get(key));
}

bool ChatControllerWidget::_showing(QWidget *pane)
{
    return ChatRecordRules::conversationShown(pane);
}

bool ChatControllerWidget::_readOnArrival(const EkMessageArgs &args) const
{
    const QString key = WindowController::getInstance()->chatWindowKey(ChatRecordRules::ekidText(args.contact.ekid), args.msgid);
    QWidget *pane = _pane(key);
    const bool showing = Utils::getInstance()->widgetInterface() ? _showing(pane) : pane != nullptr;
    return ChatRecordRules::readOnArrival(args.type, showing);
}

int ChatControllerWidget::_storeReceived(EkMessageArgs &args, bool *duplicate)
{
    const int id = ChatRecordRules::storeReceived(args, _readOnArrival(args));
    *duplicate = id == ChatRecordRules::Duplicate;
    if (id <= 0)
        return -1;
    _announceNewRecord(ChatRecordRules::ekidText(args.contact.ekid), args.uuid.toString());
    return id;
}

int ChatControllerWidget::addRecvedMsgRecord(EkMessageArgs &args)
{
    bool duplicate = false;
    return _storeReceived(args, &duplicate);
}

void ChatControllerWidget::slot_onGetMessage(EkMessageArgs args)
{
    const QString peer = ChatRecordRules::ekidText(args.contact.ekid);
    const QString own = MessageStore::ownEkid();
    const QString name = ChatRecordRules::senderName(peer);
    // Not acknowledged either: only the device it was meant for tells the sender it arrived.
    if (ChatRecordRules::isOwnEcho(args))
        return;
    if (peer == own && args.toEkid != own) {
        m_receivedTexts->flush();
        _onGetOwnCopy(args);
        return;
    }
    if (args.type == ChatMsgType::Text && peer == own) {
        args.msg = ChatRecordRules::markedWithDevice(
            args.msg, OrgArchController::getInstance()->getDeviceNameByUuid(args.msgid));
    }
    // A text is stored with the others of its pass and acknowledged once they are committed;
    // anything else after them.
    if (args.type == ChatMsgType::Text) {
        m_receivedTexts->add(args, _readOnArrival(args));
        return;
    }
    m_receivedTexts->flush();
    bool duplicate = false;
    const int id = _dispatch(args, &duplicate);
    _afterReceived(args, id, duplicate, name);
}

void ChatControllerWidget::_onTextStored(const EkMessageArgs &args, int id)
{
    _afterReceived(args, id > 0 ? id : -1, id == ChatRecordRules::Duplicate, QString());
}

// A chat view not made yet reads them when it is.
void ChatControllerWidget::_announceStoredTexts(const QString &peer, const QVector<int> &ids, const QStringList &msgIds)
{
    if (auto *model = qobject_cast<MsgRecordListModel *>(chatModels.value(peer)))
        model->addStoredRecords(ids, msgIds);
}

void ChatControllerWidget::_afterReceived(const EkMessageArgs &args, int id, bool duplicate, const QString &peerName)
{
    const QString peer = ChatRecordRules::ekidText(args.contact.ekid);
    if (id > 0 || duplicate)
        messageFacade->sendCCReply(args.contact.ekid, 0, args.uuid, args.msgid);
    if (id > 0)
        _afterStored(args, id, peerName);
    ReceiveBurst::getInstance()->conversationChanged(peer, 0);
    // After the unread list has the message: the tray blinks only for what is listed there.
    const QString key = WindowController::getInstance()->chatWindowKey(peer, args.msgid);
    ReceiveBurst::getInstance()->atEndOfPass(QStringLiteral("attention/") + key, [this, key] { _drawAttention(key); });
}

int ChatControllerWidget::_dispatch(EkMessageArgs &args, bool *duplicate)
{
    switch (args.type) {
    case ChatMsgType::Voice:
    case ChatMsgType::Picture:
    case ChatMsgType::File:
    case ChatMsgType::DownloadedNotice:
    case ChatMsgType::FileControl:
        break;
    case ChatMsgType::RemoteControl:
        return _onGetVncMessage(args);
    default:
        return _storeReceived(args, duplicate);
    }
    *duplicate = msgRecordTable
        && msgRecordTable->containsMsgId(args.uuid, ChatRecordRules::ekidText(args.contact.ekid), 0);
    if (*duplicate)
        return -1;
    switch (args.type) {
    case ChatMsgType::File: return _onGetFileMessage(args);
    case ChatMsgType::DownloadedNotice: return _onGetDownlaodedOfflineFile(args);
    case ChatMsgType::FileControl: return _onGetFileControlMessage(args);
    default: return _onGetAudioImageMessage(args);
    }
}

// A message the user sent from another device: only a text is kept, as his own in the
// conversation with its recipient.
void ChatControllerWidget::_onGetOwnCopy(const EkMessageArgs &args)
{
    if (args.type != ChatMsgType::Text)
        return;
    if (addSendMsgRecord(args.msg, args.toEkid, args.uuid, ChatMsgType::Text, 1, true, 0) > 0)
        MessageListController::getInstance()->refreshSpecifiedMessage(args.toEkid, 0);
}

void ChatControllerWidget::_afterStored(const EkMessageArgs &args, int id, const QString &peerName)
{
    CDatabase *database = CDatabase::getInstance();
    const QString peer = ChatRecordRules::ekidText(args.contact.ekid);
    if (args.type == ChatMsgType::Location && args.extraList.size() >= 2) {
        static_cast<MapMsgTableModel *>(database->getModel(QStringLiteral("mapmsg")))
            ->addMapMsg(id, args.msg, args.extraList.at(0), args.extraList.at(1), 0);
    } else if (args.type == ChatMsgType::Shake) {
        emit shakeWindow(peer, peerName, false, false, args.msgid);
        return;
    } else if (ChatRecordRules::isCard(args.type)) {
        static_cast<CardMsgTableModel *>(database->getModel(QStringLiteral("cardmsg")))
            ->addCardMsg(ChatRecordRules::receivedCard(args.msg, peer), id, CardMsgTableModel::ReceivedCategory);
    } else {
        return;
    }
    // The row was shown before its place or card was stored: it is shown again with them.
    if (MsgBaseListModel *model = _madeModel(peer))
        emit model->sigUpdateItem(args.uuid.toString());
}

void ChatControllerWidget::_drawAttention(const QString &paneKey)
{
    if (QWidget *pane = _pane(paneKey)) {
        if (!_showing(pane)) {
            _startGlitter();
            QApplication::alert(pane, AlertMs);
        }
        return;
    }
    _startGlitter();
    if (QWidget *main = WindowController::getInstance()->getWidgetMainWindow())
        QApplication::alert(main, AlertMs);
}

void ChatControllerWidget::_startGlitter()
{
    if (CSystemTrayIcon *tray = Core::getInstance()->getSystemTrayIcon())
        tray->startGlitterIcon();
}

void ChatControllerWidget::slot_onGetExchangeCard(EkCardMsgExchangeArgs args)
{
    if (args.type != 0 || !msgRecordTable)
        return;
    const QString peer = ChatRecordRules::ekidText(args.contact.ekid);
    const QString key = WindowController::getInstance()->chatWindowKey(peer, QString());
    QWidget *pane = _pane(key);
    const QString name = MessageStore::employeeName(peer);
    // The sender's message id counts its session's messages and comes again in its next session:
    // the record is known by an id of its own, as the views find their rows by it.
    const QString msgid = DataManager::getInstance()->createNewMsgId().toString();
    const int id = msgRecordTable->insertWithNewId({ { R::LoginEkidRole, MessageStore::ownEkid() },
        { R::MsgTypeRole, ChatMsgType::ExchangeCard }, { R::MsgIdRole, msgid }, { R::SendRole, false },
        { R::ReadRole, pane != nullptr }, { R::EkidRole, peer }, { R::NameRole, name },
        { R::ContentRole, QStringLiteral("[%1的名片]").arg(args.card.name) },
        { R::DatetimeRole, QDateTime::currentDateTime() }, { R::MsgStateRole, 1 },
        { R::OrgIdRole, MessageStore::orgId() } });
    // Without its record the card would belong to no row.
    if (id <= 0)
        return;
    // Exchanged cards are read back under the category of the cards the user sent.
    static_cast<CardMsgTableModel *>(CDatabase::getInstance()->getModel(QStringLiteral("cardmsg")))
        ->addCardMsg(args.card, id, CardMsgTableModel::SentCategory);
    MessageListController::getInstance()->refreshSpecifiedMessage(peer, 0);
    if (!pane) {
        _startGlitter();
        return;
    }
    _announceNewRecord(peer, msgid);
    if (!pane->isActiveWindow())
        QApplication::alert(pane, 0);
}
