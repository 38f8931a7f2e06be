#pragma once

#include "ekmessageargs.h"
#include "eksdk_global.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUuid>
#include <QVariant>
#include <QVariantMap>

#include <functional>

EKSDK_BEGIN_NAMESPACE

class EkMessage;

// A message as the service knows it: its sender's account (0 for the own ones) and its uuid.
struct EkMessageKey
{
    quint32 ekid = 0;
    QUuid uuid;

    bool operator==(const EkMessageKey &other) const { return ekid == other.ekid && uuid == other.uuid; }
};

inline uint qHash(const EkMessageKey &key, uint seed = 0)
{
    return qHash(key.uuid, seed) ^ key.ekid;
}

// Values of the messages seen, each kept until keepMs have passed since it was last stored: the
// service passes on again every message whose receipt it did not take, oldest first, and a memory
// of the last N would forget each message of a longer backlog just before its repeat (each repeat
// stored anew pushing out the next one to come). That repeat comes at the client's next
// connection, minutes after the message first came: once more than capacity are kept, those last
// stored longer than windowMs ago go too, so that a day of steady traffic keeps at most about
// capacity and what came within the window, while a backlog of any length repeated within the
// window is still all remembered. What has expired is dropped in one pass at most once per a 24th
// of keepMs, or once a quarter of the capacity more came while crowded. The clock (milliseconds,
// never going back) is the process's monotonic one unless one is given.
template <typename Value> class EkRecentMessages
{
public:
    using Clock = std::function<qint64()>;

    // What is kept however long ago it came, and how long a message is surely kept.
    static constexpr int Capacity = 20000;
    static constexpr qint64 WindowMs = 3600 * 1000;

    explicit EkRecentMessages(qint64 keepMs, Clock clock = Clock(), int capacity = Capacity, qint64 windowMs = WindowMs)
        : m_keepS(quint32(qMax<qint64>(1, keepMs / 1000)))
        , m_sweepS(qMax<quint32>(1, m_keepS / 24))
        , m_windowS(quint32(qBound<qint64>(1, windowMs / 1000, m_keepS)))
        , m_capacity(qMax(1, capacity))
        , m_sweepAtSize(m_capacity)
        , m_clock(std::move(clock))
    {
        if (!m_clock) {
            m_started.start();
            m_clock = [this] { return m_started.elapsed(); };
        }
    }
    EkRecentMessages(const EkRecentMessages &) = delete;
    EkRecentMessages &operator=(const EkRecentMessages &) = delete;

    // Null when the message is not remembered.
    Value *find(const EkMessageKey &key)
    {
        const auto found = m_entries.find(key);
        if (found == m_entries.end() || expired(found->storedAtS, nowS()))
            return nullptr;
        return &found->value;
    }

    // Stores the value, kept from now on.
    void insert(const EkMessageKey &key, const Value &value)
    {
        const quint32 now = nowS();
        if (now - m_sweptAtS >= m_sweepS || m_entries.size() >= m_sweepAtSize)
            sweep(now);
        m_entries.insert(key, Entry { value, now });
    }

    // The messages remembered, the expired ones not yet dropped included.
    int size() const { return m_entries.size(); }

private:
    struct Entry
    {
        Value value;
        quint32 storedAtS;
    };

    quint32 nowS() const { return quint32(m_clock() / 1000); }
    bool expired(quint32 storedAtS, quint32 now) const { return now - storedAtS >= m_keepS; }

    void sweep(quint32 now)
    {
        m_sweptAtS = now;
        const bool crowded = m_entries.size() >= m_capacity;
        for (auto entry = m_entries.begin(); entry != m_entries.end();) {
            if (expired(entry->storedAtS, now) || (crowded && now - entry->storedAtS >= m_windowS))
                entry = m_entries.erase(entry);
            else
                ++entry;
        }
        // A memory crowded with what came within the window is swept again only once it grew by
        // a quarter of the capacity: each sweep walks it all.
        m_sweepAtSize = qMax(m_capacity, m_entries.size() + m_capacity / 4);
    }

    const quint32 m_keepS;
    const quint32 m_sweepS;
    const quint32 m_windowS;
    const int m_capacity;
    int m_sweepAtSize;
    QElapsedTimer m_started;
    Clock m_clock;
    quint32 m_sweptAtS = 0;
    QHash<EkMessageKey, Entry> m_entries;
};

