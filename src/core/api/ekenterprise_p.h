#pragma once

#include "eksdk_global.h"
#include "protocol_e_loginorg.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QVariant>
#include <QVariantMap>

EKSDK_BEGIN_NAMESPACE

class EkEnterprise;

// The private half of EkEnterprise: the organisation log-in sequence and the relays from the
// organisation command to the facade.
class EKSDK_PRIVATE_EXPORT EkEnterprisePrivate : public QObject
{
    Q_OBJECT
public:
    explicit EkEnterprisePrivate(EkEnterprise *q);
    ~EkEnterprisePrivate() override;

    void loginOrg(QVariantMap map);

public slots:
    void slot_onLoginOrg(QVariant map);
    void slot_onHeartTimeout();
    void slot_onRecvSubServer();

private:
    // Every facade signal that the organisation command has under the same signature is relayed
    // unchanged; the log-in answer and the heartbeat state are the facade's own.
    void _connectRelays(QObject *handler);

    EkEnterprise *q;
    // The values of the log-in waiting for the sub-server.
    Protocol_E_loginOrg::Credentials m_credentials;
    QList<QMetaObject::Connection> m_connections;
};

EKSDK_END_NAMESPACE
