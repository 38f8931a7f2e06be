#pragma once

#include <QtGlobal>

class DevRequest;

// The stand-in's handler of one service command byte.
class DevCommand
{
public:
    virtual ~DevCommand() = default;
    virtual quint8 command() const = 0;
    virtual void handle(const DevRequest &request) = 0;
    // Where a request's sub-command byte stands: after the command and the account by default,
    // [command][account][sub-command].
    virtual int subCommandAt() const { return 5; }
};
