/*
 * Registers the control-channel commands that push packets to one account, and offers two pushes
 * that need no command. All but raw-bytes go through push(), which reads the account and the
 * optional udp word, lets the command's lambda build the packet, sends it and answers with the
 * count reached. The raw-bytes command finds the sub-server sessions itself, because its bytes
 * must not be framed. The lambdas hold the server by reference, so it must outlive the commands
 * registered in the control.
 */
#include "devservicepushes.h"

#include "devcontrol.h"
#include "devlog.h"
#include "devserver.h"
#include "devsession.h"
#include "ekwirewriter.h"

#include <QJsonDocument>

using EKSDK_NAMESPACE::EkWireWriter;

namespace {

const quint8 kOnlineStat = 22;
const quint8 kReLogin = 45;
const quint8 kServerInfo = 126;

QByteArray reLogin(quint32 ekid)
{
    return EkWireWriter().u8(kReLogin).u32(ekid).packet();
}

} // namespace

void DevServicePushes::addTo(DevControl &control, DevServer &server)
{
    // The port is asked for when the command runs, not when it is registered, so the default JSON
    // names the port in use at that moment.
    control.add(QStringLiteral("server-info"), [&server](const QString &arguments) {
        return push(server, arguments, [&server](quint32 ekid, const QString &rest) {
            return serverInfo(ekid, rest.isEmpty() ? fileServerJson(server.fileServer().port()) : rest.toUtf8());
        });
    });
    control.add(QStringLiteral("relogin"), [&server](const QString &arguments) {
        return push(server, arguments, [](quint32 ekid, const QString &) { return reLogin(ekid); });
    });
    // Any packet as it is, for tests of malformed input; the packet is never logged.
    control.add(QStringLiteral("raw"), [&server](const QString &arguments) {
        if (QByteArray::fromHex(arguments.section(QLatin1Char(' '), -1).toLatin1()).isEmpty())
            return QJsonObject { { QStringLiteral("error"), QStringLiteral("expects: raw <ekid> [udp] <hex>") } };
        return push(server, arguments, [](quint32, const QString &rest) { return QByteArray::fromHex(rest.toLatin1()); });
    });
    // Bytes as they are on the account's sub-server connections, outside any frame: a frame cut
    // short, garbage between frames.
    control.add(QStringLiteral("raw-bytes"), [&server](const QString &arguments) {
        bool isNumber = false;
        const quint32 ekid = arguments.section(QLatin1Char(' '), 0, 0).toUInt(&isNumber);
        // fromHex skips characters that are not hex digits, so the bytes may be written with
        // spaces between them; text without any hex digit gives an empty array and the usage
        // error.
        const QByteArray bytes = QByteArray::fromHex(arguments.section(QLatin1Char(' '), 1).trimmed().toLatin1());
        if (!isNumber || ekid == 0 || bytes.isEmpty())
            return QJsonObject { { QStringLiteral("error"), QStringLiteral("expects: raw-bytes <ekid> <hex>") } };
        int sent = 0;
        for (DevSession *session : server.sessionsOf(ekid)) {
            // Log-in connections of the same account are passed over and not counted.
            if (session->listener() == DevSession::Sub) {
                session->sendBytes(bytes);
                ++sent;
            }
        }
        DevLog::write(QStringLiteral("raw bytes ekid=%1 size=%2 sent=%3").arg(ekid).arg(bytes.size()).arg(sent));
        return QJsonObject { { QStringLiteral("sent"), sent } };
    });
    control.add(QStringLiteral("online-stat"), [&server](const QString &arguments) {
        // A missing or unreadable state becomes 0, and the cast keeps the low eight bits: 258 is
        // sent as 2.
        return push(server, arguments, [](quint32 ekid, const QString &rest) {
            return EkWireWriter().u8(kOnlineStat).u32(ekid).u8(quint8(rest.toUInt())).packet();
        });
    });
}

int DevServicePushes::askToLogInAgain(DevServer &server, quint32 ekid)
{
    const int sent = server.sendToAccount(ekid, reLogin(ekid));
    DevLog::write(QStringLiteral("push cmd=%1 ekid=%2 tcp sent=%3").arg(kReLogin).arg(ekid).arg(sent));
    return sent;
}

QByteArray DevServicePushes::serverInfo(quint32 ekid, const QByteArray &json)
{
    return EkWireWriter().u8(kServerInfo).u32(ekid).text32(json).packet();
}

QByteArray DevServicePushes::fileServerJson(quint16 filePort)
{
    // The loopback address means that only a client on the same machine can reach the file server
    // named here.
    const QJsonObject info { { QStringLiteral("ftpip"), QStringLiteral("127.0.0.1") },
        { QStringLiteral("ftpport"), int(filePort) } };
    return QJsonDocument(info).toJson(QJsonDocument::Compact);
}

void DevServicePushes::announceFileServer(DevServer &server, DevSession &session, quint32 ekid)
{
    // Goes to the one session that logged in, while server-info addresses the whole account. The
    // sent=1 in the log is fixed text, since send() returns nothing.
    session.send(serverInfo(ekid, fileServerJson(server.fileServer().port())));
    DevLog::write(QStringLiteral("push cmd=%1 ekid=%2 tcp sent=1 (after log-in)").arg(kServerInfo).arg(ekid));
}

// "<ekid> [udp] [rest]"
QJsonObject DevServicePushes::push(DevServer &server, const QString &arguments,
    const std::function<QByteArray(quint32 ekid, const QString &rest)> &payload)
{
    // With "20 udp 3" the account is 20, udp is true and the payload function gets "3"; with "20
    // 3" it gets the same text, but the packet goes over TCP.
    QString rest = arguments;
    const QString ekidText = rest.section(QLatin1Char(' '), 0, 0);
    rest = rest.section(QLatin1Char(' '), 1).trimmed();
    bool isNumber = false;
    const quint32 ekid = ekidText.toUInt(&isNumber);
    // toUInt also fails on empty, negative and too large numbers. 0 is refused because a session
    // uses it for no account.
    if (!isNumber || ekid == 0)
        return { { QStringLiteral("error"), QStringLiteral("expects an account number") } };
    const bool udp = rest.section(QLatin1Char(' '), 0, 0) == QLatin1String("udp");
    if (udp)
        rest = rest.section(QLatin1Char(' '), 1).trimmed();
    const QByteArray packet = payload(ekid, rest);
    const int sent = udp ? server.sendDatagramToAccount(ekid, packet) : server.sendToAccount(ekid, packet);
    // The command is logged from the packet's first byte, so a payload function must return at
    // least one byte.
    DevLog::write(QStringLiteral("push cmd=%1 ekid=%2 %3 sent=%4")
                      .arg(quint8(packet.at(0)))
                      .arg(ekid)
                      .arg(udp ? QStringLiteral("udp") : QStringLiteral("tcp"))
                      .arg(sent));
    return { { QStringLiteral("sent"), sent } };
}
