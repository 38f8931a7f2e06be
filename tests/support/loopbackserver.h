#pragma once

#include "eksdk_global.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>

#include <functional>

namespace EKSDK_NAMESPACE {
class EkPackager;
}

// A far end on 127.0.0.1 for the socket tests: a TCP server and, on the same port number, a UDP
// socket, as the sub-server has them. Every packet received is unframed and kept in arrival order;
// an answerer may reply to each.
class LoopbackServer : public QObject
{
    Q_OBJECT
public:
    // Gets the packet and the connection it came on (null for UDP, where the sender is kept).
    using Answerer = std::function<void(LoopbackServer &server, const QByteArray &packet, QTcpSocket *connection)>;

    explicit LoopbackServer(bool withUdp = true, QObject *parent = nullptr);
    ~LoopbackServer() override;

    quint16 port() const { return m_server.serverPort(); }
    // A free port number on 127.0.0.1 that nothing listens on.
    static quint16 closedPort();

    void setAnswerer(Answerer answerer) { m_answerer = std::move(answerer); }

    // Frames and writes one payload, whole or as raw bytes.
    static QByteArray frame(const QByteArray &payload);
    void writeFrame(QTcpSocket *connection, const QByteArray &payload);
    // Closes every TCP connection from this end.
    void closeConnections();
    // A datagram to the last UDP sender (or to the given port), from the server's port.
    void sendDatagram(const QByteArray &bytes, quint16 toPort = 0);

    QList<QByteArray> tcpPackets;
    QList<QByteArray> udpPackets;
    int connectionCount = 0;
    int disconnectionCount = 0;
    quint16 lastUdpSenderPort = 0;

    // The first bytes of every TCP packet received, for order checks.
    QList<int> tcpCommands() const;
    QList<int> udpCommands() const;

signals:
    void tcpPacket(const QByteArray &packet);
    void udpPacket(const QByteArray &packet);

private:
    void _onNewConnection();
    void _onTcpData(QTcpSocket *connection, EKSDK_NAMESPACE::EkPackager *packager);
    void _onDatagrams();

    QTcpServer m_server;
    QUdpSocket m_udp;
    Answerer m_answerer;
};
