/*
 * Matches answers that name no request by order alone, on a PendingAnswers book where all requests
 * share one identity. A second table holds the asking times by request number, and the age of the
 * oldest request decides whether order still counts.
 */
#include "orderedrequests.h"

OrderedRequests::OrderedRequests(qint64 boundMs, std::function<qint64()> now)
    : m_boundMs(boundMs)
    , m_now(std::move(now))
{
    m_clock.start();
    if (!m_now)
        m_now = [this] { return m_clock.elapsed(); };
}

int OrderedRequests::ask(const QVariant &kept)
{
    // Those forgotten at a lost link leave their times behind.
    if (m_pending.isEmpty())
        m_askedAt.clear();
    const int number = m_pending.ask(QString(), kept);
    m_askedAt.insert(number, m_now());
    return number;
}

PendingAnswers::Asked OrderedRequests::takeFor(QVariantMap &answer)
{
    const PendingAnswers::Asked oldest = m_pending.take(QString());
    if (!oldest)
        return {};
    // With a bound of 5000, a wait of 5000 still takes the answer, while 5001 forgets everything.
    if (m_now() - m_askedAt.take(oldest.number) > m_boundMs) {
        m_pending.clear();
        m_askedAt.clear();
        return {};
    }
    answer.insert(QStringLiteral("requestid"), oldest.number);
    return oldest;
}
