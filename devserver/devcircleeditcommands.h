#pragma once

#include <QtGlobal>

class DevCommandRegistry;
class DevRequest;

// Circles of an organisation changed by its members: 91 creates one (the creator becomes its
// administrator), 92 adds, changes or removes members (administrator only; every member hears of
// each change as 96 type 2), 96 leaves one (the others hear 96 type 1; the administrator
// dissolves instead), 99 renames one (administrator only), 112 dissolves one (administrator only;
// the others hear 112 type 1). Each acts for the connection's account. Results: 0 done, 1 no such
// circle in the account's organisation, 2 not allowed to the account, 3 a member or change the
// stand-in does not know.
class DevCircleEditCommands
{
public:
    enum Result : quint8 { Ok = 0, NoCircle = 1, NotAllowed = 2, Unknown = 3 };

    static void addTo(DevCommandRegistry &commands);

private:
    static void saveCircle(const DevRequest &request);
    static void manageMembers(const DevRequest &request);
    static void quitCircle(const DevRequest &request);
    static void manageCircle(const DevRequest &request);
    static void cancelCircle(const DevRequest &request);
};
