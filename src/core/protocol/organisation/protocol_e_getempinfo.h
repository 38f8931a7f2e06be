#pragma once

#include "protocol.h"

#include <QByteArray>
#include <QObject>
#include <QVariant>
#include <QVariantMap>

EKSDK_BEGIN_NAMESPACE

// Organisation sub-command 41: the record of one employee, by account number.
class EKSDK_PRIVATE_EXPORT Protocol_E_getEmpInfo : public QObject, public Protocol
{
    Q_OBJECT
public:
    explicit Protocol_E_getEmpInfo(QObject *parent = nullptr);

    ProtocolDefine type() const override { return Enterprise; }
    // False when the result byte is missing (read at once on the handler's thread; else the
    // answer is queued there and read in its session, see EnterprisePacket::readInSession).
    bool parse(QByteArray packet) override;

    // "getekid", "ex"; the session's organisation goes with them.
    bool getEmpInfo(QVariant variant);

    // [87][ekid][41][L][orgid][getekid][ex t32]
    static QByteArray empInfoRequest(const QVariantMap &map);

private:
    bool readAnswer(const QByteArray &packet);

signals:
    // "ekid", "orgid", "result" and, on 0 with a JSON text, the employee under its wire names
    // ("getekid" for its account number).
    void recvEmpInfo(QVariant variant);
};

EKSDK_END_NAMESPACE
