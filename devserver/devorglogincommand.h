#pragma once

#include "devorgcommand.h"

#include <QJsonObject>
#include <QString>

struct DevAccount;
struct DevOrganisation;

// Sub-command 12 of command 87, the organisation log-in: finds the employee the user number
// names in the organisation, checks its password, binds the connection to the account and its
// device, answers with the organisation's data and hands over what was kept for the account.
// Takes the log-in the program sends (with "firstlogin") and the one the connection sends ahead
// of a request when it reconnects (without).
class DevOrgLoginCommand : public DevOrgCommand
{
public:
    // Result byte of the answer.
    enum Result : quint8 { Ok = 0, Failed = 1, UnknownAccount = 2, WrongPassword = 3, UnknownOrganisation = 4 };

    quint8 subCommand() const override;
    void handle(const DevRequest &request, const QByteArray &body) override;

private:
    static void refuse(const DevRequest &request, quint32 ekid, Result result, const QString &logLine);
    static void accept(const DevRequest &request, const DevOrganisation &organisation, const DevAccount &account,
        const QJsonObject &client, const QString &logLine);
    static QJsonObject details(
        const DevRequest &request, const DevOrganisation &organisation, const DevAccount &account);
};
