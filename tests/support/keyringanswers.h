#pragma once

#include "ektest.h"
#include "keyring.h"

#include <QObject>

// The program's keyring calls, waited for (tests only): the keyring runs its jobs one after the
// other, so an answer also means every job started before has answered.
namespace KeyringAnswers {

struct Answer
{
    Keyring::Result result = Keyring::Unavailable;
    QString secret;
    bool came = false;
};

inline bool waitFor(const Answer &answer)
{
    return EkTest::waitUntil([&answer] { return answer.came; }, Keyring::AnswerWaitMs + 10000);
}

inline Keyring::Done into(Answer *answer)
{
    return [answer](Keyring::Result result, const QString &secret) {
        answer->result = result;
        answer->secret = secret;
        answer->came = true;
    };
}

inline Answer read(const QString &key)
{
    QObject context;
    Answer answer;
    Keyring::read(key, &context, into(&answer));
    waitFor(answer);
    return answer;
}

inline Keyring::Result write(const QString &key, const QString &secret)
{
    QObject context;
    Answer answer;
    Keyring::write(key, secret, &context, into(&answer));
    waitFor(answer);
    return answer.result;
}

inline Keyring::Result remove(const QString &key)
{
    QObject context;
    Answer answer;
    Keyring::remove(key, &context, into(&answer));
    waitFor(answer);
    return answer.result;
}

// Every keyring job started so far has answered (and its answer has been handled).
inline void settle()
{
    read(QStringLiteral("ekvo-test:settle"));
}

} // namespace KeyringAnswers
