#pragma once

#include <QString>

// The user's keyring (the desktop's secret service, through QtKeychain), for secrets the program
// must remember: the proxy password, remembered log-in passwords. Each call waits for the answer
// (running the event loop) at most a few seconds; a desktop without a keyring answers Unavailable
// and nothing is stored anywhere else.
class Keyring
{
public:
    enum Result { Ok, NotFound, Unavailable };

    // Entries live under this service name; keys are the callers' own texts.
    static const char *const Service;

    static Result write(const QString &key, const QString &secret);
    // The secret in *secret when Ok; *secret is emptied otherwise.
    static Result read(const QString &key, QString *secret);
    // Ok also when there was nothing to remove.
    static Result remove(const QString &key);
};
