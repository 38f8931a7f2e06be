#pragma once

#include "protocol.h"

#include <QObject>

#include <atomic>

class QTimer;

EKSDK_BEGIN_NAMESPACE

// Command 44: the heartbeat. A clock ticks every heartbeat tick; every 7th tick sends a counted
// heartbeat over UDP and TCP. The first tick that finds three unanswered reports the loss
// (heartTimeout) and, with re-login on, marks the session lost and every 30 ticks rebuilds both
// sockets and logs in to the organisation again, until a heartbeat is answered while logged in.
class EKSDK_PRIVATE_EXPORT Protocol_heart : public QObject, public Protocol
{
    Q_OBJECT
public:
    enum ReloginFlag { ReloginOff = 0, ReloginOn = 1 };

    explicit Protocol_heart(QObject *parent = nullptr);
    ~Protocol_heart() override;

    ProtocolDefine type() const override { return Heart; }
    bool parse(QByteArray packet) override;

    // One heartbeat at once (not counted), then the clock (re)starts.
    Q_INVOKABLE void startHeart();
    Q_INVOKABLE void stopHeart();
    Q_INVOKABLE void sendHeart();
    void setReloginFlag(ReloginFlag flag);
    ReloginFlag getReloginFlag() const;
    // 1 while in re-login mode; countdown gets the ticks left before the next attempt (-1: none).
    int getReloginStatus(int &countdown) const;
    // Heartbeats sent by the clock since the last reply.
    int getUnanswered() const;
    // Whether the clock runs.
    bool isActive() const;
    // One re-login attempt: sockets rebuilt, sub-server forgotten, organisation log-in sent.
    void reInitLogin();
    // With re-login on: the session counts as lost and the first attempt is made at once; the
    // clock makes the next ones until a heartbeat is answered while logged in.
    Q_INVOKABLE void reconnectNow();

    // [44][ekid u32][organisation id u32][device id, one length byte]
    static QByteArray heartRequest();

signals:
    void heartTimeout();

private slots:
    void slot_onTimeout();

private:
    void _onLost();

    QTimer *m_timer;
    std::atomic<int> m_unanswered{0};
    int m_ticks = 0; // main thread only
    std::atomic<int> m_reloginFlag{ReloginOn};
    std::atomic<int> m_reconnecting{0};
    std::atomic<int> m_countdown{-1};
};

EKSDK_END_NAMESPACE
