#pragma once

#include "ekguarded.h"
#include "protocol.h"

#include <QObject>
#include <QString>
#include <QVariant>

EKSDK_BEGIN_NAMESPACE

// Organisation sub-command 12: log-in to the organisation, first or again. The session keeps the
// organisation id, user number and password of the last accepted log-in; a log-in with new
// values sends them and stores them only when the answer accepts them, so that a refused
// attempt never changes what re-login sends.
class EKSDK_PRIVATE_EXPORT Protocol_E_loginOrg : public QObject, public Protocol
{
    Q_OBJECT
public:
    struct Credentials
    {
        QString orgId;
        QString userNo;
        QString password;
    };

    explicit Protocol_E_loginOrg(QObject *parent = nullptr);

    ProtocolDefine type() const override { return Enterprise; }
    bool parse(QByteArray packet) override;

    // With the session's values (re-login); firstlogin is 0 for a first log-in, 1 again.
    void login(int firstlogin);
    // With new values; nothing is sent (one log line) when the user number or password does not
    // fit its length byte.
    void login(int firstlogin, const Credentials &credentials);

    // [87][ekid][12][L][orgid i32][5][userno t8][password t8][json t32]; null when refused.
    static QByteArray loginRequest(int firstlogin, const Credentials &credentials);

signals:
    // "ekid", "result" and, on result 0, the organisation data.
    void loginResult(QVariant map);

private:
    struct Offer
    {
        bool pending = false;
        Credentials credentials;
    };

    bool send(int firstlogin, const Credentials &credentials);
    void settleOffer(bool accepted);

    // Values sent and not yet answered.
    EkGuarded<Offer> m_offer;
};

EKSDK_END_NAMESPACE
