/*
 * Forwards project plan requests to the core's handler for the command and republishes its answers
 * as signals of the facade. A call goes from EkProjectPlan to EkProjectPlanPrivate, which looks
 * the handler up and passes the map on unchanged; the call returns nothing, so an outcome is known
 * only from a signal. The answers skip the private half and go from the handler's signals straight
 * to the facade's.
 */
#include "ekprojectplan.h"

#include "ekprojectplan_p.h"
#include "protocol_projectplan.h"
#include "sdkcore.h"

EKSDK_BEGIN_NAMESPACE

namespace {

// Looked up at every call: the registry is the one place that knows the handler.
Protocol_ProjectPlan *handler()
{
    // The identifier and the template type are given separately and must stay a matching pair.
    return Core::getInstance()->protocol<Protocol_ProjectPlan>(Protocol::ProjectPlan);
}

} // namespace

EkProjectPlanPrivate::EkProjectPlanPrivate(EkProjectPlan *q)
    : q(q)
{
    // Signal to signal: the answers, emitted on the socket thread, reach the facade's listeners
    // queued on theirs.
    if (auto *protocol = handler()) {
        // The handler has to be registered before the facade is created, because these connections
        // are made only here.
        connect(protocol, &Protocol_ProjectPlan::manageResult, q, &EkProjectPlan::manageResult);
        connect(protocol, &Protocol_ProjectPlan::recvPlans, q, &EkProjectPlan::recvPlans);
        connect(protocol, &Protocol_ProjectPlan::recvOtherPlans, q, &EkProjectPlan::recvOtherPlans);
        connect(protocol, &Protocol_ProjectPlan::referResult, q, &EkProjectPlan::referResult);
        connect(protocol, &Protocol_ProjectPlan::recvDetails, q, &EkProjectPlan::recvDetails);
        connect(protocol, &Protocol_ProjectPlan::readResult, q, &EkProjectPlan::readResult);
    }
}

void EkProjectPlanPrivate::managePlans(QVariant variant)
{
    // The map is not checked here; with no handler the call does nothing and no signal reports it.
    if (auto *protocol = handler())
        protocol->managePlans(variant);
}

void EkProjectPlanPrivate::getPlans(QVariant variant)
{
    if (auto *protocol = handler())
        protocol->getPlans(variant);
}

void EkProjectPlanPrivate::getOtherPlans(QVariant variant)
{
    if (auto *protocol = handler())
        protocol->getOtherPlans(variant);
}

void EkProjectPlanPrivate::referDetails(QVariant variant)
{
    if (auto *protocol = handler())
        protocol->referDetails(variant);
}

void EkProjectPlanPrivate::referPlan(QVariant variant)
{
    if (auto *protocol = handler())
        protocol->referPlan(variant);
}

void EkProjectPlanPrivate::readPlan(QVariant variant)
{
    if (auto *protocol = handler())
        protocol->readPlan(variant);
}

EkProjectPlan::EkProjectPlan()
    : d(new EkProjectPlanPrivate(this))
{
}

EkProjectPlan::~EkProjectPlan()
{
    // Deleting d leaves the answer connections alone, since their two ends are the handler and the
    // facade.
    delete d;
}

void EkProjectPlan::managePlans(QVariant variant)
{
    d->managePlans(variant);
}

void EkProjectPlan::getPlans(QVariant variant)
{
    d->getPlans(variant);
}

void EkProjectPlan::getOtherPlans(QVariant variant)
{
    d->getOtherPlans(variant);
}

void EkProjectPlan::referDetails(QVariant variant)
{
    d->referDetails(variant);
}

void EkProjectPlan::referPlan(QVariant variant)
{
    d->referPlan(variant);
}

void EkProjectPlan::readPlan(QVariant variant)
{
    d->readPlan(variant);
}

EKSDK_END_NAMESPACE
