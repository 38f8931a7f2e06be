#pragma once

#include "protocol.h"

#include <QByteArray>
#include <QObject>
#include <QVariant>

EKSDK_BEGIN_NAMESPACE

// Command 136: reads the user's home-page selection of applications.
class EKSDK_PRIVATE_EXPORT Protocol_getHomepageFuncList : public QObject, public Protocol
{
    Q_OBJECT
public:
    explicit Protocol_getHomepageFuncList(QObject *parent = nullptr);

    ProtocolDefine type() const override { return GetHomepageFuncList; }
    bool parse(QByteArray packet) override;

    // "type" and "datetime".
    void getHomepageFuncList(QVariant map);
    static QByteArray selectionRequest(const QVariant &map);

signals:
    // The head and, on success, "editdate" and "function" (a JSON object).
    void recvHomepageFuncList(QVariant map);
};

EKSDK_END_NAMESPACE
