#pragma once

#include "protocol.h"

#include <QObject>
#include <QStringList>
#include <QVariant>

EKSDK_BEGIN_NAMESPACE

class EkWireReader;

// Command 12: which of a list of users are registered, and in which state.
class EKSDK_PRIVATE_EXPORT Protocol_getPartUserStatus : public QObject, public Protocol
{
    Q_OBJECT
public:
    explicit Protocol_getPartUserStatus(QObject *parent = nullptr);

    ProtocolDefine type() const override { return GetPartUserStatus; }
    bool parse(QByteArray packet) override;

    Q_INVOKABLE void getPartUserStatus(quint8 kind, QStringList list);
    static QByteArray partUserStatusRequest(quint8 kind, const QStringList &list);

signals:
    // varStatus: a list of maps "phone", "ekid" (text), "status" (int).
    void result(quint8 iRet, QVariant varStatus);

private:
    static bool _readGroup(EkWireReader &reader, bool statusMustExist, QVariantList *users);
};

EKSDK_END_NAMESPACE
