/*
 * Sends queued bursts of chat messages from a timer and keeps count of the statuses and messages
 * that come back. The first entry of m_bursts is the one being sent: each timeout sends a slice of
 * it, and its last slice removes it and starts the next. The uuid made in sendNext() links later
 * statuses to the messages sent here. Incoming messages are counted first; two flags then decide
 * whether each is answered at once, held or left unanswered.
 */
#include "peermessages.h"

#include "ekcontact.h"
#include "ekmessage.h"
#include "peerdispatcher.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonArray>

using EKSDK_NAMESPACE::EkContact;
using EKSDK_NAMESPACE::EkMessage;
using EKSDK_NAMESPACE::EkMessageArgs;
using EKSDK_NAMESPACE::EkMessageStatusArgs;

PeerMessages::PeerMessages(QObject *parent)
    : QObject(parent)
{
    connect(&m_timer, &QTimer::timeout, this, &PeerMessages::sendSlice);
    connect(EkMessage::getInstance(), &EkMessage::onGetMessageStatus, this, &PeerMessages::onStatus);
    connect(EkMessage::getInstance(), &EkMessage::onGetMessage, this, &PeerMessages::onMessage);
}

void PeerMessages::registerWith(PeerDispatcher &dispatcher)
{
    dispatcher.registerObject(QStringLiteral("PeerMessages"), new PeerMessages(QCoreApplication::instance()));
}

bool PeerMessages::sendBurst(double toEkid, int count, const QString &prefix, int intervalMs)
{
    if (toEkid <= 0 || count <= 0 || intervalMs < 0)
        return false;
    m_bursts.append({ quint32(toEkid), count, prefix, intervalMs, 0 });
    // Another burst is being sent, and sendSlice() starts this one when its turn comes. True
    // therefore means accepted, not sent.
    if (m_bursts.size() > 1)
        return true;
    // The start of the bursts that follow one another from here.
    m_burstStartedMs = QDateTime::currentMSecsSinceEpoch();
    // This just starts the timer, so the first message leaves from the event loop after this
    // method has returned.
    startBurst();
    return true;
}

void PeerMessages::startBurst()
{
    m_timer.start(m_bursts.first().intervalMs);
}

void PeerMessages::sendSlice()
{
    Burst &burst = m_bursts.first();
    // With interval 0 a burst of 250 goes out as 100, 100 and 50, with burstProgress 100, 200 and
    // 250.
    const int slice = burst.intervalMs == 0 ? kSlice : 1;
    for (int sent = 0; sent < slice && burst.next < burst.count; ++sent)
        sendNext(burst);
    emit burstProgress(burst.next);
    if (burst.next < burst.count)
        return;
    m_timer.stop();
    // Copied because removeFirst() destroys the entry that burst refers to.
    const int count = burst.count;
    m_bursts.removeFirst();
    emit burstSent(count);
    if (!m_bursts.isEmpty())
        startBurst();
}

void PeerMessages::sendNext(Burst &burst)
{
    // The increment comes before the number is used, so texts count from 1 and next then equals
    // the number of messages sent.
    const EkMessageArgs message(nullptr, EkContact(burst.to), QUuid::createUuid(), QString(), 0,
        QStringLiteral("%1 %2").arg(burst.prefix).arg(++burst.next), QDateTime::currentDateTime());
    // Entered before sending, because onStatus() ignores uuids it does not know and a status could
    // come while sendMessage() still runs.
    m_statuses.insert(message.uuid.toString(), {});
    EkMessage::getInstance()->sendMessage(message);
}

void PeerMessages::setAutoReceipt(bool on)
{
    m_autoReceipt = on;
}

void PeerMessages::holdReceipts(bool held)
{
    m_receiptsHeld = held;
    if (held)
        return;
    // The list is emptied before the first answer goes out, so a message that arrives meanwhile
    // cannot change the list being walked.
    for (const EkMessageArgs &message : std::exchange(m_heldReceipts, {}))
        answer(message);
}

void PeerMessages::answer(const EkMessageArgs &message)
{
    EkMessage::getInstance()->sendCCReply(message.contact.ekid, 0, message.uuid, message.msgid);
}

void PeerMessages::onStatus(const EkMessageStatusArgs &status)
{
    const auto found = m_statuses.find(status.uuid.toString());
    if (found == m_statuses.end())
        return;
    // Checked before the append, so a message counts once for each status: 1, 2, 1 adds one to
    // both counts, while its list keeps all three.
    if (!found->contains(status.status))
        ++m_withStatus[status.status];
    found->append(status.status);
    m_lastStatusMs = QDateTime::currentMSecsSinceEpoch();
}

void PeerMessages::onMessage(const EkMessageArgs &message)
{
    // A new uuid starts at 0, so three arrivals of one message make two repeats. Its text is
    // appended each time, and each arrival can be answered.
    if (++m_received[message.uuid.toString()] > 1)
        ++m_repeats;
    m_lastReceivedMs = QDateTime::currentMSecsSinceEpoch();
    m_texts.append(message.msg);
    // Messages that come while this is off are not kept, so turning it on later does not answer
    // them.
    if (!m_autoReceipt)
        return;
    if (m_receiptsHeld)
        m_heldReceipts.append(message);
    else
        answer(message);
}

QJsonObject PeerMessages::summary() const
{
    QJsonObject sent;
    for (auto entry = m_statuses.constBegin(); entry != m_statuses.constEnd(); ++entry) {
        QJsonArray statuses;
        for (int status : entry.value())
            statuses.append(status);
        sent.insert(entry.key(), statuses);
    }
    QJsonObject received;
    for (auto entry = m_received.constBegin(); entry != m_received.constEnd(); ++entry)
        received.insert(entry.key(), entry.value());
    return { { QStringLiteral("sent"), sent }, { QStringLiteral("received"), received },
        { QStringLiteral("texts"), QJsonArray::fromStringList(m_texts) },
        { QStringLiteral("burstStartedMs"), double(m_burstStartedMs) },
        { QStringLiteral("lastReceivedMs"), double(m_lastReceivedMs) },
        { QStringLiteral("lastStatusMs"), double(m_lastStatusMs) } };
}

QJsonObject PeerMessages::tally(int status) const
{
    // value() gives 0 for a status not seen yet and adds no entry.
    return { { QStringLiteral("sent"), m_statuses.size() }, { QStringLiteral("withStatus"), m_withStatus.value(status) },
        { QStringLiteral("received"), m_received.size() }, { QStringLiteral("repeats"), m_repeats },
        { QStringLiteral("held"), m_heldReceipts.size() } };
}
