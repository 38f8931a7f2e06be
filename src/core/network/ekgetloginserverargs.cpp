/*
 * Defines the look-up answer record; EkGlobalPrivate::slot_onGetSubServer fills one and emits it
 * through onGetLoginServer. A default-built record has an empty address and port 0.
 */
#include "ekgetloginserverargs.h"

EKSDK_BEGIN_NAMESPACE

EkGetLoginServerArgs::EkGetLoginServerArgs() = default;

EkGetLoginServerArgs::EkGetLoginServerArgs(EkObject *sender, const QString &address, quint16 port)
    : EkArgs(sender)
    , address(address)
    , port(port)
{
}

EkGetLoginServerArgs::EkGetLoginServerArgs(const EkGetLoginServerArgs &other) = default;
EkGetLoginServerArgs &EkGetLoginServerArgs::operator=(const EkGetLoginServerArgs &other) = default;
EkGetLoginServerArgs::~EkGetLoginServerArgs() = default;

EKSDK_END_NAMESPACE
