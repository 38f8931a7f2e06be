#pragma once

#include <QObject>
#include <QProcess>
#include <QString>

// A keyring of the test's own: a private D-Bus session with an unlocked gnome-keyring, which the
// process's secret-service calls reach through DBUS_SESSION_BUS_ADDRESS. Start it before anything
// opens the session bus; both daemons end with the object.
class PrivateKeyring : public QObject
{
public:
    PrivateKeyring();
    ~PrivateKeyring() override;

    // False when the daemons are missing or the secret service did not come up in time.
    bool start();
    // The keyring daemon stops answering until resumed, as a busy or starting keyring does.
    void pause();
    void resume();

private:
    QProcess m_bus;
    QProcess m_keyring;
};
