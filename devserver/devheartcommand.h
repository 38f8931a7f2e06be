#pragma once

#include "devcommand.h"

#include <QString>

// Command 44, the heartbeat, over TCP and UDP: answered with the bare command byte for a client
// that is logged in, unless heartbeats are muted. The UDP heartbeat also tells where the client's
// datagrams come from; that endpoint is where UDP traffic for its account goes.
class DevHeartCommand : public DevCommand
{
public:
    quint8 command() const override;
    void handle(const DevRequest &request) override;

private:
    static bool handleTcp(const DevRequest &request);
    static bool handleUdp(const DevRequest &request, const QString &device);
};
