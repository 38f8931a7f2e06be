#pragma once

#include "devcommand.h"

// Command 97, circle messages. A member's message (sub-command 0) is passed on to every other
// connection of the circle's members with the sender and the time the stand-in took it, kept for
// members not logged in, and answered with the verdict (sub-command 2: result 0 passed on, 1 not
// a member of such a circle). A message sent again with the same guid is answered again but not
// passed on twice. A member's receipt (sub-command 4) is noted for the message it names.
class DevCircleMessageCommand : public DevCommand
{
public:
    enum SubCommand : quint8 { Message = 0, Verdict = 2, Receipt = 4 };
    enum Result : quint8 { Ok = 0, NotMember = 1 };

    quint8 command() const override;
    void handle(const DevRequest &request) override;

private:
    void message(const DevRequest &request, quint32 sender, qint32 circleId, qint32 msgid);
    void receipt(const DevRequest &request, quint32 member, qint32 circleId);
};
