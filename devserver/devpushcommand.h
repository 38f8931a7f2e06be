#pragma once

#include "devcommand.h"

// Command 19, a push to wake another account (call signalling): passed on over UDP to the
// addressee, and answered to the sender with whether the addressee could be reached.
class DevPushCommand : public DevCommand
{
public:
    // The push-type byte: what the addressee gets, and the two answers to the sender.
    enum PushType : quint8 { Reached = 0, Pushed = 1, Offline = 2 };

    quint8 command() const override;
    void handle(const DevRequest &request) override;
};
