#pragma once

#include "devcommand.h"

#include <QString>

class DevState;

// Command 100, another account's card: type 0 the text "name:sex:post:company:address:phone" (the
// card the owner saved, else its directory record), type 1 the picture the owner saved. Result 1
// when there is no such account or nothing of that type.
class DevOtherCardCommand : public DevCommand
{
public:
    enum Result : quint8 { Ok = 0, NoCard = 1 };

    quint8 command() const override;
    void handle(const DevRequest &request) override;

    // The six fields of the owner's card; empty when there is no such account.
    static QString cardText(const DevState &state, quint32 owner);
};
