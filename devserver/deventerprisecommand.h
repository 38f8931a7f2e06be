#pragma once

#include "devcommand.h"
#include "devorgcommand.h"
#include "ekwirewriter.h"

#include <QByteArray>

#include <functional>
#include <map>
#include <memory>

// Command 87, the organisation command: reads the request header [87][ekid][sub][body length]
// and hands the body to the handler of its sub-command. The header's account is never trusted:
// the handlers act for the connection's account.
class DevEnterpriseCommand : public DevCommand
{
public:
    enum SubCommand : quint8 {
        OrgLogin = 12,
        Reply = 17,
        CcReply = 18,
        Message = 20,
        RoamMessage = 29,
        CircleRoamMessage = 30,
    };
    using Handler = std::function<void(const DevRequest &request, const QByteArray &body)>;

    DevEnterpriseCommand();

    quint8 command() const override;
    void handle(const DevRequest &request) override;

    // A handler class; replaces an earlier handler of the same sub-command.
    void add(std::unique_ptr<DevOrgCommand> command);
    // A handler in one line.
    void add(quint8 subCommand, Handler handler);
    bool contains(quint8 subCommand) const;

    // [87][ekid][sub]: how every answer and push of the command starts.
    static EKSDK_NAMESPACE::EkWireWriter answer(quint32 ekid, quint8 subCommand);
    // An answer laid out like a request, [87][ekid][sub][length of the rest][rest]: the relayed
    // messages and receipts.
    static QByteArray relayed(quint32 ekid, quint8 subCommand, const QByteArray &rest);

private:
    void registerSubCommands();

    std::map<quint8, Handler> m_handlers;
    std::map<quint8, std::unique_ptr<DevOrgCommand>> m_commands;
};
