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

bool DevCommandRegistry::dispatch(const DevRequest &request) const
{
    const auto found = m_handlers.find(request.command());
    if (found == m_handlers.end())
        return false;
    if (request.state().commandSilent(request.command())) {
        DevLog::write(QStringLiteral("command %1 unanswered (silence)").arg(request.command()));
        return true;
    }
    found->second(request);
    return true;
}
