/*
 * Builds the record that carries the outcome of a card request: the sender goes to the EkArgs
 * base, the result and card kind into its own fields.
 */
#include "ekcardmsgresultargs.h"

EKSDK_BEGIN_NAMESPACE

EkCardMsgResultArgs::EkCardMsgResultArgs() = default;

EkCardMsgResultArgs::EkCardMsgResultArgs(EkObject *sender, EkCardResult result, EkCardType type)
    : EkArgs(sender)
    , result(result)
    , type(type)
{
}

EkCardMsgResultArgs::EkCardMsgResultArgs(const EkCardMsgResultArgs &other) = default;
EkCardMsgResultArgs &EkCardMsgResultArgs::operator=(const EkCardMsgResultArgs &other) = default;
EkCardMsgResultArgs::~EkCardMsgResultArgs() = default;

EKSDK_END_NAMESPACE
