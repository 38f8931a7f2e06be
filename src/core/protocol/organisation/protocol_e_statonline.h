#pragma once

#include "protocol.h"

#include <QByteArray>
#include <QObject>
#include <QVariant>

EKSDK_BEGIN_NAMESPACE

// Organisation sub-command 28: the on-line state of a list of colleagues (or of all, without a
// list); the presence text is passed on unread.
class EKSDK_PRIVATE_EXPORT Protocol_E_StatOnline : public QObject
{
    Q_OBJECT
public:
    explicit Protocol_E_StatOnline(QObject *parent = nullptr);

    Protocol::ProtocolDefine type() const { return Protocol::Enterprise; }
    // False (nothing emitted) for an answer about another organisation than the session's.
    bool parse(QByteArray packet);

    // A null value sends no list; a list of maps ({"ekid": n}) is sent as "userlist". False
    // (nothing sent, one log line) when the list does not fit its 16-bit length.
    bool getUserStatus(QVariant variant);

    // [87][ekid][28][L][orgid][json t16 {"userlist": [...]}, or a zero length for null]
    static QByteArray userStatusRequest(const QVariant &variant);

signals:
    // "orgid" and "json" (the raw bytes).
    void statOnlineResult(QVariant map);
};

EKSDK_END_NAMESPACE
