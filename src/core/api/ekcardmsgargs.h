#pragma once

#include "ekcard.h"
#include "ekcardmsgresultargs.h"
#include "ekcontact.h"

#include <QByteArray>

EKSDK_BEGIN_NAMESPACE

// A card answer: the card, its owner or the peer (ekid only), the picture bytes of a picture
// answer or the UTF-8 name of a built-in picture, and the version of a fetched card.
class EKSDK_EXPORT EkCardMsgArgs : public EkCardMsgResultArgs
{
public:
    EkCardMsgArgs();
    EkCardMsgArgs(EkObject *sender, EkCardResult result, EkCardType type, const EkCard &card,
                  const EkContact &contact, const QByteArray &picture, int version);
    EkCardMsgArgs(const EkCardMsgArgs &other);
    EkCardMsgArgs &operator=(const EkCardMsgArgs &other);
    ~EkCardMsgArgs() override;

    EkCard card;
    EkContact contact;
    QByteArray picture;
    int version = 0;
};

EKSDK_END_NAMESPACE

Q_DECLARE_METATYPE(EKSDK_NAMESPACE::EkCardMsgArgs)
