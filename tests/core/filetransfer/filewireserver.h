#pragma once

#include "ekfilemessage.h"
#include "ekpackager.h"
#include "ektest.h"

#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>
#include <vector>

// The server end of the file-server protocol for tests of one connection: it answers nothing by
// itself, keeps every message received (with the number of the connection it came on, from 1) and
// sends what a test gives it on the newest connection.
class FileWireServer
{
public:
    using Message = EKSDK_NAMESPACE::EkFileMessage;

    struct Received
    {
        int connection = 0;
        Message message;
    };

    FileWireServer()
    {
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, [this] { accept(); });
    }
    FileWireServer(const FileWireServer &) = delete;
    FileWireServer &operator=(const FileWireServer &) = delete;

    quint16 port() const { return server.serverPort(); }
    int connections() const { return int(m_links.size()); }
    // The newest connection; null before the first.
    QTcpSocket *socket() const { return m_links.empty() ? nullptr : m_links.back()->socket.data(); }

    // The next message not taken yet; one without members when none came in time.
    Received next(int timeoutMs = 5000)
    {
        EkTest::waitUntil([this] { return !received.isEmpty(); }, timeoutMs);
        return received.isEmpty() ? Received() : received.takeFirst();
    }

    void send(const Message &message) { sendRaw(m_links.back()->packager.pack(message.encode())); }
    void sendRaw(const QByteArray &bytes)
    {
        if (QTcpSocket *newest = socket())
            newest->write(bytes);
    }

    bool waitForConnection(int count, int timeoutMs = 5000)
    {
        return EkTest::waitUntil([this, count] { return connections() >= count; }, timeoutMs);
    }
    // True once the connection (numbered from 1) is closed and all it brought has been read.
    bool waitClosed(int connection, int timeoutMs = 5000)
    {
        return EkTest::waitUntil(
            [this, connection] {
                if (connection < 1 || connection > connections())
                    return false;
                const QTcpSocket *link = m_links.at(size_t(connection - 1))->socket;
                return !link || link->state() == QAbstractSocket::UnconnectedState;
            },
            timeoutMs);
    }

    QTcpServer server;
    QList<Received> received;

private:
    struct Link
    {
        QPointer<QTcpSocket> socket;
        EKSDK_NAMESPACE::EkPackager packager;
    };

    void accept()
    {
        while (QTcpSocket *incoming = server.nextPendingConnection()) {
            m_links.push_back(std::make_unique<Link>());
            Link *link = m_links.back().get();
            link->socket = incoming;
            const int number = connections();
            QObject::connect(incoming, &QTcpSocket::readyRead, [this, link, number] { read(link, number); });
        }
    }

    void read(Link *link, int number)
    {
        link->packager.appendData(link->socket->readAll());
        for (QByteArray payload = link->packager.unpack(); !payload.isNull(); payload = link->packager.unpack()) {
            if (!payload.isEmpty())
                received.append({ number, Message::decode(payload) });
        }
    }

    std::vector<std::unique_ptr<Link>> m_links;
};
