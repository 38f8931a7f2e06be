#include "devcommandregistry.h"

#include "devlog.h"
#include "devrequest.h"
#include "devstate.h"

void DevCommandRegistry::add(std::unique_ptr<DevCommand> command)
{
    const quint8 byte = command->command();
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
    const auto held = m_held.find(request.command());
    if (held != m_held.end()) {
        DevLog::write(QStringLiteral("command %1 held").arg(request.command()));
        held->second.push_back(request);
        return true;
    }
    found->second(request);
    return true;
}

int DevCommandRegistry::letGo(quint8 command, const QList<DevSession *> &live)
{
    const auto held = m_held.find(command);
    if (held == m_held.end())
        return 0;
    const std::vector<DevRequest> kept = std::move(held->second);
    m_held.erase(held);
    int handled = 0;
    for (const DevRequest &request : kept) {
        // A datagram has no connection to lose; a request whose connection closed meanwhile is dropped.
        if (request.session() && !live.contains(request.session()))
            continue;
        m_handlers.at(command)(request);
        ++handled;
    }
    return handled;
}
