#pragma once

#include <QHash>
#include <QString>
#include <QtGlobal>

class DevCommandRegistry;
class DevRequest;
class DevState;

// Accounts made before any log-in. 52 sends a verification code to a phone: the stand-in writes
// "auth code phone=<phone> code=<code>" to its log in place of a text message. 53 checks the code
// (result 0 right, 1 wrong, 2 none asked for that phone) and, for type 1, creates an account of
// that phone and password without an organisation (result 4 when the phone has one already); type
// 2 sets a new password. 143 signs a person up for a demo organisation of their own, with an
// administrator account of their phone and a new password, and answers with what to log in with
// (result 2 for a phone that has one already, with the same credentials).
class DevSignUpCommands
{
public:
    enum Result : quint8 { Ok = 0, WrongCode = 1, NoCode = 2, PhoneTaken = 4 };
    enum Kind : quint8 { Temporary = 0, Registration = 1, NewPassword = 2 };
    static const quint32 kFirstDemoOrg = 9001;

    static void addTo(DevCommandRegistry &commands);

private:
    void sendCode(const DevRequest &request);
    void registerAccount(const DevRequest &request);
    void signUpDemo(const DevRequest &request);

    static quint32 nextEkid(const DevState &state);
    static quint32 nextOrganisation(const DevState &state);

    QHash<QString, qint32> m_codes; // by phone
};
