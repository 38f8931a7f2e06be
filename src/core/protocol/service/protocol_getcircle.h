#pragma once

#include "protocol.h"

#include <QObject>
#include <QVariant>

EKSDK_BEGIN_NAMESPACE

// Command 93: the own circles (list type 0) or those of an organisation (list type 1).
class EKSDK_PRIVATE_EXPORT Protocol_getCircle : public QObject, public Protocol
{
    Q_OBJECT
public:
    explicit Protocol_getCircle(QObject *parent = nullptr);

    ProtocolDefine type() const override { return GetCircle; }
    bool parse(QByteArray packet) override;

    // Map keys "type", "version" and, for list type 1, "orgid".
    void getCircle(QVariant map);
    static QByteArray getCircleRequest(const QVariant &map);

signals:
    // "type", "orgid" (decimal text; empty unless type 1), "result" and "circlelist", each
    // circle "circleid", "circleversion", "circlename", "circletype", "circleproperty",
    // "createekid", "createtime", "usertype", "usercount", "circleprofile".
    void recvCircle(QVariant map);
};

EKSDK_END_NAMESPACE
