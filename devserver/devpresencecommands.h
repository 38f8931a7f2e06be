#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QtGlobal>

class DevEnterpriseCommand;
class DevRequest;
class DevServer;
class DevSession;

// Presence from the live sessions: on which devices a colleague is logged in now (26, with each
// device's platform code) and the on-line state of colleagues with the platforms of their
// clients (28). Only colleagues of the caller's own organisation are reported.
class DevPresenceCommands
{
public:
    enum SubCommand : quint8 { DeviceList = 26, Presence = 28 };
    enum Status { Online = 0, Offline = 1 };
    // The platform text the desktop client logs in with, and the codes the device list gives:
    // 1 the desktop client, 2 any other client.
    static const char *const kDesktopPlatform;
    enum PlatformCode { Desktop = 1, OtherClient = 2 };
    // A presence answer's JSON stays below this; a longer list goes out in several answers.
    static constexpr int kMaxJson = 60000;

    static void addTo(DevEnterpriseCommand &command);

    // {"ekid","status","statussub":[{"platform","uuid"}]} of the account in the organisation.
    static QJsonObject presenceOf(const DevServer &server, quint32 orgId, quint32 ekid);

    // The unasked change notice (type 1) of the session's account to the organisation's other
    // accounts, when the session is the account's only connection to it: call it after the
    // session logged in (on line) and before it leaves (off line). Returns how many were told.
    static int announceAccount(const DevServer &server, const DevSession &session, Status status);

private:
    static void deviceList(const DevRequest &request, const QByteArray &body);
    static void presence(const DevRequest &request, const QByteArray &body);
};
