#pragma once

#include "protocol.h"

#include <QObject>
#include <QVariant>

EKSDK_BEGIN_NAMESPACE

class ServiceReply;

// Command 98: requests to join a circle and recommendations of circles, with their answers. The
// sub-command of a packet from the service picks the signal.
class EKSDK_PRIVATE_EXPORT Protocol_applyCircle : public QObject, public Protocol
{
    Q_OBJECT
public:
    enum SubCommand : quint8 {
        Apply = 0,
        ApplyReply = 2,
        Recommend = 4,
        RecommendReply = 6,
    };

    explicit Protocol_applyCircle(QObject *parent = nullptr);

    ProtocolDefine type() const override { return ApplyCircle; }
    bool parse(QByteArray packet) override;

    // "circleid", "authinfo" (the verification text for the administrator).
    void applyCircle(QVariant map);
    // "circleid", "toekid" (the asker), "reply" (0 agree, 1 refuse).
    void applyCircleReply(QVariant map);
    // "circleid", "info".
    void recommendCircle(QVariant map);
    // "circleid", "toekid", "reply", "info".
    void recommendCircleReply(QVariant map);

    // The request of that sub-command from the map; null when a text does not fit its length.
    static QByteArray requestOf(SubCommand subCommand, const QVariant &map);

signals:
    void applySendResult(QVariant variant);
    void applyRequest(QVariant variant);
    void applyReply(QVariant variant);
    void applyReplyResult(QVariant variant);
    void recommendSendResult(QVariant variant);
    void recommendReplyResult(QVariant variant);
    void adminReplyResult(QVariant variant);
    void adminReplytoRecommend(QVariant variant);
    void agreeToRecommend(QVariant variant);

private:
    // Reads the fields of the sub-command into the map; false when the packet is refused.
    static bool readFields(int subCommand, ServiceReply &reply, QVariantMap &map);
    void emitFor(int subCommand, const QVariantMap &map);
};

EKSDK_END_NAMESPACE
