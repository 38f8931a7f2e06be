#pragma once

#include <QByteArray>
#include <QtGlobal>

class DevEnterpriseCommand;
class DevRequest;

// The requests about an organisation account as a whole: registration or change of an
// organisation (1), log-in by organisation number and password (3), the organisations of a phone,
// user or account number (8), password changes (9) and the organisation types (19). A password is set without the
// old one only by an administrator of the organisation, and only an administrator sets another
// member's password.
class DevOrgAccountCommands
{
public:
    enum SubCommand : quint8 { Register = 1, Login = 3, Organisations = 8, ChangePassword = 9, Types = 19 };
    // Registration results; 2 as the program reads it.
    enum RegisterResult : quint8 { Registered = 0, RegisterRefused = 1, NameInUse = 2 };
    // Log-in results, as those of the organisation log-in.
    enum LoginResult : quint8 {
        LoggedIn = 0,
        LeftOrganisation = 1,
        UnknownAccount = 2,
        WrongPassword = 3,
        UnknownOrganisation = 4
    };
    // Password change results; only 0 means changed to the program.
    enum PasswordResult : quint8 { Changed = 0, PasswordRefused = 1, UnknownEmployee = 2, WrongOldPassword = 3 };

    static void addTo(DevEnterpriseCommand &command);

private:
    static void registerOrganisation(const DevRequest &request, const QByteArray &body);
    static void tellMembersOfTheChange(const DevRequest &request, quint32 orgId);
    static void login(const DevRequest &request, const QByteArray &body);
    static void organisations(const DevRequest &request, const QByteArray &body);
    static void changePassword(const DevRequest &request, const QByteArray &body);
    static void types(const DevRequest &request, const QByteArray &body);
};
