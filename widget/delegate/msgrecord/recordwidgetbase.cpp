/*
 * Keeps the model index of a conversation row and passes the bubble's requests on as signals that
 * carry the record's message id. The constructor reads that id and the record id once. A later
 * setModelIndex changes what field() reads, but leaves both ids as they were.
 */
#include "recordwidgetbase.h"

RecordWidgetBase::RecordWidgetBase(WIDGET_TYPE type, const QModelIndex &index, QWidget *parent)
    : QWidget(parent)
    , m_index(index)
    , m_widgetType(type)
{
    // For another kind, or an unusable index, the message id stays empty and the record id 0.
    if (indexUsable() && (type == WIDGET_ONE_TO_ONE || type == WIDGET_CIRCLE)) {
        m_msgId = field(RecordField::MsgId).toString();
        m_recordId = field(RecordField::Id).toInt();
    }
}

bool RecordWidgetBase::indexUsable() const
{
    return m_index.row() >= 0 && m_index.column() >= 0 && m_index.model();
}

QVariant RecordWidgetBase::field(RecordField which) const
{
    const int role = recordRole(m_widgetType, which);
    // A negative role means this kind of view has no such field.
    if (role < 0 || !indexUsable())
        return QVariant();
    return m_index.data(role);
}

void RecordWidgetBase::slot_onDelete()
{
    // Unlike the requests below, this one goes out even when the index is unusable.
    emit sigDelete(m_msgId);
}

void RecordWidgetBase::slot_onOpenPictureWin()
{
    if (indexUsable())
        emit sigOpenPictureWin(m_msgId);
}

void RecordWidgetBase::slot_onResendMsg()
{
    if (indexUsable())
        emit sigResendMsg(m_msgId);
}

void RecordWidgetBase::slot_onRerecvMsg()
{
    if (indexUsable())
        emit sigReceiveMsg(m_msgId);
}

void RecordWidgetBase::slot_onReadReceiptMsg()
{
    if (indexUsable())
        emit sigReadReceiptMsg(m_msgId);
}

void RecordWidgetBase::_onContinueSendFile(QString strPath)
{
    if (indexUsable())
        emit sigContinueSendFile(m_msgId, strPath);
}

void RecordWidgetBase::_onContinueReceiveFile(QString strPath)
{
    if (indexUsable())
        emit sigContinueReceiveFile(m_msgId, strPath);
}
