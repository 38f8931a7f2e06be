#pragma once

#include "ekcard.h"
#include "ekcardmsgargs.h"
#include "ekcardmsgexchangeargs.h"
#include "ekcardmsgresultargs.h"
#include "ekcardtype.h"
#include "ekcontact.h"
#include "ekobject.h"
#include "eksingleton.h"

#include <QByteArray>
#include <QObject>
#include <QString>

EKSDK_BEGIN_NAMESPACE

class EkCardMsgPrivate;

// Business cards: saving the own card, fetching others' cards, sending cards in chat and the
// steps of a card exchange (the library keeps no record of an exchange; msgId and the peers tie
// its messages together). Answers arrive as signals on the main thread.
class EKSDK_EXPORT EkCardMsg : public QObject, public EkObject, public EkSingleton<EkCardMsg>
{
    Q_OBJECT
    friend class EkSingleton<EkCardMsg>;

public:
    ~EkCardMsg() override;

    // The card of contact.ekid in the given kind; answer: onGetCard (successful answers only).
    Q_INVOKABLE void getCard(EkContact contact, EkCardType type, int version);
    // Another user's card as text or raw content; answer: onGetOtherCard (successful answers only).
    Q_INVOKABLE void getOtherCard(EkContact contact, EkCardType type);
    // Answer of the three saves: onSaveSelfCardResult.
    Q_INVOKABLE void saveSelfCard(EkCard card);
    Q_INVOKABLE void saveSelfCardImage(QByteArray image);
    Q_INVOKABLE void saveSelfSysPic(QString name);
    // Offers the own name, sex, address and company and asks for the peer's card.
    Q_INVOKABLE void startExchangeCard(int msgId, EkContact contact, EkCard card);
    Q_INVOKABLE void responsExchangeCard(int msgId, EkContact contact, EkCardResult result);
    // A card on its own (kind 3) and a card as a chat message (kind 0); an empty caption is
    // replaced by the card's name. A caption over 255 bytes of UTF-8 is not sent (one log line).
    Q_INVOKABLE void sendCard(int msgId, EkContact contact, EkCard card, QString caption);
    Q_INVOKABLE void sendCardMsg(int msgId, EkContact contact, EkCard card, QString caption);

signals:
    void onGetCard(EkCardMsgArgs arg);
    void onGetOtherCard(EkCardMsgArgs arg);
    void onSaveSelfCardResult(EkCardMsgResultArgs arg);
    void onGetExchangeCard(EkCardMsgExchangeArgs arg);

private:
    EkCardMsg();

    EkCardMsgPrivate *d;
};

EKSDK_END_NAMESPACE
