#pragma once

#include "ekobject.h"
#include "eksingleton.h"

#include <QObject>
#include <QVariant>

EKSDK_BEGIN_NAMESPACE

class EkProjectPlanPrivate;

// Project plans with progress reports (command 124). Answers arrive as signals on the main thread,
// each with the service's reply map; each request goes to the handler the core has registered
// for the command.
class EKSDK_EXPORT EkProjectPlan : public QObject, public EkObject, public EkSingleton<EkProjectPlan>
{
    Q_OBJECT
    friend class EkSingleton<EkProjectPlan>;

public:
    ~EkProjectPlan() override;

    // Each takes the request map keyed by the wire field names; the answers are manageResult,
    // recvPlans, recvOtherPlans, recvDetails (to referDetails), referResult (to referPlan) and
    // readResult.
    Q_INVOKABLE void managePlans(QVariant variant);
    Q_INVOKABLE void getPlans(QVariant variant);
    Q_INVOKABLE void getOtherPlans(QVariant variant);
    Q_INVOKABLE void referDetails(QVariant variant);
    Q_INVOKABLE void referPlan(QVariant variant);
    Q_INVOKABLE void readPlan(QVariant variant);

signals:
    void manageResult(QVariant variant);
    void recvPlans(QVariant variant);
    void recvOtherPlans(QVariant variant);
    void referResult(QVariant variant);
    void recvDetails(QVariant variant);
    void readResult(QVariant variant);

private:
    EkProjectPlan();

    EkProjectPlanPrivate *d;
};

EKSDK_END_NAMESPACE