// The private half of EkMessage: the messages sent and not yet acknowledged, keyed by the braced
// text of their uuid. A message's wait begins once its last copy has left the client; when the
// resend interval has passed without a receipt it is sent once again (while its tag, the resend
// count, is below 3) or given up with status 6: a service that takes messages and answers none
// (its heartbeats answered or not) ends each as sent or failed within four intervals of its
// last copy leaving. A service that answers a long burst slowly works through it in order: while
// it still answers messages queued before a copy, that copy's turn has not come and its wait
// begins anew, so a burst answered slowly costs no copies; a copy the service passed without an
// answer waits one interval from its last answer before it. A service that answered no message for
// a whole interval (busy with what it read, or answering no message) holds every copy that went on
// the connection in use: it is tried with one copy an interval, and the other messages wait without
// a copy; four intervals of its silence since a message's first copy left give the message up (a
// busy service that answers again before that costs neither copies nor give-ups). A copy that
// went on an earlier connection may have been lost with it and goes again. A message given up may
// have arrived all the same: a later receipt of the service or of the peer is reported after the 6
// (the failure turns out a success). A message taken by the service is not given up later, and its
// second service receipt is not reported. A message that
// arrives again (same sender and uuid) is handed on again unless the program acknowledged it. The
// messages received and the own ones that ended are remembered for RememberedMs (a day) after
// they were last seen, the oldest beyond the last 20,000 only for an hour (EkRecentMessages): the
// service passes on again every message whose receipt it did not take, oldest first, at the
// client's next connection, so a memory of the last N would forget each message of a longer
// backlog just before its repeat.
class EKSDK_PRIVATE_EXPORT EkMessagePrivate : public QObject
{
    Q_OBJECT
public:
    explicit EkMessagePrivate(EkMessage *q);
    ~EkMessagePrivate() override;

    // How long a received or ended message is remembered: a day.
    static constexpr qint64 RememberedMs = 24 * 3600 * 1000;

    // first: report status 0 (or 6 when the request cannot be built) and keep the message.
    void sendMessage(EkMessageArgs args, bool first);
    void sendCCReply(uint toEkid, uchar type, QUuid uuid, QString msgid);
    void getRoamMessage(QVariantMap map);
    void sendGroupMsg(QVariant map);
    void setIsAutoResend(bool on);

    // Key, value, key, value ... in ascending key order.
    static void MapToList(QMap<QString, QString> &map, QStringList &list);
    // Pairs of the list; a last key without its value maps to the empty text.
    static void ListToMap(const QStringList &list, QMap<QString, QString> &map);

    // Where the last copy of a pending message is: its ticket in the TCP send queue; the ticket of
    // the copy the service answers first (the first one queued on the sub connection in use); the
    // sub connections made when it was queued; since when its wait runs (-1: not yet left); and
    // when the message's first copy left (-1: not yet).
    struct LastCopy
    {
        quint64 ticket = 0;
        quint64 answeredFirst = 0;
        quint64 connections = 0;
        qint64 waitFromMs = -1;
        qint64 leftFirstMs = -1;
    };

    bool autoResend = true;
    QMap<QString, EkMessageArgs> pendingMessages;
    // Checks the pending messages several times per resend interval.
    QTimer resendTimer;
    QHash<QString, LastCopy> lastCopies;
    // The time the checks read, in milliseconds never going back: the process's monotonic clock.
    std::function<qint64()> clock;

public slots:
    void slot_onGetMessage(QVariant variant);
    // A message delivered to a list of users: its 16-byte identifier becomes the record's uuid and
    // its number the record's message id text, then it goes the one-to-one way.
    void slot_onGetGroupMessage(QVariant variant);
    void slot_onGetReply(QVariant variant);
    void slot_onGetCCReply(QVariant variant);
    void slot_onGetRoamMsg(QVariantMap variant);
    void slot_onTimer();

private:
    // Reports a state of an own message unless the message already ended (see the class).
    void _reportStatus(int status, const EkContact &contact, const QUuid &uuid, double time);
    void _forget(const QString &key);
    // A receipt of a pending message: the service got that far in the queue, now.
    void _noteAnswer(const QString &key);
    QElapsedTimer m_clock;
    // The last receipt of a pending message: the ticket of the copy it answers, and when.
    struct Answer
    {
        quint64 ticket = 0;
        qint64 atMs = -1;
    };
    Answer m_lastAnswer;
    // Since when messages wait (the timer started), and when the last copy to try a service that
    // answered no message for a whole wait was due (-1: none since): the probes keep to one a wait
    // however late the checks come, as long as none comes a whole wait late.
    qint64 m_waitingSinceMs = 0;
    qint64 m_probeAtMs = -1;
    // A received message: the count of sub connections made when it was last handed on, and
    // whether the program acknowledged it. A repeat of an acknowledged one is acknowledged again
    // and not handed on, since the service repeats a message whose acknowledgement it did not get;
    // one not acknowledged (not stored) is dropped on the connection that brought it and handed on
    // again on a later one.
    struct Received
    {
        quint32 connection : 31;
        quint32 acknowledged : 1;
    };
    EkRecentMessages<Received> m_received;
    // How an own message ended: with a service receipt, or given up (status 6); a receipt after the
    // give-up makes it taken.
    enum class End { Open, Accepted, GivenUp };
    EkRecentMessages<End> m_ended;

    EkMessage *q;
};

EKSDK_END_NAMESPACE
