#pragma once

#include "devcommand.h"

// Command 16, a client's receipt for a message it received: passed on over UDP to the message's
// sender, with the receipt's own sender taken from the acting account.
class DevCcReplyCommand : public DevCommand
{
public:
    quint8 command() const override;
    void handle(const DevRequest &request) override;
};
