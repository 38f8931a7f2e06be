/*
 * Starts a private session bus, points this process at it through the environment, then starts a
 * keyring daemon on it and waits until the secret service is registered. The address links the
 * steps: it comes from the bus's output and must be set before the keyring starts.
 */
#include "privatekeyring.h"

#include "ektest.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#include <QFileInfo>

#include <signal.h>

PrivateKeyring::PrivateKeyring() = default;

PrivateKeyring::~PrivateKeyring()
{
    // The keyring goes first, as it is a client of the bus.
    for (QProcess *process : { &m_keyring, &m_bus }) {
        if (process->state() == QProcess::NotRunning)
            continue;
        process->terminate();
        // A paused keyring does not act on the request to terminate, but kill() ends it even so.
        if (!process->waitForFinished(5000))
            process->kill();
    }
}

bool PrivateKeyring::start()
{
    // Found by CMake; "...-NOTFOUND" when missing.
    const QString bus = QStringLiteral(EKVO_DBUS_DAEMON);
    const QString keyring = QStringLiteral(EKVO_GNOME_KEYRING);
    if (!QFileInfo(bus).isExecutable() || !QFileInfo(keyring).isExecutable())
        return false;
    // Without forking the daemon stays our child, so its state can be watched and it can be ended.
    m_bus.start(bus, { QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1") });
    QByteArray address;
    EkTest::waitUntil(
        [&] {
            address += m_bus.readAllStandardOutput();
            return address.contains('\n') || m_bus.state() == QProcess::NotRunning;
        },
        10000);
    address = address.trimmed();
    if (address.isEmpty())
        return false;
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    // Copied after the address was set, so the keyring joins this bus.
    m_keyring.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    m_keyring.start(keyring, { QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets") });
    m_keyring.write("test-keyring-password");
    // The daemon reads the password up to the end of its input.
    m_keyring.closeWriteChannel();
    QDBusConnection probe = QDBusConnection::connectToBus(QString::fromLatin1(address), QStringLiteral("ekvo-keyring-probe"));
    bool registered = false;
    QDBusServiceWatcher watcher(QStringLiteral("org.freedesktop.secrets"), probe, QDBusServiceWatcher::WatchForRegistration);
    connect(&watcher, &QDBusServiceWatcher::serviceRegistered, this, [&] { registered = true; });
    // Asked after the watcher is connected, so a registration in between is not missed.
    registered = probe.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets"));
    EkTest::waitUntil([&] { return registered; }, 15000);
    QDBusConnection::disconnectFromBus(QStringLiteral("ekvo-keyring-probe"));
    return registered;
}

// The frozen daemon keeps its name on the bus, so calls hang instead of finding no service.
void PrivateKeyring::pause()
{
    ::kill(pid_t(m_keyring.processId()), SIGSTOP);
}

void PrivateKeyring::resume()
{
    ::kill(pid_t(m_keyring.processId()), SIGCONT);
}
