#pragma once

#include "devcommand.h"

#include <QList>
#include <QPair>
#include <QUuid>

// Command 85, one message to a list of accounts: each recipient of the sender's organisation
// gets a packet of its own (kept for those not logged in), carrying the sender's identifier. A
// message without an identifier is refused; one whose identifier the sender used before is not
// delivered again. Nothing goes back to the sender.
class DevGroupMessageCommand : public DevCommand
{
public:
    quint8 command() const override;
    void handle(const DevRequest &request) override;

private:
    QList<QPair<quint32, QUuid>> m_delivered; // sender and identifier
};
