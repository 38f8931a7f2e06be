#pragma once

#include <QObject>
#include <QString>

// The database worker: small record updates that follow what the user does in a conversation,
// run off the GUI thread. Kind 0 is a one-to-one conversation (msgrecord), 1 a circle
// (circlemsg); any other kind does nothing.
class DataBaseThread : public QObject
{
    Q_OBJECT

public:
    explicit DataBaseThread(QObject *parent = nullptr);
    ~DataBaseThread() override;

public slots:
    // Marks the conversation's records read (every conversation of the kind when strId is empty).
    void slot_onReadMsgRecord(QString strId, int type);
    // Marks one one-to-one record deleted; the row stays.
    void slot_onDelSpecifiedMsg(QString ekid, int msgId, int type);
    // The conversation's records still marked sending become failed ones.
    void slot_onChangeSendingToFailed(QString strId, int type);

signals:
    // A one-to-one record is marked deleted: what shows it may read again.
    void specifiedMsgDeleted(QString ekid, int msgId);
};
