#pragma once

#include "ekfilemessage.h"
#include "ekpackager.h"
#include "ektest.h"

#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QTcpSocket>

// A raw client of the file-server protocol for tests: action messages in service frames on one
// TCP connection, every received message kept in order.
class FileWireClient
{
public:
    using Message = EKSDK_NAMESPACE::EkFileMessage;

    explicit FileWireClient(quint16 port, const QHostAddress &host = QHostAddress::LocalHost)
    {
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] { readAvailable(); });
        socket.connectToHost(host, port);
    }
    FileWireClient(const FileWireClient &) = delete;
    FileWireClient &operator=(const FileWireClient &) = delete;

    bool connected(int timeoutMs = 5000)
    {
        return EkTest::waitUntil([this] { return socket.state() == QAbstractSocket::ConnectedState; }, timeoutMs);
    }
    bool waitForDisconnected(int timeoutMs = 5000)
    {
        return EkTest::waitUntil([this] { return socket.state() == QAbstractSocket::UnconnectedState; }, timeoutMs);
    }

    void send(const Message &message) { socket.write(packager.pack(message.encode())); }
    void send(int action, const QJsonObject &fields, const QByteArray &data = QByteArray())
    {
        send(Message(action, fields, data));
    }

    // The next message not taken yet; one without members when none came in time.
    Message next(int timeoutMs = 5000)
    {
        EkTest::waitUntil([this] { return !received.isEmpty(); }, timeoutMs);
        return received.isEmpty() ? Message() : received.takeFirst();
    }
    // Sends the message and returns the next one received.
    Message ask(int action, const QJsonObject &fields, const QByteArray &data = QByteArray())
    {
        send(action, fields, data);
        return next();
    }

    // The log-in of one transfer session ("filetrantype" 2 through the server); the answer.
    Message login(quint32 ekid, quint32 orgId, const QString &password, const QString &sessionId, int transType = 2,
        int loadType = 1, const QJsonObject &extra = QJsonObject())
    {
        QJsonObject fields = extra;
        fields.insert(QStringLiteral("ekid"), QString::number(ekid));
        fields.insert(QStringLiteral("orgid"), QString::number(orgId));
        fields.insert(QStringLiteral("password"), password);
        fields.insert(QStringLiteral("platform"), 54);
        fields.insert(QStringLiteral("sessionid"), sessionId);
        fields.insert(QStringLiteral("filetrantype"), transType);
        fields.insert(QStringLiteral("loadType"), loadType);
        return ask(0, fields);
    }

    QTcpSocket socket;
    EKSDK_NAMESPACE::EkPackager packager;
    QList<Message> received;
    int malformed = 0;

private:
    void readAvailable()
    {
        packager.appendData(socket.readAll());
        while (packager.recvLength() > 0) {
            const int before = packager.recvLength();
            const QByteArray payload = packager.unpack();
            if (payload.isEmpty()) {
                if (packager.recvLength() >= before)
                    break; // a partial frame waits for more bytes
                continue;
            }
            Message::DecodeError error = Message::NoError;
            const Message message = Message::decode(payload, &error);
            if (error == Message::NoError)
                received.append(message);
            else
                ++malformed;
        }
    }
};
