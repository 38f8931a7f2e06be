#pragma once

#include "recordcontentdata.h"

#include <QModelIndex>
#include <QWidget>

// Base of every row of a conversation view: the record it shows (read from the list model the view
// shows) and its bubble's requests turned into signals that carry the record's message id.
class RecordWidgetBase : public QWidget
{
    Q_OBJECT

public:
    RecordWidgetBase(WIDGET_TYPE type, const QModelIndex &index, QWidget *parent = nullptr);

    QString msgId() const { return m_msgId; }
    int recordId() const { return m_recordId; }
    QModelIndex modelIndex() const { return m_index; }
    WIDGET_TYPE widgetType() const { return m_widgetType; }

    virtual void updateRecord(const QModelIndex &index) = 0;

signals:
    void sigDelete(QString strMsgId);
    void sigClear();
    void sigGetRoamMsg();
    void sigOpenPictureWin(QString strMsgId);
    void sigResendMsg(QString strMsgId);
    void sigReceiveMsg(QString strMsgId);
    void sigReadReceiptMsg(QString strMsgId);
    void sigContinueSendFile(QString strMsgId, QString strPath);
    void sigContinueReceiveFile(QString strMsgId, QString strPath);
    void sigWarning(QString strWarning);

protected slots:
    void slot_onDelete();
    void slot_onOpenPictureWin();
    void slot_onResendMsg();
    void slot_onRerecvMsg();
    void slot_onReadReceiptMsg();
    void _onContinueSendFile(QString strPath);
    void _onContinueReceiveFile(QString strPath);

protected:
    // A field of the record at the stored index; invalid for an unusable index or another kind.
    QVariant field(RecordField which) const;
    bool indexUsable() const;
    void setModelIndex(const QModelIndex &index) { m_index = index; }

private:
    QString m_msgId;
    int m_recordId = 0;
    QModelIndex m_index;
    WIDGET_TYPE m_widgetType;
};
