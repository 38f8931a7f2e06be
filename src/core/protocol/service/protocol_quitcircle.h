#pragma once

#include "protocol.h"

#include <QObject>
#include <QVariant>

EKSDK_BEGIN_NAMESPACE

// Command 96: leaves a circle. The service also tells the members that one left (type 1) or that
// the administrator changed the membership (type 2).
class EKSDK_PRIVATE_EXPORT Protocol_quitCircle : public QObject, public Protocol
{
    Q_OBJECT
public:
    explicit Protocol_quitCircle(QObject *parent = nullptr);

    ProtocolDefine type() const override { return QuitCircle; }
    bool parse(QByteArray packet) override;

    // Map key "circleid".
    void quitCircle(QVariant map);
    static QByteArray quitCircleRequest(const QVariant &map);

signals:
    // "ekid" (decimal text), "type"; types 0 and 1 "circleid" (int), "result"; type 2
    // "edittype", "circleid" (int), "phone".
    void quitResult(QVariant map);
};

EKSDK_END_NAMESPACE
