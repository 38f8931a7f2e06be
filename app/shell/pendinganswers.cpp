/*
 * Keeps two lists: the requests waiting, and the doubts left by requests given up whose answer may
 * still come. Asking appends to the first; an answer takes out a request of its identity, the
 * oldest unless its values point to another. takeProved() and takeMatching() first call expire(),
 * which turns overdue requests into doubts, and report what they settle to AnswerTeller. The list
 * order stands for age throughout, so new requests must go at the end.
 */
#include "pendinganswers.h"

#include "answerteller.h"
#include "ekenterprise.h"
#include "ekglobal.h"

#include <QElapsedTimer>
#include <algorithm>
#include <atomic>

// The connections end with owner but their lambdas hold this, so the book must last as long as
// owner does.
void PendingAnswers::clearOnLinkLoss(QObject *owner)
{
    QObject::connect(EKSDK_NAMESPACE::EkEnterprise::getInstance(), &EKSDK_NAMESPACE::EkEnterprise::HeartStat, owner,
        [this](int stat) {
            if (stat == 1) {
                clear();
                m_doubts.clear();
            }
        });
    QObject::connect(EKSDK_NAMESPACE::EkGlobal::getInstance(), &EKSDK_NAMESPACE::EkGlobal::socketsReplaced, owner,
        [this] { clear(); });
}

int PendingAnswers::ask(const QString &identity, const QVariant &kept, int number)
{
    if (number == 0)
        number = nextNumber();
    m_asked.append({ identity, { number, kept }, {}, now() });
    return number;
}

int PendingAnswers::nextNumber()
{
    // One count for the process: a number names one request whichever book asked it (the teller
    // and the QML windows know requests by number alone). Numbers stay positive: 0 is no request.
    static std::atomic<int> last { 0 };
    int number = 0;
    int was = last.load();
    // A failed exchange loads the current count into was, so the number is worked out afresh.
    // After INT_MAX comes 1, which avoids signed overflow and skips 0.
    do
        number = was == INT_MAX ? 1 : was + 1;
    while (!last.compare_exchange_weak(was, number));
    return number;
}

qint64 PendingAnswers::now()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
}

int PendingAnswers::askEdit(const QVariantMap &edit, const QString &idKey, const QVariant &kept)
{
    const int number = ask(editIdentity(edit, idKey), kept);
    // ask() has just appended the request, so it is the last one.
    m_asked.last().sent = edit;
    return number;
}

int PendingAnswers::askSending(const QString &identity, const QVariantMap &sent)
{
    const int number = ask(identity);
    m_asked.last().sent = sent;
    return number;
}

// A request asked at 0 ms still waits at 60000; a run at 60001 makes it a doubt dated 60001, which
// a run at 120002 or later drops. Both loops go backwards so that a removal does not shift entries
// still to be visited.
void PendingAnswers::expire()
{
    const qint64 at = now();
    for (int i = m_doubts.size() - 1; i >= 0; --i) {
        if (at - m_doubts.at(i).since > kLateAnswerMs)
            m_doubts.removeAt(i);
    }
    for (int i = m_asked.size() - 1; i >= 0; --i) {
        const Request &request = m_asked.at(i);
        if (at - request.askedAt <= kLateAnswerMs)
            continue;
        m_doubts.append({ request.identity, request.sent, at });
        // request refers into the list, so the number is copied before removeAt() destroys the
        // entry.
        const int number = request.asked.number;
        m_asked.removeAt(i);
        AnswerTeller::getInstance()->unknown(number);
    }
}

int PendingAnswers::inFlight(const QString &identity) const
{
    return int(std::count_if(m_asked.cbegin(), m_asked.cend(),
        [&identity](const Request &request) { return request.identity == identity; }));
}

bool PendingAnswers::inDoubt(const QString &identity) const
{
    return std::any_of(
        m_doubts.cbegin(), m_doubts.cend(), [&identity](const Doubt &doubt) { return doubt.identity == identity; });
}

void PendingAnswers::giveUp(int number)
{
    for (int i = 0; i < m_asked.size(); ++i) {
        const Request &request = m_asked.at(i);
        if (request.asked.number != number)
            continue;
        // The doubt is made before the removal, as request refers into the list. An unknown number
        // changes nothing, and unlike expire() this does not tell the teller.
        m_doubts.append({ request.identity, request.sent, now() });
        m_asked.removeAt(i);
        return;
    }
}

bool PendingAnswers::waits(int number) const
{
    return std::any_of(m_asked.cbegin(), m_asked.cend(),
        [number](const Request &request) { return request.asked.number == number; });
}

PendingAnswers::Asked PendingAnswers::takeProved(QVariantMap &answer, const QString &identity)
{
    // Must come before the doubt is looked up, since it can both add and drop doubts.
    expire();
    if (!inDoubt(identity)) {
        const Asked asked = takeFor(answer, identity);
        // Called even when no request was waiting; the number is 0 then.
        AnswerTeller::getInstance()->answered(asked.number, answer);
        return asked;
    }
    tellNotKnown(answer, identity);
    return {};
}

bool PendingAnswers::needsStoredRecord(const QVariantMap &answer, const QString &idKey) const
{
    // A record deleted is not listed again: nothing to compare.
    const bool stored = answer.value(QStringLiteral("result")).toInt() == 0 && answer.value(idKey).toLongLong() != 0
        && answer.value(QStringLiteral("edittype")).toInt() != 2;
    const QString identity = editIdentity(answer, idKey);
    // With one request in flight and no doubt, order settles it. Two edits of one record share an
    // identity, so inFlight() gives 2 and the stored record has to decide.
    return stored && (inFlight(identity) > 1 || inDoubt(identity));
}

