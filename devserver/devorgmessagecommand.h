#pragma once

#include "devorgcommand.h"

class DevControl;
class DevServer;

// Sub-command 20 of command 87, a one-to-one message: stored for the history, passed on to the
// addressee's logged-in connections with the sender's account, the time the stand-in took it and
// the sending device, or kept until the addressee logs in; echoed to the sender's other
// connections; the sending connection gets the service's receipt (sub-command 17). A message
// sent again with the same uuid (a resend) is acknowledged again but not passed on twice.
class DevOrgMessageCommand : public DevOrgCommand
{
public:
    // Receipt subtypes: kept for an addressee who is off line (the client shows an offline
    // message), or handed to a live connection.
    enum Delivery : quint8 { Kept = 0, Delivered = 1 };

    quint8 subCommand() const override;
    // Control "message-silence on|off": messages are logged and left unanswered.
    // Control "redeliver <from> [uuid]": the stored message of that sender (his newest without a
    // uuid) goes to its addressee again, as the service does when a receipt was lost.
    static void registerControl(DevControl &control, DevServer &server);
    void handle(const DevRequest &request, const QByteArray &body) override;
};
