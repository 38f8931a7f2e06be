#pragma once

#include <QString>

#include <functional>

class QObject;

// The user's keyring (the desktop's secret service, through QtKeychain), for secrets the program
// must remember: the proxy password, remembered log-in passwords. No call waits: each answers
// later, on the thread of its context object, through its done function, once, with what the
// keyring did: a slow keyring still keeps the secret, and still hands over the one read. Nothing
// is stored anywhere else. After an Unavailable, or while a read has gone unanswered for
// AnswerWaitMs (a desktop without a keyring, or one that asks its user first), the keyring is not
// asked again: every later call answers Unavailable at once (a desktop without one would prompt
// its user at each call), until a late answer shows it serves.
class Keyring
{
public:
    enum Result { Ok, NotFound, Unavailable };
    // The secret read (empty but for a read that is Ok).
    using Done = std::function<void(Keyring::Result result, const QString &secret)>;

    // Entries live under this service name; keys are the callers' own texts.
    static const char *const Service;
    static const int AnswerWaitMs;

    // Why a password is not kept: the text the log-in windows show once a keyring call went
    // unanswered in this session; empty while the keyring serves.
    static QString unavailableReason();
    // The keyring is asked again (a new session; tests).
    static void forgetUnavailable();

    // done is not called when context is gone by then; an empty done only starts the job.
    static void read(const QString &key, QObject *context, const Done &done);
    static void write(const QString &key, const QString &secret, QObject *context = nullptr, const Done &done = Done());
    // Ok also when there was nothing to remove.
    static void remove(const QString &key, QObject *context = nullptr, const Done &done = Done());
    // Runs the event loop until every write and removal started has ended, or at most waitMs: a
    // program about to end (or to hand over to its next copy) lets the keyring keep what it was
    // given. False when some are still going.
    static bool finishWrites(int waitMs);
};
