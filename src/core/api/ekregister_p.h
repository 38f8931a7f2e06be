#pragma once

#include "eksdk_global.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QVariant>

EKSDK_BEGIN_NAMESPACE

class EkRegister;

// The private half of EkRegister: looks each handler up at the moment of a request and relays
// the handlers' answers to the facade's signals.
class EkRegisterPrivate : public QObject
{
    Q_OBJECT
public:
    explicit EkRegisterPrivate(EkRegister *q);
    ~EkRegisterPrivate() override;

    void getAuthCode(QVariant map);
    void registerUser(QVariant map);

public slots:
    void slot_onRecvAuthCode(QVariant variant);
    void slot_onReisterResult(QVariant variant);

private:
    EkRegister *q;
    QList<QMetaObject::Connection> m_connections;
};

EKSDK_END_NAMESPACE
