#pragma once

#include "protocol.h"

#include <QObject>

EKSDK_BEGIN_NAMESPACE

// Command 19: a push notice to one account over UDP (wakes a called peer), and the parsing of one
// received.
class EKSDK_PRIVATE_EXPORT Protocol_push : public QObject, public Protocol
{
    Q_OBJECT
public:
    explicit Protocol_push(QObject *parent = nullptr);

    ProtocolDefine type() const override { return Push; }
    bool parse(QByteArray packet) override;

    Q_INVOKABLE void sendPush(quint32 peer, quint8 type);
    static QByteArray pushRequest(quint32 peer, quint8 type);

signals:
    void recvPush(quint32 iEkid, quint8 iType, quint8 iPushType);
};

EKSDK_END_NAMESPACE
