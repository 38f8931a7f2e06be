// Sending texts and window shakes, resending, and the delivery states of what was sent.
#include "chatcontroller.h"

#include "chatmsgtype.h"
#include "chatrecordrules.h"
#include "datamanager.h"
#include "ekmessage.h"
#include "messagelistcontroller.h"
#include "messagestore.h"
#include "msgrecordlistmodel.h"
#include "msgrecordtablemodel.h"
#include "receiveburst.h"

#include <QDateTime>
#include <QThread>

using EKSDK_NAMESPACE::EkContact;
using EKSDK_NAMESPACE::EkMessageArgs;
using EKSDK_NAMESPACE::EkMessageStatusArgs;
using R = MsgRecordTableModel;

namespace {

// The service account that takes the users' suggestions; what goes to it is not recorded.
const char SuggestionAccount[] = "800";

} // namespace

void ChatController::sendMsg(QString strEkid, QString strMsg, int msgtype, QStringList strExtraList, QUuid msgid,
    QString uuid, int sign)
{
    EkMessageArgs message;
    message.contact = EkContact(strEkid.toUInt(), QString(), 2);
    message.type = msgtype;
    message.extraList = strExtraList;
    message.uuidList = QStringList { uuid };
    message.sign = sign;
    const QStringList pieces = ChatRecordRules::textPieces(strMsg);
    for (int i = 0; i < pieces.size(); ++i) {
        if (i > 0 || msgid.isNull())
            msgid = DataManager::getInstance()->createNewMsgId();
        message.uuid = msgid;
        message.msg = pieces.at(i);
        if (msgtype == ChatMsgType::Shake)
            addSendMsgRecord(message.msg, strEkid, msgid, ChatMsgType::Shake, 0, true, 0);
        else if (msgtype == ChatMsgType::Text && strEkid != QLatin1String(SuggestionAccount))
            addSendMsgRecord(message.msg, strEkid, msgid, ChatMsgType::Text, 0, true, sign);
        m_pMessage->sendMessage(message);
    }
}

int ChatController::addSendMsgRecord(
    const QString &content, const QString &ekid, QUuid uuid, int msgtype, int msgstate, bool read, int sign)
{
    const int id = ChatRecordRules::storeSent(content, ekid, uuid, msgtype, msgtype == 3 ? -1 : msgstate, read, sign);
    if (id <= 0)
        return -1;
    if (msgtype != 1 && msgtype != 2)
        _announceNewRecord(ekid, uuid.toString());
    return id;
}

void ChatController::_announceNewRecord(const QString &peer, const QString &msgid)
{
    // The models belong to the GUI thread; a group sending on a task thread reaches them there.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this, peer, msgid] { _announceNewRecord(peer, msgid); }, Qt::QueuedConnection);
        return;
    }
    // A conversation nobody has open keeps no model: it reads the record when it opens.
    if (MsgRecordListModel *model = m_chatModelHash.value(peer))
        emit model->sigAddItemToList(msgid, -1);
}

void ChatController::sendGroupMsg(QVariant msgvariant, QStringList ekidlist)
{
    // The group sending runs this on a task thread; the sending belongs to the GUI thread, where
    // the message facade's resend timer lives.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this, msgvariant, ekidlist] { sendGroupMsg(msgvariant, ekidlist); }, Qt::QueuedConnection);
        return;
    }
    const ChatRecordRules::GroupMessage message = ChatRecordRules::groupMessage(msgvariant);
    for (const QString &ekid : ekidlist)
        sendMsg(ekid, message.content, message.type, message.extra, message.msgid, message.device, 0);
}

void ChatController::groupRecordsStored(QStringList peers)
{
    for (const QString &peer : qAsConst(peers)) {
        if (MsgRecordListModel *model = m_chatModelHash.value(peer))
            model->refresh();
    }
    MessageListController::getInstance()->refreshModel();
}

void ChatController::reSendMsg(int id)
{
    // The reports of this pass land on the record first, as they came before the resend.
    m_deliveryStates->flush();
    const QVariantMap record = ChatRecordRules::prepareResend(id);
    if (record.isEmpty())
        return;
    const QString peer = record.value(QStringLiteral("ekid")).toString();
    // The view shows the record sending again before the first report comes.
    updateModel(peer, 0);
    sendMsg(peer, record.value(QStringLiteral("content")).toString(), record.value(QStringLiteral("msgtype")).toInt(),
        {}, QUuid(record.value(QStringLiteral("msgid")).toString()), record.value(QStringLiteral("uuid")).toString(),
        0);
}

void ChatController::updateMsgState(QString peerEkid, int id, int msgstate)
{
    m_deliveryStates->flush();
    if (m_pRecords)
        m_pRecords->updateStateById(id, msgstate, false);
    _reloadViews(peerEkid);
    emit _chatModel(peerEkid)->sigUpdateList();
}

void ChatController::slot_onGetMessageStatus(EkMessageStatusArgs args)
{
    if (m_pRecords)
        m_deliveryStates->add(args);
}

// The loaded copy's row changes (or moves) in place; a chat nobody has open reads the record
// when it opens.
void ChatController::_copyDeliveryState(const DeliveryStates::Applied &applied)
{
    MsgRecordListModel *model = m_chatModelHash.value(applied.peer);
    for (auto it = applied.values.cbegin(); model && it != applied.values.cend(); ++it)
        model->changeMsgStatus(it.key(), it.value(), applied.uuid);
}

void ChatController::_announceDeliveryState(const DeliveryStates::Applied &applied)
{
    if (MsgRecordListModel *model = m_chatModelHash.value(applied.peer))
        emit model->sigUpdateItem(applied.uuid);
    // The states of a burst of sent texts come together: the lists' rows once per pass.
    ReceiveBurst::getInstance()->conversationChanged(applied.peer, 0);
}

void ChatController::readMsgByMsgid(int msgid)
{
    if (!m_pRecords)
        return;
    m_pRecords->updateSignById(msgid, 2);
    const QVariantMap record = m_pRecords->getMsgRecordById(msgid);
    const QString sender = record.value(QStringLiteral("ekid")).toString();
    m_pMessage->sendCCReply(sender.toUInt(), 2, QUuid(record.value(QStringLiteral("msgid")).toString()),
        record.value(QStringLiteral("uuid")).toString());
    _reloadViews(sender);
}
