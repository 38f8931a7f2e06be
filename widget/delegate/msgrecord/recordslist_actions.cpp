// The actions a row's bubble asks for: sent again, received again, gone on with, a picture opened,
// a read receipt; each for the record the model holds under the row's message id.
#include "recordslist.h"

#include "chatcontrollerwidget.h"
#include "chatmsgtype.h"
#include "circlecontrollerwidget.h"
#include "onlinestatcontroller.h"
#include "orgarchcontroller.h"
#include "recordactions.h"

#include <QUrl>

bool RecordsList::_actionIndex(const QString &msgId, QModelIndex *index)
{
    if (msgId.isEmpty())
        return false;
    if (OnlineStatController::getInstance()->getOnlineStat() != 0) {
        showPromptText(QStringLiteral("您已离线，请上线后重试！"));
        return false;
    }
    *index = RecordActions(m_type, m_id).chatIndexOf(msgId);
    // A record the model no longer holds: nothing to act on.
    return index->isValid();
}

int RecordsList::_attachmentId(const QModelIndex &index) const
{
    return index.data(recordRole(m_type, RecordField::Content)).toMap().value(QStringLiteral("id")).toInt();
}

void RecordsList::_onResendMsg(QString strMsgId)
{
    QModelIndex index;
    if (!_actionIndex(strMsgId, &index))
        return;
    const RecordActions actions(m_type, m_id);
    const int type = index.data(recordRole(m_type, RecordField::MsgType)).toInt();
    const int id = index.data(recordRole(m_type, RecordField::Id)).toInt();
    if (type == ChatMsgType::Voice || type == ChatMsgType::Picture || type == ChatMsgType::File) {
        // The old record goes only when the new transfer is on its way.
        if (actions.resendMedia(_attachmentId(index), id, type))
            _onDelItem(strMsgId, true);
        return;
    }
    // A shake goes again with its stored text, as a text does.
    if (type != ChatMsgType::Text && type != ChatMsgType::Shake)
        return;
    _onDelItem(strMsgId, false);
    actions.resendText(id);
}

void RecordsList::_onRerecvMsg(QString strMsgId)
{
    QModelIndex index;
    if (!_actionIndex(strMsgId, &index))
        return;
    const int type = index.data(recordRole(m_type, RecordField::MsgType)).toInt();
    if (type != ChatMsgType::Picture && type != ChatMsgType::File)
        return;
    // The record is received again where it stands, at its time: its row follows its state.
    RecordActions(m_type, m_id)
        .receiveAgain(_attachmentId(index), index.data(recordRole(m_type, RecordField::Id)).toInt(), type);
}

// A circle's file is sent anew in full; a colleague's resumes where it stopped.
void RecordsList::_onContinueSendFile(QString strMsgId, QString strPath)
{
    QModelIndex index;
    if (strPath.isEmpty() || !_actionIndex(strMsgId, &index))
        return;
    if (index.data(recordRole(m_type, RecordField::MsgType)).toInt() != ChatMsgType::File)
        return;
    const int id = index.data(recordRole(m_type, RecordField::Id)).toInt();
    if (m_type == WIDGET_CIRCLE) {
        if (RecordActions(m_type, m_id).resendMedia(_attachmentId(index), id, ChatMsgType::File))
            _onDelItem(strMsgId, true);
        return;
    }
    ChatControllerWidget::getInstance()->continueSendFile(_attachmentId(index), id, QUrl(strPath, QUrl::TolerantMode), m_id);
}

void RecordsList::_onContinueReceiveFile(QString strMsgId, QString strPath)
{
    QModelIndex index;
    if (strPath.isEmpty() || !_actionIndex(strMsgId, &index))
        return;
    if (index.data(recordRole(m_type, RecordField::MsgType)).toInt() != ChatMsgType::File)
        return;
    RecordActions(m_type, m_id)
        .continueReceive(_attachmentId(index), index.data(recordRole(m_type, RecordField::Id)).toInt(),
            QUrl(strPath, QUrl::TolerantMode));
}

// Own pictures and received ones at hand open in the picture viewer, with the conversation's
// earlier and later pictures, for a colleague's and a circle's records alike.
void RecordsList::_onOpenPictureWin(QString strMsgId)
{
    if (strMsgId.isEmpty() || (m_type != WIDGET_ONE_TO_ONE && m_type != WIDGET_CIRCLE))
        return;
    CircleControllerWidget *circles = CircleControllerWidget::getInstance();
    ChatControllerWidget *chat = ChatControllerWidget::getInstance();
    const bool circle = m_type == WIDGET_CIRCLE;
    const QModelIndex index = circle ? circles->getModelIndexByMsgId(m_id, 0, strMsgId)
                                     : chat->getModelIndexByMsgId(m_id, 0, strMsgId);
    if (!index.isValid())
        return;
    const QVariantMap content = index.data(recordRole(m_type, RecordField::Content)).toMap();
    const int state = content.value(QStringLiteral("filestate")).toInt();
    if (!index.data(recordRole(m_type, RecordField::Send)).toBool() && state != 0 && state != 1)
        return;
    const QString id = index.data(recordRole(m_type, RecordField::Id)).toString();
    if (circle) {
        OrgArchController::getInstance()->openImageDisplayWindow(
            content, circles->getPreImageList(m_id, id), circles->getNextImageList(m_id, id));
        return;
    }
    const QString peer = index.data(recordRole(m_type, RecordField::Sender)).toString();
    OrgArchController::getInstance()->openImageDisplayWindow(
        content, chat->getPreImageList(peer, id), chat->getNextImageList(peer, id));
}

// Circle records ask for no read receipts.
void RecordsList::_onReadReceiptMsg(QString strMsgId)
{
    QModelIndex index;
    if (_actionIndex(strMsgId, &index) && m_type == WIDGET_ONE_TO_ONE)
        ChatControllerWidget::getInstance()->readMsgByMsgid(index.data(recordRole(m_type, RecordField::Id)).toInt());
}
