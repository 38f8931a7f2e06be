#pragma once

#include "protocol.h"

#include <QByteArray>
#include <QObject>
#include <QVariant>

EKSDK_BEGIN_NAMESPACE

// Organisation sub-command 58: work notices the service pushes (calendar entries, plans,
// schedules, customer-register records that concern the user). Receive only.
class EKSDK_PRIVATE_EXPORT Protocol_E_SystemNotification : public QObject
{
    Q_OBJECT
public:
    static const quint8 kSubCommand = 58;

    explicit Protocol_E_SystemNotification(QObject *parent = nullptr);

    Protocol::ProtocolDefine type() const { return Protocol::Enterprise; }
    // [87][ekid][58][4 bytes][J u16][JSON]: emits recvPushSystemNotifications for every push,
    // "result" 1 when it is too short for its header or its JSON. Always true.
    bool parse(QByteArray packet);

signals:
    // "result" and, on result 0, "datajson" (the push's JSON object).
    void recvPushSystemNotifications(QVariant variant);
};

EKSDK_END_NAMESPACE
