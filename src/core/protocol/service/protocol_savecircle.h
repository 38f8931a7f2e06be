#pragma once

#include "protocol.h"

#include <QObject>
#include <QVariant>

EKSDK_BEGIN_NAMESPACE

// Command 91: creates a circle; the answer names its number and version.
class EKSDK_PRIVATE_EXPORT Protocol_saveCircle : public QObject, public Protocol
{
    Q_OBJECT
public:
    explicit Protocol_saveCircle(QObject *parent = nullptr);

    ProtocolDefine type() const override { return SaveCircle; }
    bool parse(QByteArray packet) override;

    // Map keys "type" (1: a circle of the organisation "orgid"), "name", "roomtype", "property".
    void saveCircle(QVariant map);
    // The request; null when the name does not fit its one-byte length.
    static QByteArray saveCircleRequest(const QVariant &map);

signals:
    // "type", "result", "circleid" (int), "version".
    void saveResult(QVariant map);
};

EKSDK_END_NAMESPACE
