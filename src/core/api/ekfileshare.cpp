#include "ekfileshare.h"

#include "ekfileshare_p.h"

EKSDK_BEGIN_NAMESPACE

EkFileSharePrivate::EkFileSharePrivate(EkFileShare *q)
    : q(q)
{
}

EkFileShare::EkFileShare()
    : d(new EkFileSharePrivate(this))
{
}

EkFileShare::~EkFileShare()
{
    delete d;
}

EKSDK_END_NAMESPACE
