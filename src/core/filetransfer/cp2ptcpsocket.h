#pragma once

#include "eksdk_global.h"

#include <QString>
#include <QThread>

#include <atomic>

EKSDK_BEGIN_NAMESPACE

// One outgoing direct-link attempt on a thread of its own: binds to the local end of the
// file-server connection and connects to one of the peer's addresses. Reports through queued
// signals; abort() ends a running attempt within a short slice.
class EKSDK_PRIVATE_EXPORT CP2PTcpSocket : public QThread
{
    Q_OBJECT
public:
    CP2PTcpSocket();
    ~CP2PTcpSocket() override;

    void bind(QString address, unsigned short port);
    void setSockopt();
    void setServerAddress(QString address, unsigned short port);
    void abort();

signals:
    // The connected descriptor, now the receiver's.
    void signal_connectSuccess(int socket);
    void signal_connectFail();

protected:
    void run() override;

private:
    QString m_localAddress;
    unsigned short m_localPort = 0;
    QString m_peerAddress;
    unsigned short m_peerPort = 0;
    bool m_reuse = false;
    bool m_bind = false;
    std::atomic<bool> m_abort { false };
};

EKSDK_END_NAMESPACE
