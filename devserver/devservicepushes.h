#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <functional>

class DevControl;
class DevServer;
class DevSession;

// Pushes of the service. After every account and organisation log-in the session gets 126 naming
// the stand-in's own file server, as the service announces its file server. On demand, through
// the control channel, each answering {"sent": the number of connections (or UDP endpoints)
// reached}; "udp" after the account sends them as datagrams instead of on its connections.
//   server-info <ekid> [udp] [json]  126: the file server, by default {"ftpip":"127.0.0.1",
//                                     "ftpport": the stand-in's file-server port}
//   relogin <ekid> [udp]             45: log in again
//   online-stat <ekid> [udp] [state] 22: a colleague's state (the client keeps no handler for it)
//   raw <ekid> [udp] <hex>           the packet as it is (malformed input)
class DevServicePushes
{
public:
    static void addTo(DevControl &control, DevServer &server);

    // [126][ekid][json i32 length][json]
    static QByteArray serverInfo(quint32 ekid, const QByteArray &json);
    // The default JSON of server-info.
    static QByteArray fileServerJson(quint16 filePort);
    // After a log-in, as the service does: the file server the session's account is to use.
    static void announceFileServer(DevServer &server, DevSession &session, quint32 ekid);
    // [45][ekid]: the account's clients log in to their organisation again; the number of
    // sessions it reached.
    static int askToLogInAgain(DevServer &server, quint32 ekid);

private:
    static QJsonObject push(DevServer &server, const QString &arguments,
        const std::function<QByteArray(quint32 ekid, const QString &rest)> &payload);
};
