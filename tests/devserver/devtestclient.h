#pragma once

#include "devlog.h"
#include "devseed.h"
#include "devserver.h"
#include "ekpackager.h"
#include "ektest.h"
#include "ekwirereader.h"
#include "ekwirewriter.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QNetworkDatagram>
#include <QStringList>
#include <QTcpSocket>
#include <QUdpSocket>
#include <QUuid>

#include <memory>

// How long a test client waits for an answer; it returns as soon as one comes, and a loaded
// two-core machine running tests in parallel can take seconds.
const int kAnswerWaitMs = 20000;

// A client TCP connection to an in-process stand-in; collects the payloads it receives.
class DevTestClient
{
public:
    explicit DevTestClient(quint16 port)
    {
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] {
            packager.appendData(socket.readAll());
            for (const QByteArray &payload : DevServer::takePayloads(packager))
                (isPresenceNotice(payload) ? presenceNotices : received).append(payload);
        });
        socket.connectToHost(QHostAddress::LocalHost, port);
    }
    bool connected()
    {
        return EkTest::waitUntil([this] { return socket.state() == QAbstractSocket::ConnectedState; }, kAnswerWaitMs);
    }
    void send(const QByteArray &payload) { socket.write(packager.pack(payload)); }
    // The next payload not yet taken; null when none came in time.
    QByteArray next(int timeoutMs = kAnswerWaitMs)
    {
        EkTest::waitUntil([&] { return !received.isEmpty(); }, timeoutMs);
        return received.isEmpty() ? QByteArray() : received.takeFirst();
    }
    // The next payload of that command, the others left in place; null when none came in time.
    QByteArray take(quint8 command, int timeoutMs = kAnswerWaitMs)
    {
        QByteArray found;
        EkTest::waitUntil(
            [&] {
                for (int i = 0; i < received.size(); ++i) {
                    if (quint8(received.at(i).at(0)) == command) {
                        found = received.takeAt(i);
                        return true;
                    }
                }
                return false;
            },
            timeoutMs);
        return found;
    }

    // Colleagues' log-ins and log-outs, unasked (87/28 of type 1): kept apart from the rest, so
    // that a test reads what answers its requests.
    static bool isPresenceNotice(const QByteArray &payload)
    {
        return payload.size() > 5 && quint8(payload.at(0)) == 87 && quint8(payload.at(5)) == 28
            && payload.contains("\"type\":1");
    }

    QTcpSocket socket;
    EKSDK_NAMESPACE::EkPackager packager;
    QList<QByteArray> received;
    QList<QByteArray> presenceNotices;
};

// A client's UDP socket; collects the payloads of the datagrams it receives.
class DevTestDatagrams
{
public:
    explicit DevTestDatagrams(quint16 serverPort)
        : port(serverPort)
    {
        socket.bind(QHostAddress(QHostAddress::LocalHost), 0);
        QObject::connect(&socket, &QUdpSocket::readyRead, [this] {
            while (socket.hasPendingDatagrams()) {
                EKSDK_NAMESPACE::EkPackager packager;
                packager.appendData(socket.receiveDatagram().data());
                received += DevServer::takePayloads(packager);
            }
        });
    }
    void send(const QByteArray &payload)
    {
        socket.writeDatagram(EKSDK_NAMESPACE::EkPackager().pack(payload), QHostAddress::LocalHost, port);
    }
    QByteArray next(int timeoutMs = kAnswerWaitMs)
    {
        EkTest::waitUntil([&] { return !received.isEmpty(); }, timeoutMs);
        return received.isEmpty() ? QByteArray() : received.takeFirst();
    }

    QUdpSocket socket;
    quint16 port;
    QList<QByteArray> received;
};

// Settings of an in-process stand-in on free loopback ports, its data in the test's HOME.
inline DevServerSettings devTestSettings(const QString &seedPassword)
{
    DevServerSettings settings;
    settings.useFreePorts();
    settings.seedPassword = seedPassword;
    settings.dataFolder = EkTest::TestEnvironment::home() + QStringLiteral("/devserver");
    return settings;
}

// Starts the stand-in with its log lines collected in log; null (and the reason) when it cannot listen.
inline std::unique_ptr<DevServer> startDevTestServer(const DevServerSettings &settings, QStringList &log, QString *error)
{
    log.clear();
    DevLog::setSink([&log](const QString &line) { log.append(line); });
    auto server = std::make_unique<DevServer>(settings);
    if (!server->listen(error))
        server.reset();
    return server;
}

inline void stopDevTestServer(std::unique_ptr<DevServer> &server)
{
    server.reset();
    DevLog::setSink({});
}

// The organisation login (87, sub-command 12) of a seeded account of the seeded organisation, by
// its user number, from that device (a new one when none is named).
inline QByteArray devTestOrgLogin(quint32 ekid, const QString &password, const QString &device = QString())
{
    const QJsonObject json { { QStringLiteral("uuid"), device.isEmpty() ? QUuid::createUuid().toString() : device },
        { QStringLiteral("platform"), 54 }, { QStringLiteral("firstlogin"), 0 } };
    const QByteArray body = EKSDK_NAMESPACE::EkWireWriter()
                                .i32(qint32(DevSeed::kOrgId))
                                .u8(5)
                                .text8(DevSeed::userNoOf(ekid).toUtf8())
                                .text8(password.toUtf8())
                                .text32(QJsonDocument(json).toJson())
                                .packet();
    return EKSDK_NAMESPACE::EkWireWriter().u8(87).u32(0).u8(12).text32(body).packet();
}

// A connection to the stand-in on which that seeded account logged in to its organisation; null
// when it could not connect or the login was not accepted.
inline std::unique_ptr<DevTestClient> devTestLoggedIn(
    const DevServer &server, quint32 ekid, const QString &password, const QString &device = QString())
{
    auto client = std::make_unique<DevTestClient>(server.subPort());
    if (!client->connected())
        return nullptr;
    client->send(devTestOrgLogin(ekid, password, device));
    EKSDK_NAMESPACE::EkWireReader reader(client->take(87));
    const bool ok = reader.u8() == 87 && reader.u32() == ekid && reader.u8() == 12 && reader.u8() == 0;
    // The file server's announcement that follows every log-in; the tests read what comes after.
    return ok && !client->take(126).isNull() ? std::move(client) : nullptr;
}
