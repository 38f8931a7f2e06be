#pragma once

#include "devcommand.h"

// Command 13, over UDP: the phone number of an account, for a client logged in from that
// endpoint; result 1 when there is no such account.
class DevPhoneCommand : public DevCommand
{
public:
    enum Result : quint8 { Ok = 0, UnknownAccount = 1 };

    quint8 command() const override;
    void handle(const DevRequest &request) override;
};
