#pragma once

#include "protocol.h"

#include <QByteArray>
#include <QObject>
#include <QVariant>

EKSDK_BEGIN_NAMESPACE

// Organisation sub-command 19: the organisation types offered at registration.
class EKSDK_PRIVATE_EXPORT Protocol_E_getEnType : public QObject
{
    Q_OBJECT
public:
    explicit Protocol_E_getEnType(QObject *parent = nullptr);

    Protocol::ProtocolDefine type() const { return Protocol::Enterprise; }
    // False (nothing emitted) when a one-byte field is missing or a length is negative.
    bool parse(QByteArray packet);

    void getEnType();

    // Always [87][0][19][4][0].
    static QByteArray enTypeRequest();

signals:
    // "result" and, on 0, "count" and "entypelist" (entries "text", "type").
    void recvEnType(QVariant args);
};

EKSDK_END_NAMESPACE
