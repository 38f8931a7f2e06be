// Sending texts and window shakes, resending, and the delivery states of what was sent.
#include "chatcontrollerwidget.h"

#include "chatmsgtype.h"
#include "chatrecordrules.h"
#include "datamanager.h"
#include "ekmessage.h"
#include "ekutils.h"
#include "filelistmodel.h"
#include "messagelistcontroller.h"
#include "messagestore.h"
#include "msgbaselistmodel.h"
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

void ChatControllerWidget::sendMsg(const QString &strEkid, const QString &strContent, EkMessageType msgType,
    QStringList strExtraList, const QUuid &uuidMsgId, const QString &strPlatform, int nSign)
{
    EkMessageArgs message;
    message.contact = EkContact(strEkid.toUInt(), QString(), 2);
    message.type = msgType;
    message.extraList = strExtraList;
    message.uuidList = QStringList { strPlatform };
    message.sign = nSign;
    const QStringList pieces = ChatRecordRules::textPieces(strContent);
    for (int i = 0; i < pieces.size(); ++i) {
        message.msg = pieces.at(i);
        message.uuid = i == 0 && !uuidMsgId.isNull() ? uuidMsgId : DataManager::getInstance()->createNewMsgId();
        if (msgType == ChatMsgType::Shake)
            addSendMsgRecord(message.msg, strEkid, message.uuid, ChatMsgType::Shake, 0, true, 0);
        else if (msgType == ChatMsgType::Text && strEkid != QLatin1String(SuggestionAccount))
            addSendMsgRecord(message.msg, strEkid, message.uuid, ChatMsgType::Text, 0, true, nSign);
        messageFacade->sendMessage(message);
    }
}

int ChatControllerWidget::addSendMsgRecord(
    const QString &content, const QString &peer, QUuid uuid, int msgtype, int msgstate, bool read, int sign)
{
    const int id = ChatRecordRules::storeSent(content, peer, uuid, msgtype, msgstate, read, sign);
    if (id > 0 && msgtype != 1 && msgtype != 2 && msgtype != 3)
        _announceNewRecord(peer, uuid.toString());
    return id > 0 ? id : -1;
}

void ChatControllerWidget::_announceNewRecord(const QString &peer, const QString &msgid)
{
    // The models belong to the GUI thread; a group sending on a task thread reaches them there.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this, peer, msgid] { _announceNewRecord(peer, msgid); }, Qt::QueuedConnection);
        return;
    }
    // A conversation nobody has open keeps no model: it reads the record when it opens.
    if (MsgBaseListModel *model = chatModels.value(peer))
        emit model->sigAddItemToList(msgid, -1);
}

void ChatControllerWidget::sendGroupMsg(QVariant msgvariant, QStringList ekidlist)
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

void ChatControllerWidget::reSendMsg(int id)
{
    // The reports of this pass land on the record first, as they came before the resend.
    m_deliveryStates->flush();
    const QVariantMap record = ChatRecordRules::prepareResend(id);
    if (record.isEmpty())
        return;
    sendMsg(record.value(QStringLiteral("ekid")).toString(), record.value(QStringLiteral("content")).toString(),
        record.value(QStringLiteral("msgtype")).toInt(), QStringList(),
        QUuid(record.value(QStringLiteral("msgid")).toString()), record.value(QStringLiteral("uuid")).toString(), 0);
}

void ChatControllerWidget::groupRecordsStored(QStringList peers)
{
    for (const QString &peer : qAsConst(peers)) {
        if (MsgBaseListModel *model = chatModels.value(peer))
            emit model->sigUpdateList();
    }
    MessageListController::getInstance()->refreshModel();
}

void ChatControllerWidget::updateMsgState(QString peerEkid, int id, int msgstate)
{
    m_deliveryStates->flush();
    if (msgRecordTable)
        msgRecordTable->updateStateById(id, msgstate, false);
    if (MsgBaseListModel *model = _madeModel(peerEkid))
        emit model->sigUpdateList();
}

void ChatControllerWidget::slot_onGetMessageStatus(EkMessageStatusArgs args)
{
    _noteOfferTime(args);
    if (msgRecordTable)
        m_deliveryStates->add(args);
}

// A file sent directly is stored when its transfer ends; the service's time of its offer, which
// the receiver's record bears, is kept for it until then.
void ChatControllerWidget::_noteOfferTime(const EkMessageStatusArgs &args)
{
    if (args.status != 2 && args.status != 4)
        return;
    const QString peer = ChatRecordRules::ekidText(args.contact.ekid);
    for (FileListModel *list : qAsConst(fileLists)) {
        if (list->id() != peer || list->kind() != ChatMsgType::File)
            continue;
        const QModelIndex row = list->modelIndexByUuid(args.uuid.toString());
        if (!row.isValid() || !row.data(FileListModel::SendRole).toBool())
            continue;
        QVariantMap extra = row.data(FileListModel::ExtraRole).toMap();
        extra.insert(_offeredAtKey(), EKSDK_NAMESPACE::EkUtils::doubleToDateTime(args.time));
        list->setData(row, extra, FileListModel::ExtraRole);
    }
}

QString ChatControllerWidget::_offeredAtKey()
{
    return QStringLiteral("offeredat");
}

// A delivery report stored: the loaded copy too, so that a record whose time moved back stays
// in the chat view's reload. The copy's row changes (or moves) in place, and the pane follows it.
void ChatControllerWidget::_copyDeliveryState(const DeliveryStates::Applied &applied)
{
    MsgBaseListModel *model = chatModels.value(applied.peer);
    for (auto it = applied.values.cbegin(); it != applied.values.cend(); ++it) {
        msgRecordTable->changeMsgStatus(it.key(), it.value(), applied.uuid);
        if (model)
            model->changeMsgStatus(it.key(), it.value(), applied.uuid);
    }
}

void ChatControllerWidget::_announceDeliveryState(const DeliveryStates::Applied &applied)
{
    // The states of a burst of sent texts come together: the lists' rows once per pass.
    ReceiveBurst::getInstance()->conversationChanged(applied.peer, 0);
}

void ChatControllerWidget::slot_HeartStat(int stat)
{
    if (stat != 1)
        return;
    _cancelAllOf(false);
    setMessageTimeoutStatus();
}

void ChatControllerWidget::setMessageTimeoutStatus()
{
    if (!msgRecordTable)
        return;
    m_deliveryStates->flush();
    for (MsgBaseListModel *model : qAsConst(chatModels)) {
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row, 0);
            if (model->data(index, MsgBaseListModel::MsgStateRole).toInt() != 0)
                continue;
            const QString uuid = model->data(index, MsgBaseListModel::MsgIdRole).toString();
            if (msgRecordTable->changeMsgStatusByMsgId(uuid)) {
                const QString peer = model->data(index, MsgBaseListModel::MsgEkidRole).toString();
                msgRecordTable->updateOneRow({ { R::MsgStateRole, 7 } }, DeliveryStates::sentRecordMatch(peer, uuid));
                msgRecordTable->changeMsgStatus(R::MsgStateRole, 7, uuid);
                model->changeMsgStatus(R::MsgStateRole, 7, uuid);
            }
            emit model->sigUpdateItem(uuid);
        }
    }
}
