/*
 * Forwards the requests of a record view to one of two singleton controllers, picked at each call
 * by the conversation kind given at construction. The conversation id goes along where the
 * controller takes it; resending and fetching again pass only row, attachment and type. An answer
 * comes back only from the index lookup and the media resend.
 */
#include "recordactions.h"

#include "chatcontrollerwidget.h"
#include "circlecontrollerwidget.h"
#include "recordcontentdata.h"

#include <QUrl>

namespace {

const int ServerHistoryCount = 30;

ChatControllerWidget *oneToOneController()
{
    return ChatControllerWidget::getInstance();
}

CircleControllerWidget *circleController()
{
    return CircleControllerWidget::getInstance();
}

} // namespace

RecordActions::RecordActions(int kind, const QString &id)
    : m_kind(kind)
    , m_id(id)
{
}

bool RecordActions::circle() const
{
    return m_kind == WIDGET_CIRCLE;
}

QModelIndex RecordActions::chatIndexOf(const QString &msgId) const
{
    // Both kinds are tested here, so a third kind gets an invalid index. The message actions below
    // test only for a circle and send every other kind to the one-to-one controller.
    if (m_kind == WIDGET_ONE_TO_ONE)
        return oneToOneController()->getModelIndexByMsgId(m_id, 0, msgId);
    if (circle())
        return circleController()->getModelIndexByMsgId(m_id, 0, msgId);
    return QModelIndex();
}

void RecordActions::resendText(int rowId) const
{
    if (circle())
        circleController()->reSendCircleMsg(rowId);
    else
        oneToOneController()->reSendMsg(rowId);
}

bool RecordActions::resendMedia(int attachmentId, int rowId, int msgType) const
{
    // The two answers are read differently: from the circle controller 0 means started, while the
    // one-to-one answer is returned as a truth value.
    if (circle())
        return circleController()->resendFile(attachmentId, rowId, msgType) == 0;
    return oneToOneController()->resendFile(attachmentId, rowId, EkMessageType(msgType));
}

void RecordActions::receiveAgain(int attachmentId, int rowId, int msgType) const
{
    if (circle())
        circleController()->redownFile(attachmentId, rowId, msgType);
    else
        oneToOneController()->redownFile(attachmentId, rowId, msgType);
}

void RecordActions::continueReceive(int attachmentId, int rowId, const QUrl &target) const
{
    if (circle())
        circleController()->continueReceiveFile(attachmentId, rowId, target, m_id);
    else
        oneToOneController()->continueReceiveFile(attachmentId, rowId, target, m_id);
}

void RecordActions::deleteRecord(int rowId) const
{
    if (circle())
        circleController()->delCircleMsgById(m_id, rowId);
    else
        oneToOneController()->delMsgRecord(m_id, rowId);
}

void RecordActions::clearWindow() const
{
    // Clears nothing for a kind that is neither circle nor one-to-one.
    if (circle())
        circleController()->cleanCircleMsg(m_id);
    else if (m_kind == WIDGET_ONE_TO_ONE)
        oneToOneController()->cleanMsgRecord(m_id);
}

void RecordActions::fetchServerHistory() const
{
    if (m_id.isEmpty())
        return;
    if (circle()) {
        circleController()->getCircelRoamMsg(
            { { QStringLiteral("count"), ServerHistoryCount }, { QStringLiteral("roomid"), m_id } });
    } else {
        // Asks for the same 30 records as for a circle, but the conversation id goes under a
        // different key.
        oneToOneController()->getRoamMessage({ { QStringLiteral("count"), ServerHistoryCount }, { QStringLiteral("toekid"), m_id } });
    }
}
