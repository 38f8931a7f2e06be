#pragma once

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <climits>
#include <QString>
#include <QVariant>
#include <QVariantMap>

// Requests asked and not yet answered, each numbered (numbers are unique in the process), under the
// identity its answer carries back (a packid, a circle id, a record id; a kind of change where the
// service gives the record's id only with the answer). Answers to a controller reach every pane
// that listens: each takes only the answer carrying the number it asked. The QML views use
// PendingAnswers.qml alike; docs/answers.md tells the design.
//
// An answer is bound to its request only where that is proved. Requests of one identity are
// answered in the order asked, as the service answers one connection, so an answer is the oldest's
// while no request of its identity was given up (a window that stopped waiting: its answer may
// still come late). An edit's answer that stored a record is bound by that record as read again
// from the service where order does not prove it (takeEditByRecord). Otherwise, after a give-up,
// the first answer settles the doubt: the oldest request waiting is told its outcome is not known
// ("unknownid", AnswerTeller::unknown) and no request takes the answer. So a lost answer never
// hands a window another's result. Every request settled is reported to the AnswerTeller, which
// tells the results of windows that closed meanwhile.
class PendingAnswers
{
public:
    struct Asked
    {
        int number = 0;
        QVariant kept;
        explicit operator bool() const { return number != 0; }
    };

    // What an edit and its answer both name: a new record's kind alone (the service gives its id
    // only with the answer), else the kind of change ("edittype") and the record (under idKey).
    static QString editIdentity(const QVariantMap &edit, const QString &idKey);
    // An edit sent, asked under editIdentity with what was sent; its number.
    int askEdit(const QVariantMap &edit, const QString &idKey, const QVariant &kept = true);
    // The edit an answer answers, taken where it is proved (see above): the answer then carries its
    // number as "requestid". Where it is not, a false Asked, and the answer carries as "unknownid"
    // the number of the request told its outcome is not known (none when no request is in flight).
    Asked takeEdit(QVariantMap &answer, const QString &idKey) { return takeProved(answer, editIdentity(answer, idKey)); }
    // The same for an answer of that identity (one that names no request, as "dept", "emp").
    Asked takeProved(QVariantMap &answer, const QString &identity);
    // The edit an answer answers, by order alone (the oldest of its identity): for a book whose
    // requests of one identity go one at a time.
    Asked takeEditInOrder(QVariantMap &answer, const QString &idKey)
    {
        return takeFor(answer, editIdentity(answer, idKey));
    }
    // Whether the answer can be bound only by the record it stored: a record stored (result 0, its
    // id given; not a deletion) while order does not prove whose edit it is.
    bool needsStoredRecord(const QVariantMap &answer, const QString &idKey) const;
    // An edit's answer bound by the record it stored, as read again from the service (`stored`, empty
    // when it is not listed): the oldest request in flight whose sent values of `keys` are the
    // stored ones; the answer of a request given up when it is one of those; else as takeEdit.
    Asked takeEditByRecord(QVariantMap &answer, const QString &idKey, const QVariantMap &stored, const QStringList &keys)
    {
        return takeMatching(answer, editIdentity(answer, idKey), stored, keys);
    }
    // A request asked with what it sends (as askEdit does, under any identity).
    int askSending(const QString &identity, const QVariantMap &sent);
    // An answer of that identity bound by what it names (`named`, its values of `keys`, empty when
    // it names nothing): the oldest request whose sent values are those, whatever the order; none
    // for the late answer of one given up; else as takeProved.
    Asked takeMatching(QVariantMap &answer, const QString &identity, const QVariantMap &named, const QStringList &keys);
    // A request its window gave up waiting for: forgotten, and its identity in doubt while its
    // answer may still come (a late answer is taken for lost after kLateAnswerMs).
    void giveUp(int number);
    // Whether a request of that number waits.
    bool waits(int number) const;
    static constexpr qint64 kLateAnswerMs = 60000;
    // The oldest request asked under that identity, taken for the answer, which then carries its
    // number as "requestid" (nothing is added when none is asked).
    Asked takeFor(QVariantMap &answer, const QString &identity);

    // Remembers a request and what the asker keeps for its answer; the request's number (the one
    // given, when nextNumber gave it out before the request was sent).
    int ask(const QString &identity, const QVariant &kept = true, int number = 0);
    // A request's number given out before it is asked, from the count of those asked: a request
    // sent later, or answered without the service (refused at once).
    int nextNumber();
    // A request answered here instead of by the service (refused before it is sent), under that
    // number (a new one when 0): `tell` gets the answer, carrying it as "requestid", once the call
    // that returns the number has returned.
    template <typename Tell>
    int answerLater(QObject *context, QVariantMap answer, Tell tell, int number = 0)
    {
        if (number == 0)
            number = nextNumber();
        answer.insert(QStringLiteral("requestid"), number);
        QMetaObject::invokeMethod(
            context, [answer, tell] { tell(answer); }, Qt::QueuedConnection);
        return number;
    }
    // The oldest request asked under that identity, forgotten; a false Asked when none is.
    Asked take(const QString &identity);
    bool has(const QString &identity) const;
    // Forgets every request of that identity.
    void forget(const QString &identity);
    // Forgets the request of that number and every one of its identity asked before it: where
    // answers come in the order asked, those before a request given up are unanswered too.
    void forgetUpTo(int number);
    // How many requests keep that value, and forgetting them (the requests of one origin).
    int countKept(const QVariant &kept) const;
    void forgetKept(const QVariant &kept);
    void clear() { m_asked.clear(); }
    // Forgets every request, while `owner` lives, each time the link to the service is lost or its
    // sockets are rebuilt (a log-in, another server): what was sent on them will not be answered.
    void clearOnLinkLoss(QObject *owner);
    bool isEmpty() const { return m_asked.isEmpty(); }
    int count() const { return m_asked.size(); }

private:
    struct Request
    {
        QString identity;
        Asked asked;
        QVariantMap sent;
        qint64 askedAt = 0;
    };
    // A request given up whose answer may still come.
    struct Doubt
    {
        QString identity;
        QVariantMap sent;
        qint64 since = 0;
    };

    static qint64 now();
    // Requests asked longer ago than kLateAnswerMs are given up; doubts as old are forgotten.
    void expire();
    int inFlight(const QString &identity) const;
    bool inDoubt(const QString &identity) const;
    // The answer's request cannot be told: the oldest in flight of the identity is told so.
    void tellNotKnown(QVariantMap &answer, const QString &identity);
    static bool sentAsStored(const QVariantMap &sent, const QVariantMap &stored, const QStringList &keys);

    QList<Request> m_asked;
    QList<Doubt> m_doubts;
};
