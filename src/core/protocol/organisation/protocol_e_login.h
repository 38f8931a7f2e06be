#pragma once

#include "ekguarded.h"
#include "protocol.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

EKSDK_BEGIN_NAMESPACE

// Organisation sub-command 3 (answers 2 and 3): log-in to an organisation by its number and a
// password. The organisation number and password sent become the session's only when an answer
// accepts them, so a refused attempt never changes what later requests and re-login send.
class EKSDK_PRIVATE_EXPORT Protocol_E_login : public QObject, public Protocol
{
    Q_OBJECT
public:
    explicit Protocol_E_login(QObject *parent = nullptr);

    ProtocolDefine type() const override { return Enterprise; }
    // False when a one-byte field is missing or a length is negative.
    bool parse(QByteArray packet) override;

    // "orgid", "password", "extra". False (nothing sent, one log line) when a text does not fit
    // its length byte.
    bool login(QVariant variant);

    // [87][ekid][3][L][orgid][own phone t8][password t8][extra t32]; null when refused.
    static QByteArray loginRequest(const QVariantMap &map);

signals:
    // "result" and, on 0, the organisation data ("json" as bytes when present).
    void loginResult(QVariant map);

private:
    struct Offer
    {
        bool pending = false;
        QString orgId;
        QString password;
    };

    void settleOffer(bool accepted);

    // Values sent and not yet answered.
    EkGuarded<Offer> m_offer;
};

EKSDK_END_NAMESPACE
