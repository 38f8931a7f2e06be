/*
 * Packs an outgoing message's JSON and data into EkFileMessage's byte layout.
 */
#include "fileaction.h"

#include "ekfilemessage.h"

EKSDK_BEGIN_NAMESPACE

QByteArray FileAction::toByteArray() const
{
    return EkFileMessage(json, data).encode();
}

EKSDK_END_NAMESPACE
