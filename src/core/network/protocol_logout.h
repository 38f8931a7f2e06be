#pragma once

#include "protocol.h"

#include <QObject>

EKSDK_BEGIN_NAMESPACE

// Command 35: the log-out.
class EKSDK_PRIVATE_EXPORT Protocol_logout : public QObject, public Protocol
{
    Q_OBJECT
public:
    explicit Protocol_logout(QObject *parent = nullptr);

    ProtocolDefine type() const override { return Logout; }
    bool parse(QByteArray packet) override;

    // Queues [35][own ekid] over TCP and sets the log-in state to 2 at once.
    Q_INVOKABLE void logout();
    static QByteArray logoutRequest();
};

EKSDK_END_NAMESPACE
