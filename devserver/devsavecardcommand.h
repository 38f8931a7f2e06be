#pragma once

#include "devcommand.h"

// Command 82, the acting account saves its own card: texts (kind 0, ":"-joined), picture (1) or
// built-in picture name (2); every save raises the card's version. Another kind is refused
// (result 1).
class DevSaveCardCommand : public DevCommand
{
public:
    enum Result : quint8 { Ok = 0, UnknownKind = 1 };

    quint8 command() const override;
    void handle(const DevRequest &request) override;
};
