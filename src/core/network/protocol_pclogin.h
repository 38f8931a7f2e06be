#pragma once

#include "protocol.h"

#include <QObject>

#include <atomic>

EKSDK_BEGIN_NAMESPACE

// Command 39: the desktop client's log-in with an account and a password from the session data.
class EKSDK_PRIVATE_EXPORT Protocol_pcLogin : public QObject, public Protocol
{
    Q_OBJECT
public:
    explicit Protocol_pcLogin(QObject *parent = nullptr);

    ProtocolDefine type() const override { return PcLogin; }
    bool parse(QByteArray packet) override;

    // Sends the log-in; a text too long for its length byte sends nothing (one log line).
    Q_INVOKABLE void login(bool relogin);
    // The request from the session data; null when a text does not fit its length byte.
    static QByteArray loginRequest();

signals:
    void result(quint8 iRet, quint32 iEkid, QString strPhone, bool relogin, QByteArray json);

private:
    std::atomic<bool> m_relogin{false};
};

EKSDK_END_NAMESPACE
