#pragma once

#include "devorgcommand.h"

// Sub-command 18 of command 87, a client's receipt for a message it received (0 arrived,
// 2 read): passed on to the message's sender with the acting account as the receipt's sender,
// or kept until the sender logs in; the stored message's status follows it for the history.
class DevOrgCcReplyCommand : public DevOrgCommand
{
public:
    quint8 subCommand() const override;
    void handle(const DevRequest &request, const QByteArray &body) override;
};
