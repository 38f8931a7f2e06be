#pragma once

#include "devcommand.h"

#include <QtGlobal>

// Command 98, requests to join a circle. A request (sub-command 0) from an account of the
// circle's organisation that is no member yet goes on to the circle's administrators (1, kept
// for one not logged in) and is answered (0: result 0 passed on, 1 no such circle, 2 already a
// member). The administrator's answer (2) to a waiting request adds the asker when it agrees,
// tells every member (96 type 2) and the asker (2, kept), and is answered (3: result 0 done, 1 no
// such request, 2 not the administrator). Recommendations are not served.
class DevCircleApplyCommand : public DevCommand
{
public:
    enum SubCommand : quint8 { Apply = 0, Request = 1, Answer = 2, AnswerResult = 3 };
    enum Result : quint8 { Ok = 0, Missing = 1, NotAllowed = 2 };
    enum Reply : quint8 { Agree = 0, Refuse = 1 };

    quint8 command() const override;
    void handle(const DevRequest &request) override;

private:
    void apply(const DevRequest &request, quint32 asker, qint32 circleId);
    void answer(const DevRequest &request, quint32 administrator, qint32 circleId);
};
