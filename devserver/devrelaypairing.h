#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTimer>

class QTcpSocket;

// One port of the remote-desktop relay: the first two connections to it (the remote-control
// server connecting out and the viewer) are joined, byte for byte in both directions. Ends when
// either side closes, or when nobody came in time.
class DevRelayPairing : public QObject
{
    Q_OBJECT
public:
    explicit DevRelayPairing(QObject *parent = nullptr);
    ~DevRelayPairing() override;

    bool listen();
    quint16 port() const { return m_listener.serverPort(); }
    bool joined() const { return m_sides.size() == 2; }

signals:
    void finished(DevRelayPairing *pairing);

private:
    void accept();
    void pass(QTcpSocket *from);
    void finish();

    QTcpServer m_listener;
    QList<QPointer<QTcpSocket>> m_sides;
    QTimer m_expiry;
    bool m_finished = false;
};
