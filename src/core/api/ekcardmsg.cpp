/*
 * Passes card requests to protocol handlers looked up in the core, and turns the handlers' answers
 * into argument records emitted as signals. A request returns nothing to its caller; its answer
 * comes back through connections made in the EkCardMsgPrivate constructor. If the lookup finds no
 * handler, the request is dropped without a signal. Card messages use the kind numbers 0 to 3 in
 * both directions, so the send methods and slot_onGetExchangeCard must agree on them.
 */
#include "ekcardmsg.h"

#include "ekcardmsg_p.h"
#include "ekmetatypes.h"
#include "protocol_cardmsg.h"
#include "protocol_getcard.h"
#include "protocol_getothercard.h"
#include "protocol_savecard.h"
#include "sdkcore.h"

#include <QVariantMap>

EKSDK_BEGIN_NAMESPACE

namespace {

// Shared by the send methods and the parsing slots; changing it changes the text form in both
// directions.
const QString kSeparator = QStringLiteral(":");

Core *core()
{
    return Core::getInstance();
}

Protocol_cardMsg *cardMsgHandler()
{
    return core()->protocol<Protocol_cardMsg>(Protocol::CardMsg);
}

// A byte array, or a text's UTF-8 bytes; nothing for other values.
QByteArray pictureOf(const QVariant &value)
{
    // The type is tested first because QVariant would also convert other values: the number 5
    // would become the text "5" and pass for a picture.
    const int type = value.userType();
    if (type == QMetaType::QByteArray || type == QMetaType::QString)
        return value.toByteArray();
    return QByteArray();
}

} // namespace

EkCardMsgPrivate::EkCardMsgPrivate(EkCardMsg *q)
    : QObject()
    , q(q)
{
    // The signals are connected only here, so the protocols must be available from the core before
    // this object is created; one that is missing now stays unconnected.
    if (auto *getCard = core()->protocol<Protocol_getCard>(Protocol::GetCard))
        connect(getCard, &Protocol_getCard::result, this, &EkCardMsgPrivate::slot_onGetCard);
    if (auto *otherCard = core()->protocol<Protocol_getOtherCard>(Protocol::GetOtherCard))
        connect(otherCard, &Protocol_getOtherCard::recvOtherCard, this, &EkCardMsgPrivate::slot_onGetOtherCard);
    if (auto *saveCard = core()->protocol<Protocol_saveCard>(Protocol::SaveCard))
        connect(saveCard, &Protocol_saveCard::result, this, &EkCardMsgPrivate::slot_onGetSaveCardResult);
    if (auto *cardMsg = cardMsgHandler())
        connect(cardMsg, &Protocol_cardMsg::result, this, &EkCardMsgPrivate::slot_onGetExchangeCard);
}

void EkCardMsgPrivate::slot_onGetCard(uint iEkid, int iRet, int iType, QString raw_Cards, QVariant varCard,
                                      int version)
{
    EkCard card;
    card.parseString(raw_Cards, iEkid, kSeparator);
    // The contact carries just the id; the phone from the text is in card.phones.
    emit q->onGetCard(EkCardMsgArgs(q, EkCardResult(iRet), EkCardType(iType), card, EkContact(iEkid, QString(), 2),
                                    pictureOf(varCard), version));
}

void EkCardMsgPrivate::slot_onGetOtherCard(uint iEkid, int iRet, int iType, QString raw_Cards, QVariant varCard)
{
    EkCard card;
    // The short form has post before sex, the reverse of the full form, so the two parsers are not
    // interchangeable.
    card.parseOtherString(raw_Cards, iEkid, kSeparator);
    emit q->onGetOtherCard(EkCardMsgArgs(q, EkCardResult(iRet), EkCardType(iType), card,
                                         EkContact(iEkid, QString(), 2), pictureOf(varCard), 0));
}

void EkCardMsgPrivate::slot_onGetSaveCardResult(int iRet, int iType)
{
    emit q->onSaveSelfCardResult(EkCardMsgResultArgs(q, EkCardResult(iRet), EkCardType(iType)));
}

