#pragma once

#include "devcommand.h"

// Command 83, a card message between two accounts (a card sent in chat, an exchange request,
// the answer to it, a card on its own): checked and passed on to the receiver's logged-in
// connections with the acting account as its sender, or kept until the receiver logs in.
class DevCardMsgCommand : public DevCommand
{
public:
    quint8 command() const override;
    void handle(const DevRequest &request) override;
};
