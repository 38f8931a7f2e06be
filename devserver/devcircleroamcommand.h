#pragma once

#include "devorgcommand.h"

#include <QJsonObject>

struct DevCircleMessage;

// Sub-command 30 of command 87, the server-side history of circles: the messages passed on in
// "roomid" ("0": every circle of the account in its organisation), oldest first, windowed by
// "start", "count" and "startdate" as the one-to-one history is; only a member gets a circle's.
class DevCircleRoamCommand : public DevOrgCommand
{
public:
    quint8 subCommand() const override;
    void handle(const DevRequest &request, const QByteArray &body) override;

    // "roomid", "guid", "msgtype", "fromekid", "sendtime", "msgtxt", "ex".
    static QJsonObject entry(const DevCircleMessage &message);
};
