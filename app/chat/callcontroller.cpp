/*
 * Passes call requests from the interfaces to the shared EkCall and turns its signals back into
 * signals of this class. Utils::widgetInterface() picks the outlet: an invitation leaves as
 * recvInCallingPray or opens a chat view through Core, and other commands leave by one of the two
 * recvAudioCmd overloads. Call records take a separate path: the caller gives addCallRecord() the
 * kind and duration, and it writes the row before refreshing the views.
 */
#include "callcontroller.h"

#include "chatcontroller.h"
#include "chatcontrollerwidget.h"
#include "chatrecordrules.h"
#include "chatmsgtype.h"
#include "core.h"
#include "datamanager.h"
#include "ekcall.h"
#include "messagelistcontroller.h"
#include "messagestore.h"
#include "msgbaselistmodel.h"
#include "msgrecordtablemodel.h"
#include "utils.h"

#include <QDateTime>

using EKSDK_NAMESPACE::EkCall;
using EKSDK_NAMESPACE::EkCallArgs;
using EKSDK_NAMESPACE::EkContact;
using R = MsgRecordTableModel;

namespace {
// EkCall::getAudioStatus with no call under way.
const int IdleStatus = 1;
} // namespace

CallController::CallController(QObject *parent)
    : QObject(parent)
    , m_call(EkSingleton<EkCall>::getInstance())
{
    connect(m_call, &EkCall::callResult, this, &CallController::slot_onCallState);
    connect(m_call, &EkCall::onGetCallMessage, this, &CallController::slot_onGetCallMessage);
}

CallController::~CallController() = default;

QString CallController::formatTime(int iTime)
{
    // A negative duration counts as 0 and gives "0秒". Zero hours or minutes are left out, not
    // padded: 3605 leaves a rest of 5, below 60, so the text is "1时5秒".
    const int seconds = qMax(0, iTime);
    QString text;
    if (seconds >= 3600)
        text += QStringLiteral("%1时").arg(seconds / 3600);
    const int rest = seconds % 3600;
    if (rest >= 60)
        text += QStringLiteral("%1分").arg(rest / 60);
    return text + QStringLiteral("%1秒").arg(rest % 60);
}

int CallController::call(QString strEkid)
{
    EkContact contact;
    contact.ekid = strEkid.toUInt();
    contact.status = 2;
    // Read before call(), which may change the status. Calling the peer of the call under way also
    // returns CallStarted, and without this check that would lift a mute the user has set.
    const bool idle = m_call->getAudioStatus() == IdleStatus;
    const int result = m_call->call(contact);
    if (idle && result == EkCall::CallStarted)
        m_call->setMute(false);
    return result;
}

void CallController::stop(bool iscoming)
{
    m_call->stop(iscoming);
}

void CallController::agree()
{
    m_call->agree();
}

void CallController::refuse()
{
    m_call->refuse();
}

void CallController::setMute(bool mute)
{
    m_call->setMute(mute);
}

bool CallController::isMute()
{
    return m_call->isMute();
}

QString CallController::currentPeer()
{
    return ChatRecordRules::ekidText(m_call->getContact().ekid);
}

QString CallController::recordContent(int kind, const QString &duration)
{
    switch (kind) {
    case Outgoing: return QStringLiteral("呼出电话") + duration;
    case Missed: return QStringLiteral("未接电话");
    case Answered: return QStringLiteral("已接电话") + duration;
    default: return QString();
    }
}

// The record is dated back by the duration: with iCallTime 90 and the clock at 10:01:30 it gets
// 10:00:00. A negative duration shifts nothing.
void CallController::addCallRecord(QString strEkid, QString strName, bool bRead, int iCallTime, int iType)
{
    const QString msgid = DataManager::getInstance()->createNewMsgId().toString();
    QMap<int, QVariant> row { { R::LoginEkidRole, MessageStore::ownEkid() }, { R::MsgTypeRole, ChatMsgType::CallRecord },
        { R::MsgIdRole, msgid }, { R::ReadRole, bRead }, { R::EkidRole, strEkid }, { R::NameRole, strName },
        { R::DatetimeRole, QDateTime::currentDateTime().addSecs(-qMax(0, iCallTime)) },
        { R::MsgStateRole, iType }, { R::OrgIdRole, MessageStore::orgId() } };
    // A kind outside 0 to 2 is still stored with iType as its state, but gets neither a direction
    // nor content.
    if (iType >= Outgoing && iType <= Answered) {
        row.insert(R::SendRole, iType == Outgoing);
        row.insert(R::ContentRole, recordContent(iType, formatTime(iCallTime)));
    }
    MsgRecordTableModel *records = MessageStore::recordModel();
    m_lastRecordId = records ? records->insertWithNewId(row) : -1;
    _showRecord(strEkid, msgid);
    MessageListController::getInstance()->refreshModel();
}

void CallController::_showRecord(const QString &peer, const QString &msgid)
{
    MsgBaseListModel *model = nullptr;
    if (Utils::getInstance()->widgetInterface())
        model = ChatControllerWidget::getInstance()->getModel(peer, 0);
    else
        model = qobject_cast<MsgBaseListModel *>(ChatController::getInstance()->getModel(peer, 0));
    if (!model)
        return;
    // Refreshed first, so that the model has read the new row before the signal names it by msgid.
    model->refresh();
    emit model->sigAddItemToList(msgid, -1);
}

void CallController::slot_onCallState(int code)
{
    emit callState(code);
}

void CallController::slot_onGetCallMessage(EkCallArgs args)
{
    const bool widgets = Utils::getInstance()->widgetInterface();
    const QString peer = ChatRecordRules::ekidText(args.contact.ekid);
    if (args.cmd == Invite) {
        // Incoming calls are unmuted before they are announced, so a mute left from an earlier
        // call does not carry over.
        m_call->setMute(false);
        const QString name = Core::getInstance()->getNameByEkid(peer);
        if (widgets) {
            emit recvInCallingPray(QVariantMap { { QStringLiteral("ekid"), peer }, { QStringLiteral("name"), name },
                { QStringLiteral("cmd"), QStringLiteral("call") } });
        } else {
            emit Core::getInstance()->openChatView(peer, name, true, true, QString());
        }
        return;
    }
    // Only the widget overload names the peer; receivers of the other can ask currentPeer().
    if (widgets)
        emit recvAudioCmd(peer, args.cmd);
    else
        emit recvAudioCmd(args.cmd);
}
