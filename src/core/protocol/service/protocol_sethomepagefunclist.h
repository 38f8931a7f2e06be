#pragma once

#include "protocol.h"

#include <QByteArray>
#include <QObject>
#include <QVariant>

EKSDK_BEGIN_NAMESPACE

// Command 135: stores the user's home-page selection of applications.
class EKSDK_PRIVATE_EXPORT Protocol_setHomepageFuncList : public QObject, public Protocol
{
    Q_OBJECT
public:
    explicit Protocol_setHomepageFuncList(QObject *parent = nullptr);

    ProtocolDefine type() const override { return SetHomepageFuncList; }
    bool parse(QByteArray packet) override;

    // "type" and "function": the JSON text {"data": [{"funid", "orderid"} ...]}.
    void setHomepageFuncList(QVariant map);
    static QByteArray selectionRequest(const QVariant &map);

signals:
    // "orgid", "ekid", "type", "result".
    void setHomepageFuncListResult(QVariant map);
};

EKSDK_END_NAMESPACE
