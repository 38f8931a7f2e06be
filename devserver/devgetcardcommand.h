#pragma once

#include "devcommand.h"

// Command 81, the card an account saved, of one kind, with its version; result 1 when the
// account saved none of that kind. Any logged-in account may ask for any card.
class DevGetCardCommand : public DevCommand
{
public:
    enum Result : quint8 { Ok = 0, NoCard = 1 };

    quint8 command() const override;
    void handle(const DevRequest &request) override;
};
