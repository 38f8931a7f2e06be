#include "ekfunclist.h"

#include "ekfunclist_p.h"

EKSDK_BEGIN_NAMESPACE

EkFuncListPrivate::EkFuncListPrivate(EkFuncList *q)
    : q(q)
{
}

EkFuncList::EkFuncList()
    : d(new EkFuncListPrivate(this))
{
}

EkFuncList::~EkFuncList()
{
    delete d;
}

EKSDK_END_NAMESPACE
