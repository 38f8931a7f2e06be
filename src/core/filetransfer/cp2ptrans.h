#pragma once

#include "eksdk_global.h"

#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QRecursiveMutex>
#include <QString>

class QTcpServer;
class QTcpSocket;

EKSDK_BEGIN_NAMESPACE

class CP2PTcpSocket;

// The direct link of one online transfer: listens on the local port of the file-server
// connection and connects out from that same port to the peer's intranet address, then to its
// extranet address; the first connection up, outgoing or accepted, is handed over. Incoming
// connections are taken only from the peer's announced addresses; once the new owner has dropped a
// connection (it did not prove to be the peer), the next one may take its place. When nothing comes up nothing is
// reported and the transfer stays on the server relay.
class EKSDK_PRIVATE_EXPORT CP2PTrans : public QObject
{
    Q_OBJECT
public:
    explicit CP2PTrans(QObject *parent = nullptr);
    ~CP2PTrans() override;

    void setlocalAddress(QString address, unsigned short port);
    void setServerAddressIntranet(QString address, unsigned short port);
    void setServerAddressExtranet(QString address, unsigned short port);
    // Delay before the first outgoing attempt (the sending side waits, the receiving side not).
    void setAsynchronous(int milliseconds);
    void startP2PConnect();

    // The connected socket, or null; the caller takes it over (and re-parents it).
    QTcpSocket *getConnectedSocket();
    // Ends both outgoing attempts; called before the object is released.
    void deleted();

    bool isListening() const;
    quint16 localPort() const { return m_localPort; }

signals:
    void signal_P2PConnected();

public slots:
    void slot_setSocket2QTcpSocket(int socket);
    void slot_newSocketConnected();
    void slot_connectFail();
    void slot_connectExtranet();

private:
    void startIntranet();
    bool isAnnouncedPeer(const QHostAddress &address) const;

    QRecursiveMutex m_mutex;
    QPointer<QTcpSocket> m_connectedSocket; // gone when its new owner drops it
    CP2PTcpSocket *m_intranet;
    CP2PTcpSocket *m_extranet;
    QTcpServer *m_server;
    QString m_intranetAddress;
    unsigned short m_intranetPort = 0;
    QString m_extranetAddress;
    unsigned short m_extranetPort = 0;
    QString m_localAddress;
    unsigned short m_localPort = 0;
    int m_startDelay = 0;
};

EKSDK_END_NAMESPACE
