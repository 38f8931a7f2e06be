#pragma once

#include "eksdk_global.h"
#include "protocol.h"

#include <QByteArray>
#include <QMap>
#include <QMutex>
#include <QObject>

class QTimer;

EKSDK_BEGIN_NAMESPACE

class CAudioManager;

// Commands 5 and 17: two-party voice calls over the session's UDP socket, through the service.
// Sets calls up and ends them with small command packets and carries their audio; at most one
// call at a time, every other invitation gets the busy answer. Registered under both bytes.
// Its state belongs to the thread that created it: packets parsed on another thread are acted
// upon there, queued.
class EKSDK_PRIVATE_EXPORT Protocol_audio : public QObject, public Protocol
{
    Q_OBJECT
public:
    enum AudioStatus { StatusTalking = 0, StatusIdle = 1, StatusCalling = 2, StatusRinging = 3 };
    enum RoleType { RoleCaller = 0, RoleCallee = 1, RoleNone = 2 };
    enum CallCommand : quint8 {
        CmdInvite = 1,
        CmdAgree = 2,
        CmdRefuse = 3,
        CmdBusy = 4,
        CmdHangup = 5,
        CmdAudioG729A = 6,
        CmdRinging = 7,
        CmdHangupAck = 8,
        CmdAudioSpeex = 9,
    };
    enum CallResult { ResultNoAcknowledgement = 1, ResultNoAnswer = 2, ResultOffline = 3, ResultBusy = 4 };
    enum : int {
        MaxInviteResends = 20,
        MaxHangupResends = 10,
        CommandPacketSize = 14,
        AudioHeaderSize = 13,
    };

    explicit Protocol_audio(QObject *parent = nullptr);
    ~Protocol_audio() override;

    ProtocolDefine type() const override { return Audio; }
    // False for an empty packet, another command byte, or one that ends before the call command;
    // true for every other packet, acted upon or not.
    bool parse(QByteArray packet) override;

    // One command packet to ekid; ssid 0 is the own session id.
    Q_INVOKABLE void sendAudioCmd(quint32 ekid, quint8 cmd, int ssid = 0);
    // Invitation of an outgoing call (only while idle).
    Q_INVOKABLE void sendPray(quint32 ekid);
    // Answers the incoming call that rings here; nothing otherwise.
    Q_INVOKABLE void sendAgree(quint32 ekid);
    Q_INVOKABLE void sendRefuse(quint32 ekid);
    // incoming: the call was placed by the other side (no push to it).
    Q_INVOKABLE void sendHangup(quint32 ekid, bool incoming);
    void startAudio();
    // Back to idle: role none, no peer, the audio engine stopped, the call's handled commands
    // forgotten.
    void stopAudio();
    // True (and recorded) the first time cmd comes with ssid.
    bool insertCmd(int ssid, int cmd);

    Q_INVOKABLE int getAudioStatus() const { return m_audioStatus; }
    Q_INVOKABLE int getRoleType() const { return m_roleType; }
    Q_INVOKABLE int ssid() const { return m_ssid; }
    Q_INVOKABLE quint32 peer() const { return m_peer; }
    Q_INVOKABLE quint32 hangupTarget() const { return m_hangupTarget; }
    // Session ids with handled commands (the log is emptied at each call's end).
    Q_INVOKABLE int handledSessionCount() const;
    Q_INVOKABLE int getCodecType() const { return m_codecType; }
    // Also the codec the audio engine sends with from now on.
    Q_INVOKABLE void setCodecType(int codecType);
    CAudioManager *audioManager() const { return m_audioManager; }

    // [5][from][to][cmd][ssid]
    static QByteArray commandPacket(quint32 from, quint32 to, quint8 cmd, int ssid);
    // [5][from][to][type][aid][bid][sign][frames]
    static QByteArray audioPacket(quint32 from, quint32 to, quint8 type, quint8 aid, quint8 bid, quint8 sign,
                                  const QByteArray &frames);

signals:
    void recvAudioCmd(uint iEkid, uchar iType);
    // An outgoing call ended unanswered (CallResult).
    void callResult(int code);
    // The call goes on without sound: the devices could not be opened (CAudio::AudioState).
    void audioError(int state);

public slots:
    void slot_onTimeoutPray();
    void slot_onTimeoutStop();
    void slot_onTimeoutCalling();
    void slot_onSendPush(uint iEkid, uchar iType, uchar iPushType);
    void slot_onSendAudioData(QByteArray arEncode, uchar aid, uchar bid, uchar iSign, uchar type);

private:
    void _act(const QByteArray &packet);
    void _onInvite(quint32 from, int ssid);
    void _onAudio(quint32 from, quint8 cmd, const QByteArray &packet);
    void _sendPush(quint32 ekid, quint8 pushType);
    void _startHangupResends(quint32 target);
    void _stopCallTimers();
    void _returnToIdle();
    static int _newSessionId(int current);
    static quint32 _ownEkid();

    int m_audioStatus = StatusIdle;
    int m_roleType = RoleNone;
    int m_ssid = 0;
    quint32 m_peer = 0;
    quint32 m_hangupTarget = 0;
    int m_hangupSsid = 0;
    QTimer *m_inviteTimer;
    QTimer *m_hangupTimer;
    QTimer *m_callTimer;
    int m_inviteResends = 0;
    int m_hangupResends = 0;
    int m_codecType;
    CAudioManager *m_audioManager;
    mutable QMutex m_handledMutex;
    QMap<int, QList<int>> m_handled;
    // The latest ended calls (peer, session id): a caller's invitation resent before our end
    // reached it comes after the end and must not ring again.
    QList<QPair<quint32, int>> m_ended;
};

EKSDK_END_NAMESPACE
