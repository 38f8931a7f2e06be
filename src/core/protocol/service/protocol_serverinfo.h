#pragma once

#include "protocol.h"

#include <QObject>
#include <QVariant>

EKSDK_BEGIN_NAMESPACE

// Command 126, pushed by the service: the file server of the session. Stores its host and port
// in the session data, from where every later file-server connection takes them. Taken only from
// the session's own sub-server connection.
class EKSDK_PRIVATE_EXPORT Protocol_ServerInfo : public QObject, public Protocol
{
    Q_OBJECT
public:
    static constexpr quint16 kDefaultFilePort = 4667;

    explicit Protocol_ServerInfo(QObject *parent = nullptr);

    ProtocolDefine type() const override { return ServerInfo; }
    bool parse(QByteArray packet) override;

signals:
    // The packet's JSON text as a QJsonDocument (null when it does not parse).
    void recvServerInfo(QVariant info);
};

EKSDK_END_NAMESPACE
