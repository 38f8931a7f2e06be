#pragma once

#include "devorgcommand.h"

// Sub-command 59 of command 87: the account's own signature line, kept on its directory record.
// Answer [87][ekid][59][orgid][result]: 0 kept, 1 refused (another organisation, a text that is
// not UTF-8 or a body that does not hold what its lengths say), 3 longer than 60 characters.
class DevSignedCommand : public DevOrgCommand
{
public:
    static const quint8 kSubCommand = 59;

    quint8 subCommand() const override { return kSubCommand; }
    void handle(const DevRequest &request, const QByteArray &body) override;
};
