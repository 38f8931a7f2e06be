#pragma once

#include "protocol.h"

#include <QByteArray>
#include <QObject>
#include <QVariantMap>

EKSDK_BEGIN_NAMESPACE

// Organisation sub-command 30: the server-side history of circles, as the one-to-one history
// with "roomid" naming the conversation.
class EKSDK_PRIVATE_EXPORT Protocol_E_circleRoamMsg : public QObject
{
    Q_OBJECT
public:
    explicit Protocol_E_circleRoamMsg(QObject *parent = nullptr);

    Protocol::ProtocolDefine type() const { return Protocol::Enterprise; }
    // Emits recvCircleRoamMsg for every packet, whatever it holds.
    bool parse(QByteArray packet);

    // The map's "start", "count", "startdate" and "roomid".
    void getCircleRoamMsg(QVariantMap map);

signals:
    void recvCircleRoamMsg(QVariantMap map);
};

EKSDK_END_NAMESPACE
