#pragma once

#include "ekobject.h"

EKSDK_BEGIN_NAMESPACE

// Base of every record carried by a facade signal: the facade that emitted it. Copies copy the
// pointer; the library never frees it.
class EKSDK_EXPORT EkArgs : public EkObject
{
public:
    EkArgs();
    explicit EkArgs(EkObject *sender);
    EkArgs(const EkArgs &other);
    EkArgs &operator=(const EkArgs &other);
    ~EkArgs() override;

    EkObject *sender = nullptr;
};

EKSDK_END_NAMESPACE

Q_DECLARE_METATYPE(EKSDK_NAMESPACE::EkArgs)
