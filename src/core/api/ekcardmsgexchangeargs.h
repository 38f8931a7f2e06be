#pragma once

#include "ekcardmsgargs.h"

#include <QString>

EKSDK_BEGIN_NAMESPACE

// A card message from a peer (command 83): the sender's message id and caption on top of the card
// answer; its type is the card-message kind.
class EKSDK_EXPORT EkCardMsgExchangeArgs : public EkCardMsgArgs
{
public:
    EkCardMsgExchangeArgs();
    EkCardMsgExchangeArgs(EkObject *sender, int msgId, const QString &caption, const EkCard &card,
                          const EkContact &contact, EkCardResult result, EkCardType type, const QByteArray &picture);
    EkCardMsgExchangeArgs(const EkCardMsgExchangeArgs &other);
    EkCardMsgExchangeArgs &operator=(const EkCardMsgExchangeArgs &other);
    ~EkCardMsgExchangeArgs() override;

    int msgId = 0;
    QString caption;
};

EKSDK_END_NAMESPACE

Q_DECLARE_METATYPE(EKSDK_NAMESPACE::EkCardMsgExchangeArgs)
