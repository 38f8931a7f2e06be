/*
 * Registers the handlers of the organisation command by sub-command number, then parses an
 * incoming request and passes its body to the matching one. One map holds the callables that
 * handle() looks up, the other owns the handler objects some of those callables point to, so both
 * add() overloads change the two together. The static helpers build the packet start that answers
 * and pushes share.
 */
#include "deventerprisecommand.h"

#include "devcalendarcommands.h"
#include "devcircleroamcommand.h"
#include "devcrmcommands.h"
#include "devdirectorycommands.h"
#include "devdirectoryeditcommands.h"
#include "devlog.h"
#include "devorgaccountcommands.h"
#include "devorgccreplycommand.h"
#include "devorglogincommand.h"
#include "devorgmessagecommand.h"
#include "devpicturecommands.h"
#include "devpresencecommands.h"
#include "devrequest.h"
#include "devroammessagecommand.h"
#include "devsignedcommand.h"
#include "devstate.h"
#include "ekwirereader.h"
#include "protocol.h"

using EKSDK_NAMESPACE::EkWireReader;
using EKSDK_NAMESPACE::EkWireWriter;
using EKSDK_NAMESPACE::Protocol;

DevEnterpriseCommand::DevEnterpriseCommand()
{
    registerSubCommands();
}

void DevEnterpriseCommand::registerSubCommands()
{
    add(std::make_unique<DevOrgLoginCommand>());
    add(std::make_unique<DevOrgMessageCommand>());
    add(std::make_unique<DevOrgCcReplyCommand>());
    add(std::make_unique<DevRoamMessageCommand>());
    add(std::make_unique<DevCircleRoamCommand>());
    // A later registration with the same number replaces an earlier one, so the order matters if
    // two groups overlap.
    DevOrgAccountCommands::addTo(*this); // 1, 3, 8, 9, 19
    DevDirectoryCommands::addTo(*this); // 6, 7, 14, 27, 40, 41
    DevDirectoryEditCommands::addTo(*this); // 4, 5
    DevPictureCommands::addTo(*this); // 22, 23, 24
    DevPresenceCommands::addTo(*this); // 26, 28
    DevCrmCommands::addTo(*this); // 42 to 54
    DevCalendarCommands::addTo(*this); // 56, 57
    add(std::make_unique<DevSignedCommand>()); // 59
}

quint8 DevEnterpriseCommand::command() const
{
    return Protocol::Enterprise;
}

void DevEnterpriseCommand::handle(const DevRequest &request)
{
    // Reading starts at 1 to skip the command byte. The account takes bytes 1 to 4, the
    // sub-command byte 5, the length bytes 6 to 9, and the body starts at byte 10.
    EkWireReader reader(request.payload(), 1);
    reader.u32(); // the account the client names
    const quint8 subCommand = reader.u8();
    const qint32 length = reader.i32();
    const QByteArray body = reader.bytes(length);
    // One check after the last read covers the header and a body shorter than its stated length.
    if (reader.failed()) {
        DevLog::write(QStringLiteral("malformed organisation request, dropped"));
        return;
    }
    DevLog::write(QStringLiteral("org sub=%1 %2").arg(subCommand).arg(request.origin()));
    const auto found = m_handlers.find(subCommand);
    if (found == m_handlers.end()) {
        DevLog::write(QStringLiteral("no handler for org sub=%1, dropped").arg(subCommand));
        return;
    }
    // Silence is tested after the lookup, so an unknown sub-command is logged as having no handler
    // even when it is silenced.
    if (request.state().orgSubCommandSilent(subCommand)) {
        DevLog::write(QStringLiteral("org sub=%1 unanswered (silence)").arg(subCommand));
        return;
    }
    found->second(request, body);
}

void DevEnterpriseCommand::add(std::unique_ptr<DevOrgCommand> command)
{
    // The number and the plain pointer are taken before the move empties the unique_ptr.
    const quint8 subCommand = command->subCommand();
    DevOrgCommand *handler = command.get();
    m_commands[subCommand] = std::move(command);
    m_handlers[subCommand]
        = [handler](const DevRequest &request, const QByteArray &body) { handler->handle(request, body); };
}

void DevEnterpriseCommand::add(quint8 subCommand, Handler handler)
{
    // This destroys a handler object registered earlier under the number. The callable that
    // pointed to it is overwritten on the next line.
    m_commands.erase(subCommand);
    m_handlers[subCommand] = std::move(handler);
}

bool DevEnterpriseCommand::contains(quint8 subCommand) const
{
    return m_handlers.count(subCommand) > 0;
}

EkWireWriter DevEnterpriseCommand::answer(quint32 ekid, quint8 subCommand)
{
    EkWireWriter writer(QStringLiteral("DevEnterpriseCommand"), QStringLiteral("answer"));
    writer.u8(Protocol::Enterprise).u32(ekid).u8(subCommand);
    return writer;
}

QByteArray DevEnterpriseCommand::relayed(quint32 ekid, quint8 subCommand, const QByteArray &rest)
{
    return answer(ekid, subCommand).text32(rest).packet();
}
