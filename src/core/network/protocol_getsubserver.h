#pragma once

#include "protocol.h"

#include <QObject>

EKSDK_BEGIN_NAMESPACE

// Command 102: asks the log-in server which sub-server serves the session (over the main
// connection) and stores the answer in the session data.
class EKSDK_PRIVATE_EXPORT Protocol_getSubServer : public QObject, public Protocol
{
    Q_OBJECT
public:
    explicit Protocol_getSubServer(QObject *parent = nullptr);

    ProtocolDefine type() const override { return GetSubServer; }
    bool parse(QByteArray packet) override;

    Q_INVOKABLE void getSubServer();

signals:
    void result(QString strAddress, quint16 iPort);
    void recvSubServer();
};

EKSDK_END_NAMESPACE
