#pragma once

#include "devcommand.h"
#include "devrequest.h"

#include <QList>

#include <functional>
#include <map>
#include <memory>
#include <deque>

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
    // False when no handler takes the request's byte. A request of a held command is kept.
    bool dispatch(const DevRequest &request);

    // Requests of a held command (or of one sub-command of it, the byte its handler names, by
    // default the one after the account: [command][account][sub-command]) are kept unanswered;
    // letting go handles the kept ones in order, those whose connection is still there. The
    // number handled.
    static constexpr int AllSubCommands = -1;
    void hold(quint8 command, int subCommand = AllSubCommands) { m_held[{ command, subCommand }]; }
    int letGo(quint8 command, int subCommand, const QList<DevSession *> &live);
    // Handles the oldest kept request whose connection is still there, the others staying kept;
    // the number handled (0 or 1).
    int letGoOldest(quint8 command, int subCommand, const QList<DevSession *> &live);
    // Lets go of every hold; the number handled.
    int letGoAll(const QList<DevSession *> &live);

private:
    using HeldKey = std::pair<quint8, int>;
    // The key holding the request, or the end of m_held.
    std::map<HeldKey, std::deque<DevRequest>>::iterator heldFor(const DevRequest &request);
    static bool stillAsked(const DevRequest &request, const QList<DevSession *> &live);

    std::map<quint8, Handler> m_handlers;
    std::map<quint8, std::unique_ptr<DevCommand>> m_commands;
    std::map<HeldKey, std::deque<DevRequest>> m_held;
};
