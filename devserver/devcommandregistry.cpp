/*
 * Maps a packet's first byte to a handler and can withhold requests for later. dispatch looks for
 * a handler, then for silence, then for a hold, and runs the handler only when neither applies.
 * Kept requests wait in m_held under command and sub-command until one of the letGo methods runs
 * them, straight through m_handlers and without a second look at silence or holds.
 */
#include "devcommandregistry.h"

#include "devlog.h"
#include "devrequest.h"
#include "devstate.h"

void DevCommandRegistry::add(std::unique_ptr<DevCommand> command)
{
    const quint8 byte = command->command();
    // The lambda borrows the raw pointer; m_commands owns the object, so the two maps have to
    // change together for a byte.
    DevCommand *handler = command.get();
    m_commands[byte] = std::move(command);
    m_handlers[byte] = [handler](const DevRequest &request) { handler->handle(request); };
}

void DevCommandRegistry::add(quint8 command, Handler handler)
{
    m_commands.erase(command);
    m_handlers[command] = std::move(handler);
}

bool DevCommandRegistry::contains(quint8 command) const
{
    return m_handlers.count(command) > 0;
}

bool DevCommandRegistry::dispatch(const DevRequest &request)
{
    const auto found = m_handlers.find(request.command());
    if (found == m_handlers.end())
        return false;
    if (request.state().commandSilent(request.command())) {
        DevLog::write(QStringLiteral("command %1 unanswered (silence)").arg(request.command()));
        return true;
    }
    const auto held = heldFor(request);
    if (held != m_held.end()) {
        DevLog::write(held->first.second == AllSubCommands
                ? QStringLiteral("command %1 held").arg(request.command())
                : QStringLiteral("command %1/%2 held").arg(request.command()).arg(held->first.second));
        held->second.push_back(request);
        return true;
    }
    found->second(request);
    return true;
}

std::map<DevCommandRegistry::HeldKey, std::deque<DevRequest>>::iterator DevCommandRegistry::heldFor(
    const DevRequest &request)
{
    const auto whole = m_held.find({ request.command(), AllSubCommands });
    const auto command = m_commands.find(request.command());
    const int at = command == m_commands.end() ? 5 : command->second->subCommandAt();
    // A hold on the whole command wins. A payload of 5 bytes with position 5 has no sub-command
    // byte, so only a whole-command hold can take it.
    if (whole != m_held.end() || request.payload().size() <= at)
        return whole;
    // Through quint8, since a plain char may be signed and a byte of 200 would turn into -56 and
    // miss its key.
    return m_held.find({ request.command(), quint8(request.payload().at(at)) });
}

int DevCommandRegistry::letGoAll(const QList<DevSession *> &live)
{
    int handled = 0;
    while (!m_held.empty()) {
        // A copy, because letGo erases the entry it came from; that erasing also ends the loop.
        const HeldKey key = m_held.begin()->first;
        handled += letGo(key.first, key.second, live);
    }
    return handled;
}

int DevCommandRegistry::letGo(quint8 command, int subCommand, const QList<DevSession *> &live)
{
    const auto held = m_held.find({ command, subCommand });
    if (held == m_held.end())
        return 0;
    // Taken out before any handler runs, so the hold is already gone while the kept requests are
    // handled.
    const std::deque<DevRequest> kept = std::move(held->second);
    m_held.erase(held);
    int handled = 0;
    for (const DevRequest &request : kept) {
        if (!stillAsked(request, live))
            continue;
        m_handlers.at(command)(request);
        ++handled;
    }
    return handled;
}

int DevCommandRegistry::letGoOldest(quint8 command, int subCommand, const QList<DevSession *> &live)
{
    const auto held = m_held.find({ command, subCommand });
    if (held == m_held.end())
        return 0;
    std::deque<DevRequest> &kept = held->second;
    while (!kept.empty()) {
        const DevRequest request = kept.front();
        // Only the request is removed; the hold stays even when the queue runs empty, so new
        // requests are still kept.
        kept.pop_front();
        if (stillAsked(request, live)) {
            m_handlers.at(command)(request);
            return 1;
        }
    }
    return 0;
}

// A datagram has no connection to lose; a request whose connection closed meanwhile is dropped.
bool DevCommandRegistry::stillAsked(const DevRequest &request, const QList<DevSession *> &live)
{
    return !request.session() || live.contains(request.session());
}
