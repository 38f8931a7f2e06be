/*
 * Carries schedule requests from the facade to the core's handler and brings the answers back as
 * facade signals. The private half holds no request state: it finds the handler, passes the map on
 * and forgets it, so matching an answer to its request is left to the listener.
 */
#include "ekschedule.h"

#include "ekschedule_p.h"
#include "protocol_schedule.h"
#include "sdkcore.h"

EKSDK_BEGIN_NAMESPACE

namespace {

// Looked up at every call: the registry is the one place that knows the handler.
Protocol_Schedule *handler()
{
    return Core::getInstance()->protocol<Protocol_Schedule>(Protocol::Schedule);
}

} // namespace

EkSchedulePrivate::EkSchedulePrivate(EkSchedule *q)
    : q(q)
{
    // Signal to signal: the answers, emitted on the socket thread, reach the facade's listeners
    // queued on theirs.
    if (auto *protocol = handler()) {
        // Both sides carry one QVariant, a type Qt's meta-object system knows, so the answers can
        // be queued between threads without registering a type.
        connect(protocol, &Protocol_Schedule::manageResult, q, &EkSchedule::manageResult);
        connect(protocol, &Protocol_Schedule::recvSchedules, q, &EkSchedule::recvSchedules);
        connect(protocol, &Protocol_Schedule::recvDetails, q, &EkSchedule::recvDetails);
        connect(protocol, &Protocol_Schedule::referResult, q, &EkSchedule::referResult);
        connect(protocol, &Protocol_Schedule::readResult, q, &EkSchedule::readResult);
    }
}

void EkSchedulePrivate::manageSchedules(QVariant variant)
{
    if (auto *protocol = handler())
        protocol->manageSchedules(variant);
}

void EkSchedulePrivate::getSchedules(QVariant variant)
{
    if (auto *protocol = handler())
        protocol->getSchedules(variant);
}

void EkSchedulePrivate::referDetails(QVariant variant)
{
    if (auto *protocol = handler())
        protocol->referDetails(variant);
}

void EkSchedulePrivate::referSchedule(QVariant variant)
{
    if (auto *protocol = handler())
        protocol->referSchedule(variant);
}

void EkSchedulePrivate::readSchedule(QVariant variant)
{
    if (auto *protocol = handler())
        protocol->readSchedule(variant);
}

// The private half connects to this object's signals in its own constructor, so the core's handler
// must be registered before a facade is created.
EkSchedule::EkSchedule()
    : d(new EkSchedulePrivate(this))
{
}

EkSchedule::~EkSchedule()
{
    // Nothing else deletes the private half: it is given no QObject parent.
    delete d;
}

void EkSchedule::manageSchedules(QVariant variant)
{
    d->manageSchedules(variant);
}

void EkSchedule::getSchedules(QVariant variant)
{
    d->getSchedules(variant);
}

void EkSchedule::referDetails(QVariant variant)
{
    d->referDetails(variant);
}

void EkSchedule::referSchedule(QVariant variant)
{
    d->referSchedule(variant);
}

void EkSchedule::readSchedule(QVariant variant)
{
    d->readSchedule(variant);
}

EKSDK_END_NAMESPACE
