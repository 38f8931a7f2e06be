/*
 * Holds one call command as a copyable value that signals can carry; a default-built one has
 * command 0.
 */
#include "ekcallargs.h"

EKSDK_BEGIN_NAMESPACE

EkCallArgs::EkCallArgs() = default;

EkCallArgs::EkCallArgs(EkObject *sender, const EkContact &contact, int cmd)
    : EkArgs(sender)
    , contact(contact)
    , cmd(cmd)
{
}

EkCallArgs::EkCallArgs(const EkCallArgs &other) = default;
EkCallArgs &EkCallArgs::operator=(const EkCallArgs &other) = default;
EkCallArgs::~EkCallArgs() = default;

EKSDK_END_NAMESPACE
