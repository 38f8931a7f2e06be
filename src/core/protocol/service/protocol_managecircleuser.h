#pragma once

#include "protocol.h"

#include <QObject>
#include <QVariant>

EKSDK_BEGIN_NAMESPACE

// Command 92: adds (0), changes (1) or removes (2) members of a circle.
class EKSDK_PRIVATE_EXPORT Protocol_manageCircleUser : public QObject, public Protocol
{
    Q_OBJECT
public:
    explicit Protocol_manageCircleUser(QObject *parent = nullptr);

    ProtocolDefine type() const override { return ManageCircleUser; }
    bool parse(QByteArray packet) override;

    // Map keys "type", "circleid" and "userlist", a list of maps "userekid", "usertype", "name".
    void manageCircleUser(QVariant map);
    static QByteArray manageCircleUserRequest(const QVariant &map);

signals:
    // "type", "circleid" (decimal text), "result".
    void manageResult(QVariant map);
};

EKSDK_END_NAMESPACE
