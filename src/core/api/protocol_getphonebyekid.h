/*
 * Declares a handler that holds no request state, so callers learn the outcome from the signal
 * alone.
 */
#pragma once

#include "protocol.h"

#include <QObject>
#include <QString>

EKSDK_BEGIN_NAMESPACE

// Command 13, over UDP: the phone number of an account.
class EKSDK_PRIVATE_EXPORT Protocol_GetPhoneByEkid : public QObject, public Protocol
{
    Q_OBJECT
public:
    explicit Protocol_GetPhoneByEkid(QObject *parent = nullptr);

    ProtocolDefine type() const override { return GetPhoneByEkid; }
    bool parse(QByteArray packet) override;

    Q_INVOKABLE void getPhoneByEkid(quint32 ekid);
    static QByteArray phoneByEkidRequest(quint32 ekid);

signals:
    // When iRet is not 0, iEkid is 0 and strPhone is empty, whatever account was asked for.
    void result(quint8 iRet, quint32 iEkid, QString strPhone);
};

EKSDK_END_NAMESPACE
