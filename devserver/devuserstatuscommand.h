#pragma once

#include "devcommand.h"

// Command 12, which of a list of users (phone numbers or account numbers, ":"-joined) have an
// account and whether it is logged in now: registered users in two groups, on line (status 0)
// and off line (status 1), each a ":"-joined list of pairs phone, account number. Texts that name
// no account are left out.
class DevUserStatusCommand : public DevCommand
{
public:
    enum Status : quint8 { Online = 0, Offline = 1 };

    quint8 command() const override;
    void handle(const DevRequest &request) override;
};
