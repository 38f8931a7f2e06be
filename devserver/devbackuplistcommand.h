#pragma once

#include "devcommand.h"

// Command 62, the acting account's stored phone books: their ids and dates, oldest first.
class DevBackupListCommand : public DevCommand
{
public:
    quint8 command() const override;
    void handle(const DevRequest &request) override;
};
