#pragma once

#include "devcommand.h"

#include <QByteArray>

// Command 14, a chat message to one account: passed on to the addressee's logged-in connections
// with the sender's account and the time of arrival, or kept until the addressee logs in; the
// sender gets the service's receipt (command 15).
class DevMessageCommand : public DevCommand
{
public:
    // Receipt subtypes: handed to a live connection, or kept for later.
    enum Delivery : quint8 { Delivered = 0, Kept = 1 };

    quint8 command() const override;
    void handle(const DevRequest &request) override;
};