// Values are compared as text, so the number 5 equals the string "5", and a key absent on both
// sides matches. With no keys at all, everything matches.
bool PendingAnswers::sentAsStored(const QVariantMap &sent, const QVariantMap &stored, const QStringList &keys)
{
    return std::all_of(keys.cbegin(), keys.cend(),
        [&](const QString &key) { return sent.value(key).toString() == stored.value(key).toString(); });
}

PendingAnswers::Asked PendingAnswers::takeMatching(
    QVariantMap &answer, const QString &identity, const QVariantMap &stored, const QStringList &keys)
{
    expire();
    if (stored.isEmpty())
        return takeProved(answer, identity);
    // Content beats age here: if the older request sent the name "A" and the newer "B", a stored
    // "B" takes the newer and leaves the older waiting.
    for (int i = 0; i < m_asked.size(); ++i) {
        const Request &request = m_asked.at(i);
        if (request.identity != identity || !sentAsStored(request.sent, stored, keys))
            continue;
        const Asked asked = m_asked.takeAt(i).asked;
        answer.insert(QStringLiteral("requestid"), asked.number);
        AnswerTeller::getInstance()->answered(asked.number, answer);
        return asked;
    }
    for (int i = 0; i < m_doubts.size(); ++i) {
        // A late answer of a request given up: the one it stored is no request's in flight.
        if (m_doubts.at(i).identity == identity && sentAsStored(m_doubts.at(i).sent, stored, keys)) {
            // The answer is left unmarked and the teller is not called, so requests still waiting
            // keep waiting for their own.
            m_doubts.removeAt(i);
            return {};
        }
    }
    return takeProved(answer, identity);
}

void PendingAnswers::tellNotKnown(QVariantMap &answer, const QString &identity)
{
    // The answer is the one a give-up left in doubt, or the oldest waiting's: either way that doubt
    // is settled by it, and the oldest waiting can no longer be told its own.
    for (int i = 0; i < m_doubts.size(); ++i) {
        if (m_doubts.at(i).identity == identity) {
            m_doubts.removeAt(i);
            // One answer uses up one doubt: after two give-ups of the same identity, a second
            // answer is still not proved by order.
            break;
        }
    }
    const Asked oldest = take(identity);
    if (!oldest)
        return;
    answer.insert(QStringLiteral("unknownid"), oldest.number);
    AnswerTeller::getInstance()->unknown(oldest.number);
}

QString PendingAnswers::editIdentity(const QVariantMap &edit, const QString &idKey)
{
    // A missing "edittype" reads as 0 and so counts as a new record. A change of type 1 to record
    // 42 gives "1/42".
    const int editType = edit.value(QStringLiteral("edittype")).toInt();
    if (editType == 0)
        return QStringLiteral("0");
    return QStringLiteral("%1/%2").arg(editType).arg(edit.value(idKey).toLongLong());
}

PendingAnswers::Asked PendingAnswers::takeFor(QVariantMap &answer, const QString &identity)
{
    const Asked asked = take(identity);
    if (asked)
        answer.insert(QStringLiteral("requestid"), asked.number);
    return asked;
}

PendingAnswers::Asked PendingAnswers::take(const QString &identity)
{
    for (int i = 0; i < m_asked.size(); ++i) {
        // The first match is the oldest, since requests are appended as they are asked.
        if (m_asked.at(i).identity == identity)
            return m_asked.takeAt(i).asked;
    }
    return {};
}

bool PendingAnswers::has(const QString &identity) const
{
    for (const Request &request : m_asked) {
        if (request.identity == identity)
            return true;
    }
    return false;
}

// Unlike giveUp(), this leaves no doubt behind, and neither do forgetUpTo() and forgetKept(): the
// next answer of the identity goes to the oldest request still listed.
void PendingAnswers::forget(const QString &identity)
{
    for (int i = m_asked.size() - 1; i >= 0; --i) {
        if (m_asked.at(i).identity == identity)
            m_asked.removeAt(i);
    }
}

void PendingAnswers::forgetUpTo(int number)
{
    const auto given = std::find_if(m_asked.cbegin(), m_asked.cend(),
        [number](const Request &request) { return request.asked.number == number; });
    if (given == m_asked.cend())
        return;
    // Copied, because the removals below invalidate given. With requests 3, 5 and 6 of one
    // identity and 4 of another, forgetUpTo(5) removes 5 and 3 and keeps 4 and 6.
    const QString identity = given->identity;
    for (int i = int(given - m_asked.cbegin()); i >= 0; --i) {
        if (m_asked.at(i).identity == identity)
            m_asked.removeAt(i);
    }
}

int PendingAnswers::countKept(const QVariant &kept) const
{
    int count = 0;
    for (const Request &request : m_asked)
        count += request.asked.kept == kept ? 1 : 0;
    return count;
}

void PendingAnswers::forgetKept(const QVariant &kept)
{
    // Backwards, so that a removal leaves the indexes still to be visited unchanged.
    for (int i = m_asked.size() - 1; i >= 0; --i) {
        if (m_asked.at(i).asked.kept == kept)
            m_asked.removeAt(i);
    }
}
