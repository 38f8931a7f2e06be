#pragma once

#include "devcommand.h"

#include <functional>
#include <map>
#include <memory>

// Hands each received packet to the handler of its first byte.
class DevCommandRegistry
{
public:
    using Handler = std::function<void(const DevRequest &request)>;

    // A handler class; replaces an earlier handler of the same byte.
    void add(std::unique_ptr<DevCommand> command);
    // A handler in one line.
    void add(quint8 command, Handler handler);

    bool contains(quint8 command) const;
    // False when no handler takes the request's byte.
    bool dispatch(const DevRequest &request) const;

private:
    std::map<quint8, Handler> m_handlers;
    std::map<quint8, std::unique_ptr<DevCommand>> m_commands;
};
