#pragma once

#include <QString>

class DevState;

// What the stand-in starts with, so that a client can log in at once: organisation 1001 with a
// few departments and employees of known ekids, phone numbers and user numbers, all with the one
// seed password, one employee who has left, one newcomer still on the organisation's default
// password, and a phone book stored by the first account that is too large for one packet.
class DevSeed
{
public:
    static const quint32 kOrgId = 1001;
    static const quint32 kFirstEkid = 10001;
    static constexpr int kAccountCount = 4;
    // An employee who has left the organisation: known, but its log-in is refused.
    static const quint32 kDepartedEkid = 10005;
    // A newcomer whose password is still the organisation's default one.
    static const quint32 kNewcomerEkid = 10006;
    // The employees every directory holds, whatever its size: the four accounts and the newcomer.
    static constexpr int kNamedCount = kAccountCount + 1;
    static constexpr const char *kDefaultPassword = "907381";
    // The seeded phone book of the first account.
    static constexpr int kBackupId = 1;
    static constexpr int kBackupContacts = 2000;

    static void seed(DevState &state, const QString &password);
    // "13800010001" for the first account, and so on.
    static QString phoneOf(quint32 ekid);
    // The user number the first account logs in to its organisation with ("zhangwei", ...).
    static QString userNoOf(quint32 ekid);
    // Entry i of the seeded phone book: "phone1^#phone2;name;group" (every third has two phones).
    static QString backupEntry(int index);

private:
    static void seedDepartments(DevState &state);
    static void seedAccounts(DevState &state, const QString &password);
    static void seedBackup(DevState &state);
};
