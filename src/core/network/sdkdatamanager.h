#pragma once

#include "eksdk_global.h"
#include "ekguarded.h"
#include "eksingleton.h"
#include "ekuser.h"

#include <QString>
#include <QUuid>
#include <QVariant>
#include <atomic>

EKSDK_BEGIN_NAMESPACE

// The library's session data, one per process. Handlers, socket threads and facades read and
// write the fields directly; each field is locked or atomic on its own, since the socket threads
// write what the main thread reads.
class EKSDK_PRIVATE_EXPORT DataManager : public EkSingleton<DataManager>
{
public:
    DataManager();
    ~DataManager() override;

    EkGuarded<QString> appVersion;
    const QString sessionUuid;
    EkGuarded<QString> loginHost;
    std::atomic<quint16> loginPort{4666};
    EkGuarded<QString> subServerHost;
    std::atomic<quint16> subServerPort{0};
    EkGuarded<QString> fileServerHost;
    std::atomic<quint16> fileServerPort{4667};
    std::atomic<quint8> loginType{0};
    EkGuarded<QString> loginAccount;
    EkGuarded<QString> loginPassword;
    EkGuarded<QString> orgUserNo;
    EkGuarded<QString> orgIdText;
    EkGuarded<QString> orgPassword;
    EkGuarded<EkUser> user;
    EkGuarded<QString> contextText;
    std::atomic<int> loginState{2};
    const QString osText;

    // ";1" when config.ini asks for hardware acceleration, else ";0".
    static QString getOsVersion();
    // The device identifier kept in uuid.ini; made and saved on first use on a device.
    QString createUuid();
    // The full path of config.ini (the folder is created when missing).
    static QString getConfigureFileDir();
    // One value of config.ini, or defaultValue when absent.
    static QVariant getValue(const QString &key, const QString &group, const QVariant &defaultValue = QVariant());

    // Forgets the sub-server (both fields together).
    void clearSubServer();
    // Forgets the organisation account of the last accepted log-in, which a request on a new
    // connection would otherwise log in again.
    void clearOrgAccount();

    static const char *defaultServerHost();

private:
    EkGuarded<QUuid> m_deviceUuid;
};

EKSDK_END_NAMESPACE
