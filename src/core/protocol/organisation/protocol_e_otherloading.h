#pragma once

#include "protocol.h"

#include <QByteArray>
#include <QObject>
#include <QVariant>

EKSDK_BEGIN_NAMESPACE

// Organisation sub-command 61: the service's notice that the account signed in on another
// device. Receive only; the program logs the user out on it, so a notice that does not hold its
// whole JSON is not reported.
class EKSDK_PRIVATE_EXPORT Protocol_E_otherLoading : public QObject, public Protocol
{
    Q_OBJECT
public:
    static const quint8 kSubCommand = 61;

    explicit Protocol_E_otherLoading(QObject *parent = nullptr);

    ProtocolDefine type() const override { return Enterprise; }
    // [87][ekid][61][4 bytes][J u16][JSON {"statussub", "uuid", "platform"}]. Reported when it
    // holds the whole JSON and at most one byte more; always true.
    bool parse(QByteArray packet) override;

signals:
    // "statussub", "uuid", "platform".
    void recvOtherLoading(QVariant variant);
};

EKSDK_END_NAMESPACE
