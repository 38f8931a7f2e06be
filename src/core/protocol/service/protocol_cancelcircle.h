#pragma once

#include "protocol.h"

#include <QObject>
#include <QVariant>

EKSDK_BEGIN_NAMESPACE

// Command 112: dissolves a circle; the service tells the members with type 1.
class EKSDK_PRIVATE_EXPORT Protocol_cancelCircle : public QObject, public Protocol
{
    Q_OBJECT
public:
    explicit Protocol_cancelCircle(QObject *parent = nullptr);

    ProtocolDefine type() const override { return CancelCircle; }
    bool parse(QByteArray packet) override;

    // Map key "circleid".
    void cancelCircle(QVariant map);
    static QByteArray cancelCircleRequest(const QVariant &map);

signals:
    // "type"; type 0 "circleid" (int), "result"; type 1 "circleid", "createekid", "text".
    void cancelResult(QVariant map);
};

EKSDK_END_NAMESPACE
