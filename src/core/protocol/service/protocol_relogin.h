#pragma once

#include "protocol.h"

#include <QObject>

EKSDK_BEGIN_NAMESPACE

// Command 45, pushed by the service: log in to the organisation again. Sends the organisation
// log-in with the session's values and "firstlogin" 1; its answer is an ordinary log-in result.
// Taken only from the session's own sub-server connection.
class EKSDK_PRIVATE_EXPORT Protocol_reLogin : public QObject, public Protocol
{
    Q_OBJECT
public:
    explicit Protocol_reLogin(QObject *parent = nullptr);

    ProtocolDefine type() const override { return ReLogin; }
    bool parse(QByteArray packet) override;
};

EKSDK_END_NAMESPACE
