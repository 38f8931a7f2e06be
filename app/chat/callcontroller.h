#pragma once

#include "ekcallargs.h"
#include "eksingleton.h"

#include <QObject>
#include <QVariantMap>

EKSDK_BEGIN_NAMESPACE
class EkCall;
EKSDK_END_NAMESPACE

// Two-party voice calls for both interfaces, over the library's EkCall: places a call by account
// number, turns results and received call commands into signals for the interface in use, formats
// durations and writes call records (message type 11) into the one-to-one history.
class CallController : public QObject, public EkSingleton<CallController>
{
    Q_OBJECT
    friend class EkSingleton<CallController>;

public:
    // Call record kinds (msgstate of the record).
    enum RecordKind { Outgoing = 0, Missed = 1, Answered = 2 };
    // Call commands the interfaces get (the library's values).
    enum Command { Invite = 1, Agreed = 2, Refused = 3, Busy = 4, HungUp = 5, Ringing = 7, HangUpAcknowledged = 8 };

    ~CallController() override;

    // "1时2分5秒": hours and minutes only when there are any, seconds always.
    Q_INVOKABLE QString formatTime(int iTime);
    // 0 started (or already under way with this peer), 1 another call goes on, 2 not logged in.
    Q_INVOKABLE int call(QString strEkid);
    Q_INVOKABLE void stop(bool iscoming);
    Q_INVOKABLE void agree();
    Q_INVOKABLE void refuse();
    // 静音: the microphone of the call under way replaced by silence; every call starts with sound.
    Q_INVOKABLE void setMute(bool mute);
    Q_INVOKABLE bool isMute();
    // The colleague of the call under way, or of the last one: the library's current contact.
    Q_INVOKABLE QString currentPeer();
    // The record's content by kind: 0 "呼出电话" + duration, 1 "未接电话", 2 "已接电话" + duration.
    Q_INVOKABLE void addCallRecord(QString strEkid, QString strName, bool bRead, int iCallTime, int iType);
    // The row id of the record written last, -1 before any or after a failed insert.
    int lastRecordId() const { return m_lastRecordId; }

signals:
    void callState(int state);
    void recvInCallingPray(QVariantMap prayMap);
    void recvAudioCmd(QString strEkid, int cmd);
    void recvAudioCmd(int cmd);

public slots:
    void slot_onCallState(int code);
    void slot_onGetCallMessage(EKSDK_NAMESPACE::EkCallArgs args);

private:
    explicit CallController(QObject *parent = nullptr);
    static QString recordContent(int kind, const QString &duration);
    void _showRecord(const QString &peer, const QString &msgid);

    EKSDK_NAMESPACE::EkCall *m_call;
    int m_lastRecordId = -1;
};
