#pragma once

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <climits>
#include <QString>
#include <QVariant>
#include <QVariantMap>

// Requests asked and not yet answered, each numbered, under the identity its answer carries back
// (a packid, a circle id, a record id; a kind of change where the service gives the record's id
// only with the answer). Answers to a controller reach every pane that listens: each takes only an
// answer whose identity it asked. Requests of one identity are answered in the order they were
// asked, as the service answers one connection. The QML views use PendingAnswers.qml alike.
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
    // An edit sent, asked under editIdentity; its number.
    int askEdit(const QVariantMap &edit, const QString &idKey, const QVariant &kept = true)
    {
        return ask(editIdentity(edit, idKey), kept);
    }
    // The edit an answer answers, taken; the answer then carries its number as "requestid".
    Asked takeEdit(QVariantMap &answer, const QString &idKey) { return takeFor(answer, editIdentity(answer, idKey)); }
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
    };

    QList<Request> m_asked;
    int m_lastNumber = 0;
};
