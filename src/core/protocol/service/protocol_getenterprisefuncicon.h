#pragma once

#include "protocol.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVariant>

EKSDK_BEGIN_NAMESPACE

// Command 134: one application icon by its file name. The name the service sends back is reduced
// to a bare file name, so that it can never lead out of the folder the icon is written to.
class EKSDK_PRIVATE_EXPORT Protocol_getEnterpriseFuncIcon : public QObject, public Protocol
{
    Q_OBJECT
public:
    explicit Protocol_getEnterpriseFuncIcon(QObject *parent = nullptr);

    ProtocolDefine type() const override { return GetEnterpriseFuncIcon; }
    bool parse(QByteArray packet) override;

    // "type" and "jpgname".
    void getEnterpriseFuncIcon(QVariant map);
    static QByteArray iconRequest(const QVariant &map);

signals:
    // The head and, on success, "jpgname" (bare), "jpg" (bytes), "pictype" and "json".
    void recvEnterpriseFuncIcon(QVariant map);
};

EKSDK_END_NAMESPACE
