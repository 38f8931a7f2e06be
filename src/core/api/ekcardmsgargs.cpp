/*
 * Builds the record of a card answer: sender, result and type go to the base class, while the
 * card, contact, picture and version are copied into the record's own members.
 */
#include "ekcardmsgargs.h"

EKSDK_BEGIN_NAMESPACE

EkCardMsgArgs::EkCardMsgArgs() = default;

EkCardMsgArgs::EkCardMsgArgs(EkObject *sender, EkCardResult result, EkCardType type, const EkCard &card,
                             const EkContact &contact, const QByteArray &picture, int version)
    : EkCardMsgResultArgs(sender, result, type)
    , card(card)
    , contact(contact)
    , picture(picture)
    , version(version)
{
}

EkCardMsgArgs::EkCardMsgArgs(const EkCardMsgArgs &other) = default;
EkCardMsgArgs &EkCardMsgArgs::operator=(const EkCardMsgArgs &other) = default;
EkCardMsgArgs::~EkCardMsgArgs() = default;

EKSDK_END_NAMESPACE
