#pragma once

#include "protocol.h"

#include <QByteArray>
#include <QObject>
#include <QVariant>

EKSDK_BEGIN_NAMESPACE

// Organisation sub-command 59: the user's own signature text.
class EKSDK_PRIVATE_EXPORT Protocol_E_Signed : public QObject, public Protocol
{
    Q_OBJECT
public:
    static const quint8 kSubCommand = 59;

    explicit Protocol_E_Signed(QObject *parent = nullptr);

    ProtocolDefine type() const override { return Enterprise; }
    // Emits the result byte (offset 10); {"result": 3} and false when the answer has none.
    bool parse(QByteArray packet) override;

    // The map's "signed" text.
    void editEmpSigned(QVariant map);

    // [87][ekid][59][8 + T][orgid][T u16][UTF-8 text][0 u16]; null when the text does not fit
    // its 16-bit length (logged, never the text).
    static QByteArray signedRequest(const QVariant &map);

signals:
    void recvEmpSignedResult(QVariant variant);
};

EKSDK_END_NAMESPACE
