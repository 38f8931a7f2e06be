#pragma once

#include <QList>
#include <QObject>
#include <QTcpServer>

class DevRelayPairing;

// The remote-desktop relay service (default port 7080): every new connection is answered with the
// number of a fresh relay port as text followed by a NUL byte; the two programs that meet there
// are joined.
class DevRelayService : public QObject
{
    Q_OBJECT
public:
    DevRelayService(quint16 port, QObject *parent = nullptr);
    ~DevRelayService() override;

    bool listen(QString *error);
    quint16 port() const { return m_listener.serverPort(); }
    int pairingCount() const { return m_pairings.size(); }

private:
    void answer();

    quint16 m_requestedPort;
    QTcpServer m_listener;
    QList<DevRelayPairing *> m_pairings;
};
