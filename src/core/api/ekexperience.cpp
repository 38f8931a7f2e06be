#include "ekexperience.h"

#include "ekexperience_p.h"

EKSDK_BEGIN_NAMESPACE

EKExperiencePrivate::EKExperiencePrivate(EKExperience *q)
    : q(q)
{
}

EKExperience::EKExperience()
    : d(new EKExperiencePrivate(this))
{
}

EKExperience::~EKExperience()
{
    delete d;
}

EKSDK_END_NAMESPACE
