#pragma once

#include "devcommand.h"

#include <QString>

class DevState;

// Command 100, another account's card: type 0 the short form "name:post:sex:company:address:phone"
// (post before sex, unlike the saved card's text) of the card the owner saved, else of its
// directory record; type 1 the picture the owner saved. Result 1 when there is no such account or
// nothing of that type.
class DevOtherCardCommand : public DevCommand
{
public:
    enum Result : quint8 { Ok = 0, NoCard = 1 };

    quint8 command() const override;
    void handle(const DevRequest &request) override;

    // The owner's card in short form; empty when there is no such account.
    static QString cardText(const DevState &state, quint32 owner);
};
