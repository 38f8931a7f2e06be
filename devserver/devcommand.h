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
};
