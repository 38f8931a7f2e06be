/*
 * Passes demonstration sign-up and log-in requests to the handler registered in the core and
 * relays its two result signals to the facade. Requests look the handler up anew, while the relays
 * are connected once, at construction.
 */
#include "ekexperience.h"

#include "ekexperience_p.h"
#include "protocol_experience.h"
#include "sdkcore.h"

EKSDK_BEGIN_NAMESPACE

namespace {

Protocol_Experience *experienceHandler()
{
    return Core::getInstance()->protocol<Protocol_Experience>(Protocol::Experience);
}

} // namespace

EKExperiencePrivate::EKExperiencePrivate(EKExperience *q)
    : q(q)
{
    // Without a handler at this point the facade is still built, but its result signals stay
    // unconnected.
    if (auto *handler = experienceHandler()) {
        m_connections << connect(handler, &Protocol_Experience::loginExperienceResult, q,
                                 &EKExperience::loginExperienceResult);
        m_connections << connect(handler, &Protocol_Experience::registeredExperienceResult, q,
                                 &EKExperience::registeredExperienceResult);
    }
}

EKExperiencePrivate::~EKExperiencePrivate()
{
    // The facade is the receiver of these connections, so they would outlast this object if not
    // cut here.
    for (const QMetaObject::Connection &connection : qAsConst(m_connections))
        disconnect(connection);
}

void EKExperiencePrivate::registeredExperience(QVariant map)
{
    if (auto *handler = experienceHandler())
        handler->registeredExperience(map);
}

void EKExperiencePrivate::loginExperience(QVariant map)
{
    if (auto *handler = experienceHandler())
        handler->loginExperience(map);
}

EKExperience::EKExperience()
    : d(new EKExperiencePrivate(this))
{
}

EKExperience::~EKExperience()
{
    delete d;
}

void EKExperience::registeredExperience(QVariant map)
{
    d->registeredExperience(map);
}

void EKExperience::loginExperience(QVariant map)
{
    d->loginExperience(map);
}

EKSDK_END_NAMESPACE
