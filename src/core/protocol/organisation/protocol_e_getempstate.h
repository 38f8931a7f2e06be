#pragma once

#include "protocol.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

EKSDK_BEGIN_NAMESPACE

// Organisation sub-command 26: on which platforms one colleague is logged in right now.
class EKSDK_PRIVATE_EXPORT Protocol_E_getEmpState : public QObject, public Protocol
{
    Q_OBJECT
public:
    explicit Protocol_E_getEmpState(QObject *parent = nullptr);

    ProtocolDefine type() const override { return Enterprise; }
    // Emits both signals for every packet, whatever it holds.
    bool parse(QByteArray packet) override;

    // "getekid": the colleague's account number.
    void getEmpState(QVariant variant);

    // [87][ekid][26][8][orgid][getekid]
    static QByteArray empStateRequest(const QVariantMap &map);

signals:
    // "ekid", "getekid" (decimal texts) and "json" (the raw bytes).
    void recvEmpState(QVariant variant);
    // The asked account number and the "filetype" of each entry of "uuidlist", in order.
    void sigOnlinePlatform(const QString &strEkid, const QList<int> &listPlatform);
};

EKSDK_END_NAMESPACE
