/*
 * Defines out of line the constructors, copying and destructor of the sender-carrying base record.
 */
#include "ekargs.h"

EKSDK_BEGIN_NAMESPACE

EkArgs::EkArgs() = default;

EkArgs::EkArgs(EkObject *sender)
    : sender(sender)
{
}

EkArgs::EkArgs(const EkArgs &other) = default;
EkArgs &EkArgs::operator=(const EkArgs &other) = default;
EkArgs::~EkArgs() = default;

EKSDK_END_NAMESPACE
