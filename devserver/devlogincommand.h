#pragma once

#include "devcommand.h"

#include <QString>

struct DevAccount;
class DevState;

// Command 39, the desktop log-in on the sub-server: checks the account and its password, binds
// the connection to the account and hands it what was kept for it while it was away.
class DevLoginCommand : public DevCommand
{
public:
    // Result bytes of the reply.
    enum Result : quint8 { Ok = 0, UnknownAccount = 2, WrongPassword = 3 };

    quint8 command() const override;
    void handle(const DevRequest &request) override;

    // The account the request names (by type: number, "86" + phone, or text); null when none.
    static const DevAccount *findAccount(const DevState &state, quint8 loginType, const QByteArray &accountField);

private:
    static void refuse(const DevRequest &request, quint32 ekid, Result result);
    static void accept(const DevRequest &request, const DevAccount &account);
};
