#pragma once

#include "ekargs.h"
#include "ekcardtype.h"

EKSDK_BEGIN_NAMESPACE

// The result of a card request: 0 success or the code received, and the card kind (the
// card-message kind in exchange records).
class EKSDK_EXPORT EkCardMsgResultArgs : public EkArgs
{
public:
    EkCardMsgResultArgs();
    EkCardMsgResultArgs(EkObject *sender, EkCardResult result, EkCardType type);
    EkCardMsgResultArgs(const EkCardMsgResultArgs &other);
    EkCardMsgResultArgs &operator=(const EkCardMsgResultArgs &other);
    ~EkCardMsgResultArgs() override;

    EkCardResult result = Success;
    EkCardType type = NameCard;
};

EKSDK_END_NAMESPACE

Q_DECLARE_METATYPE(EKSDK_NAMESPACE::EkCardMsgResultArgs)
