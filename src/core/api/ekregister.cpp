#include "ekregister.h"

#include "ekregister_p.h"

EKSDK_BEGIN_NAMESPACE

EkRegisterPrivate::EkRegisterPrivate(EkRegister *q)
    : q(q)
{
}

EkRegister::EkRegister()
    : d(new EkRegisterPrivate(this))
{
}

EkRegister::~EkRegister()
{
    delete d;
}

EKSDK_END_NAMESPACE