void EkCardMsgPrivate::slot_onGetExchangeCard(int iType, int iMsgId, uint iEkid, QVariant varCaption,
                                              QVariant varContent)
{
    EkCard card;
    QString caption;
    int result = Success;
    switch (iType) {
    // Kinds 0 and 3 carry a caption and the full text form. The parser gets id 0, so the card's
    // phone entry has ekid 0; the sender's id is in the contact of the emitted record.
    case 0:
    case 3:
        caption = varCaption.toString();
        card.parseString(varContent.toString(), 0, kSeparator);
        break;
    // An offer is read from a map by key, and a missing key gives an empty text. No phone entry is
    // made, so getDefaultContact returns its fallback for this card.
    case 1: {
        const QVariantMap offered = varCaption.toMap();
        card.name = offered.value(QStringLiteral("name")).toString();
        card.sex = offered.value(QStringLiteral("sex")).toString();
        card.address = offered.value(QStringLiteral("address")).toString();
        card.company = offered.value(QStringLiteral("company")).toString();
        break;
    }
    case 2:
        // A reply has its result number in the caption argument; a value that does not convert to
        // a number gives 0.
        result = varCaption.toInt();
        break;
    // Other kinds are still emitted, with an empty card and caption and the result Success.
    default:
        break;
    }
    emit q->onGetExchangeCard(EkCardMsgExchangeArgs(q, iMsgId, caption, card, EkContact(iEkid, QString(), 2),
                                                    EkCardResult(result), EkCardType(iType), QByteArray()));
}

EkCardMsg::EkCardMsg()
    : d(nullptr)
{
    // Lets the operations be invoked by name.
    ekRegisterMetaType<EkCardType>("EkCardType");
    ekRegisterMetaType<EkCardResult>("EkCardResult");
    d = new EkCardMsgPrivate(this);
}

EkCardMsg::~EkCardMsg()
{
    // The private half has no QObject parent, so it is deleted here; that also ends its
    // connections to the handlers.
    delete d;
}

void EkCardMsg::getCard(EkContact contact, EkCardType type, int version)
{
    if (auto *handler = core()->protocol<Protocol_getCard>(Protocol::GetCard))
        handler->getCard(contact.ekid, type, version);
}

void EkCardMsg::getOtherCard(EkContact contact, EkCardType type)
{
    if (auto *handler = core()->protocol<Protocol_getOtherCard>(Protocol::GetOtherCard))
        handler->getOtherCard(contact.ekid, type);
}

// Hands over the fourteen positions as a list, not as joined text. The three saves share one
// handler call and differ in the type and in the data that goes with it.
void EkCardMsg::saveSelfCard(EkCard card)
{
    if (auto *handler = core()->protocol<Protocol_saveCard>(Protocol::SaveCard))
        handler->saveCard(NameCard, card.toStringList());
}

void EkCardMsg::saveSelfCardImage(QByteArray image)
{
    if (auto *handler = core()->protocol<Protocol_saveCard>(Protocol::SaveCard))
        handler->saveCard(CardImage, image);
}

void EkCardMsg::saveSelfSysPic(QString name)
{
    if (auto *handler = core()->protocol<Protocol_saveCard>(Protocol::SaveCard))
        handler->saveCard(SysPic, name);
}

// Sends kind 1. The four texts have no keys here, so their order, name, sex, address, company, is
// what identifies them to the handler.
void EkCardMsg::startExchangeCard(int msgId, EkContact contact, EkCard card)
{
    if (auto *handler = cardMsgHandler())
        handler->sendCardMsg(1, msgId, contact.ekid, QStringList({card.name, card.sex, card.address, card.company}),
                             QVariant());
}

// Sends kind 2. The result goes as a plain int in the caption argument, where the receiving slot
// reads it with toInt.
void EkCardMsg::responsExchangeCard(int msgId, EkContact contact, EkCardResult result)
{
    if (auto *handler = cardMsgHandler())
        handler->sendCardMsg(2, msgId, contact.ekid, int(result), QVariant());
}

// The text form holds just the first phone entry, so further entries, the group and the department
// name are not sent.
void EkCardMsg::sendCard(int msgId, EkContact contact, EkCard card, QString caption)
{
    if (auto *handler = cardMsgHandler())
        handler->sendCardMsg(3, msgId, contact.ekid, caption.isEmpty() ? card.name : caption, card.toString(kSeparator));
}

// Differs from sendCard in the kind alone; the receiving slot parses both alike, and the type of
// the emitted record tells them apart.
void EkCardMsg::sendCardMsg(int msgId, EkContact contact, EkCard card, QString caption)
{
    if (auto *handler = cardMsgHandler())
        handler->sendCardMsg(0, msgId, contact.ekid, caption.isEmpty() ? card.name : caption, card.toString(kSeparator));
}

EKSDK_END_NAMESPACE
