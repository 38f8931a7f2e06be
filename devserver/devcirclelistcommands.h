#pragma once

#include <QtGlobal>

class DevCommandRegistry;
class DevRequest;

// Circles read by the members of an organisation: 93 lists the account's own circles (type 0) or
// every circle of its organisation (type 1), 94 the members of one circle of its organisation,
// 95 searches its organisation's circles (type 0) or accounts (type 1) by the text of condition 0:
// a part of the name (or phone, for accounts), or the whole number. Result 1 for another
// organisation, an unknown circle or an unknown type, with an empty list.
class DevCircleListCommands
{
public:
    static void addTo(DevCommandRegistry &commands);

private:
    static void listCircles(const DevRequest &request);
    static void listMembers(const DevRequest &request);
    static void search(const DevRequest &request);
};
