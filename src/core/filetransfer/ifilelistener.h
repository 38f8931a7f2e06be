#pragma once

#include "eksdk_global.h"

EKSDK_BEGIN_NAMESPACE

struct FileEvent;

// The sending side of a protocol driver: each operation sends the event's JSON object (which
// carries its "action"); the operation decides the connection and whether the data part goes too.
class IFileListener
{
public:
    virtual ~IFileListener() = default;
    virtual void SendLogin(FileEvent &event) = 0;
    virtual void SendLogout(FileEvent &event) = 0;
    virtual void SendAsk(FileEvent &event) = 0;
    virtual void SendUpLoad(FileEvent &event) = 0;
    virtual void SendDownLoad(FileEvent &event) = 0;
    virtual void SendUpData(FileEvent &event) = 0;
    virtual void SendDownData(FileEvent &event) = 0;
    virtual void SendCancel(FileEvent &event) = 0;
    virtual void SendConnect(FileEvent &event) = 0;
};

EKSDK_END_NAMESPACE
