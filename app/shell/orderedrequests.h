#pragma once

#include "pendinganswers.h"

#include <QElapsedTimer>
#include <QHash>

#include <functional>

// Requests of one kind whose answers name none of them: the service answers them in the order
// sent, so each answer is the oldest request's still waiting. A request whose answer is lost (a
// service that left it unanswered) would shift every later answer onto the request before its
// own; so once the oldest has waited past the bound, order proves nothing: the answer that comes
// is nobody's, and every request waiting then is forgotten with it.
class OrderedRequests
{
public:
    // `now` in milliseconds, for the tests; a monotonic clock by default.
    explicit OrderedRequests(qint64 boundMs, std::function<qint64()> now = {});

    // A request sent, keeping `kept` for its answer; its number.
    int ask(const QVariant &kept = true);
    // The request the answer answers, which then carries its number as "requestid"; a false
    // Asked when none waits or when order no longer tells.
    PendingAnswers::Asked takeFor(QVariantMap &answer);
    // Forgets every request, while `owner` lives, when nothing sent will be answered (as
    // PendingAnswers::clearOnLinkLoss).
    void clearOnLinkLoss(QObject *owner) { m_pending.clearOnLinkLoss(owner); }
    bool isEmpty() const { return m_pending.isEmpty(); }

private:
    qint64 m_boundMs;
    std::function<qint64()> m_now;
    QElapsedTimer m_clock;
    PendingAnswers m_pending;
    // When each request waiting was asked, by its number.
    QHash<int, qint64> m_askedAt;
};
