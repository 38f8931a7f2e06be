#pragma once

#include "eksdk_global.h"

#include <QObject>
#include <QVariant>

EKSDK_BEGIN_NAMESPACE

class EkProjectPlan;

// The private half of EkProjectPlan.
class EkProjectPlanPrivate : public QObject
{
    Q_OBJECT
public:
    explicit EkProjectPlanPrivate(EkProjectPlan *q);

    // Hand the argument to the command's handler when the core has one.
    void managePlans(QVariant variant);
    void getPlans(QVariant variant);
    void getOtherPlans(QVariant variant);
    void referDetails(QVariant variant);
    void referPlan(QVariant variant);
    void readPlan(QVariant variant);

private:
    EkProjectPlan *q;
};

EKSDK_END_NAMESPACE
