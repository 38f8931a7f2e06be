#pragma once

#include <QString>

class DevState;

// The accounts the stand-in starts with, so that a client can log in at once: one organisation
// with a few accounts of known ekids and phone numbers, all with the one seed password.
class DevSeed
{
public:
    static const quint32 kOrgId = 1001;
    static const quint32 kFirstEkid = 10001;
    static const int kAccountCount = 4;

    static void seed(DevState &state, const QString &password);
    // "13800010001" for the first account, and so on.
    static QString phoneOf(quint32 ekid);
};
