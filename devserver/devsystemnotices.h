#pragma once

#include <QJsonObject>
#include <QtGlobal>

class DevControl;
class DevServer;
class DevSession;

// What the service pushes to an organisation's live sessions: work notices (sub-command 58) and
// the notice that the account signed in on another device (61).
class DevSystemNotices
{
public:
    static const quint8 kSystemNotice = 58;
    static const quint8 kOtherDevice = 61;

    // The notice to every connection of the account logged in to the organisation; how many.
    static int pushNotice(DevServer &server, quint32 ekid, quint32 orgId, const QJsonObject &json);
    // The notice to every connection logged in to the organisation; how many.
    static int pushToOrganisation(DevServer &server, quint32 orgId, const QJsonObject &json);
    // After the session's organisation log-in: the account's other connections to the same
    // organisation from another device of the same platform hear of it (61); how many.
    static int announceOtherDevice(DevServer &server, const DevSession &session);

    // The control command "push-notice <orgid> <JSON object>".
    static void registerControl(DevControl &control, DevServer &server);
};
