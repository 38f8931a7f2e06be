#pragma once

#include "protocol.h"

#include <QObject>
#include <QVariant>

EKSDK_BEGIN_NAMESPACE

// Command 94: the members of one circle.
class EKSDK_PRIVATE_EXPORT Protocol_getCircleUser : public QObject, public Protocol
{
    Q_OBJECT
public:
    explicit Protocol_getCircleUser(QObject *parent = nullptr);

    ProtocolDefine type() const override { return GetCircleUser; }
    bool parse(QByteArray packet) override;

    // Map keys "type", "circleid", "version".
    void getCircleUser(QVariant map);
    static QByteArray getCircleUserRequest(const QVariant &map);

signals:
    // "circleid", "result", "version" and "circleuserlist", each member "userekid" (decimal
    // text, empty for 0), "usertype", "username".
    void recvCircleUser(QVariant map);
};

EKSDK_END_NAMESPACE
