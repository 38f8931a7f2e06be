#pragma once

#include <QHostAddress>
#include <QString>

// Where a client's datagrams come from.
struct DevEndpoint
{
    QHostAddress address;
    quint16 port = 0;

    bool isValid() const { return port != 0 && !address.isNull(); }
    // "udp 127.0.0.1:40112", as the log names datagram origins.
    QString text() const { return QStringLiteral("udp %1:%2").arg(address.toString()).arg(port); }
    bool operator==(const DevEndpoint &other) const { return port == other.port && address == other.address; }
    bool operator!=(const DevEndpoint &other) const { return !(*this == other); }
};
