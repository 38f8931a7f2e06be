/*
 * Builds the record of a card message by adding a message id and caption to the card answer it
 * derives from.
 */
#include "ekcardmsgexchangeargs.h"

EKSDK_BEGIN_NAMESPACE

EkCardMsgExchangeArgs::EkCardMsgExchangeArgs() = default;

// The base class gets version 0, since a card message brings no version of its own.
EkCardMsgExchangeArgs::EkCardMsgExchangeArgs(EkObject *sender, int msgId, const QString &caption, const EkCard &card,
                                             const EkContact &contact, EkCardResult result, EkCardType type,
                                             const QByteArray &picture)
    : EkCardMsgArgs(sender, result, type, card, contact, picture, 0)
    , msgId(msgId)
    , caption(caption)
{
}

EkCardMsgExchangeArgs::EkCardMsgExchangeArgs(const EkCardMsgExchangeArgs &other) = default;
EkCardMsgExchangeArgs &EkCardMsgExchangeArgs::operator=(const EkCardMsgExchangeArgs &other) = default;
EkCardMsgExchangeArgs::~EkCardMsgExchangeArgs() = default;

EKSDK_END_NAMESPACE
