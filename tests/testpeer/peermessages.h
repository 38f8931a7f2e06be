#pragma once

#include "ekmessageargs.h"
#include "ekmessagestatusargs.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QTimer>
#include <QUuid>

class PeerDispatcher;

// "PeerMessages": many chat messages at once, without a call per message. A burst sends count
// texts to one account through EkMessage, at once or one per interval; every status of those
// messages and every message handed on by EkMessage is counted by uuid, and the peer can answer
// each message it gets with the receipt the program sends (type 0), as the program does.
class PeerMessages : public QObject
{
    Q_OBJECT
public:
    explicit PeerMessages(QObject *parent = nullptr);

    static void registerWith(PeerDispatcher &dispatcher);

    // Texts "<prefix> <n>" for n from 1, sent after the answer: with intervalMs 0 as fast as the
    // library takes them (kSlice at a time, the peer answering calls between slices), else one
    // per interval. burstProgress(sent) follows each slice, burstSent(count) the last one. A burst
    // asked for while one goes on follows it.
    Q_INVOKABLE bool sendBurst(double toEkid, int count, const QString &prefix, int intervalMs);
    Q_INVOKABLE void setAutoReceipt(bool on);
    // While held, the receipts of the messages that come wait; let go, they all go at once, and
    // each one after as its message comes.
    Q_INVOKABLE void holdReceipts(bool held);
    // {"sent": {uuid: [statuses in order]}, "received": {uuid: times handed on}, "texts": [...]
    // (the texts received, in order), "burstStartedMs", "lastReceivedMs", "lastStatusMs"} (times
    // since the epoch, 0 before the first).
    Q_INVOKABLE QJsonObject summary() const;
    // The summary's counts, cheap to ask for while thousands of messages are under way: {"sent",
    // "withStatus": the messages sent here that have had that status, "received": distinct
    // messages received, "repeats": the times a message was handed on again, "held": the receipts
    // held}.
    Q_INVOKABLE QJsonObject tally(int status) const;

    static constexpr int kSlice = 100;

signals:
    void burstProgress(int sent);
    void burstSent(int count);

private:
    void sendSlice();
    void onStatus(const EKSDK_NAMESPACE::EkMessageStatusArgs &status);
    void onMessage(const EKSDK_NAMESPACE::EkMessageArgs &message);

    struct Burst
    {
        quint32 to = 0;
        int count = 0;
        QString prefix;
        int intervalMs = 0;
        int next = 0;
    };
    void startBurst();
    void sendNext(Burst &burst);
    static void answer(const EKSDK_NAMESPACE::EkMessageArgs &message);

    QTimer m_timer;
    QList<Burst> m_bursts; // the first one goes on
    bool m_autoReceipt = false;
    bool m_receiptsHeld = false;
    QList<EKSDK_NAMESPACE::EkMessageArgs> m_heldReceipts; // the messages they answer
    QHash<QString, QList<int>> m_statuses; // of the messages sent here
    QHash<QString, int> m_received;
    // Counted as they come, so that a tally costs nothing however many there are: the messages
    // sent here that have had each status, and the times a message was handed on again.
    QHash<int, int> m_withStatus;
    int m_repeats = 0;
    QStringList m_texts;
    qint64 m_burstStartedMs = 0;
    qint64 m_lastReceivedMs = 0;
    qint64 m_lastStatusMs = 0;
};
