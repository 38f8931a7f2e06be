/*
 * Turns cards, contact lists and the card message records into JSON, and cards and contact lists
 * back again. One table of keys and members drives both directions for a card's texts. The message
 * records build on each other: the result fields come first, the card message adds its own to that
 * object, and the exchange message adds two more.
 */
#include "peercardrecords.h"

#include "ekcard.h"
#include "ekcardmsgexchangeargs.h"
#include "ekcardtype.h"
#include "ekcontactlistargs.h"
#include "peerconverters.h"
#include "peerrecords.h"

#include <QJsonArray>
#include <QJsonObject>

using namespace EKSDK_NAMESPACE;
using PeerRecords::contactFromJson;
using PeerRecords::contactToJson;

namespace {

// The card's texts with their keys, in the order of the text form (group and deptname after).
struct CardText
{
    const char *key;
    // A pointer to a member, so that card.*text.field names the same text in whichever card is at
    // hand, for reading as well as writing.
    QString EkCard::*field;
};

// An entry added here is both written and read without further code. Members that are not a
// QString, such as phones, need their own lines in cardToJson and cardFromJson.
const CardText kCardTexts[] = {
    { "name", &EkCard::name },
    { "sex", &EkCard::sex },
    { "post", &EkCard::post },
    { "company", &EkCard::company },
    { "address", &EkCard::address },
    { "tel", &EkCard::tel },
    { "email", &EkCard::email },
    { "notes", &EkCard::notes },
    { "profession", &EkCard::profession },
    { "homepage", &EkCard::homepage },
    { "fax", &EkCard::fax },
    { "age", &EkCard::age },
    { "nickname", &EkCard::nickname },
    { "group", &EkCard::group },
    { "deptname", &EkCard::deptname },
};

QJsonValue contactsToJson(const QList<EkContact> &contacts)
{
    QJsonArray array;
    for (const EkContact &contact : contacts)
        array.append(contactToJson(contact));
    return array;
}

// Anything but an array gives an empty list, since toArray() is then empty.
QList<EkContact> contactsFromJson(const QJsonValue &json)
{
    QList<EkContact> contacts;
    for (const QJsonValue &item : json.toArray())
        contacts.append(contactFromJson(item));
    return contacts;
}

QJsonValue cardToJson(const EkCard &card)
{
    QJsonObject object;
    for (const CardText &text : kCardTexts)
        object.insert(QLatin1String(text.key), card.*text.field);
    object.insert(QStringLiteral("phones"), contactsToJson(card.phones));
    return object;
}

// Has no way to fail: a key that is missing, misspelt or not a text leaves that member empty, and
// a value that is no object gives a card with nothing filled in.
EkCard cardFromJson(const QJsonValue &json)
{
    const QJsonObject object = json.toObject();
    EkCard card;
    for (const CardText &text : kCardTexts)
        card.*text.field = object.value(QLatin1String(text.key)).toString();
    card.phones = contactsFromJson(object.value(QStringLiteral("phones")));
    return card;
}

// Returns a QJsonObject, not a QJsonValue, so that cardMsgToObject can go on inserting into it.
QJsonObject resultToObject(const EkCardMsgResultArgs &args)
{
    return { { QStringLiteral("result"), int(args.result) }, { QStringLiteral("type"), int(args.type) } };
}

QJsonObject cardMsgToObject(const EkCardMsgArgs &args)
{
    QJsonObject object = resultToObject(args);
    object.insert(QStringLiteral("card"), cardToJson(args.card));
    object.insert(QStringLiteral("contact"), contactToJson(args.contact));
    // JSON has no type for raw bytes, so the picture travels as base64, which is plain ASCII and
    // survives fromLatin1 unchanged.
    object.insert(QStringLiteral("picture"), QString::fromLatin1(args.picture.toBase64()));
    object.insert(QStringLiteral("version"), args.version);
    return object;
}

QJsonValue exchangeToJson(const EkCardMsgExchangeArgs &args)
{
    QJsonObject object = cardMsgToObject(args);
    object.insert(QStringLiteral("msgId"), args.msgId);
    object.insert(QStringLiteral("caption"), args.caption);
    return object;
}

QJsonValue contactListToJson(const EkContactListArgs &args)
{
    QJsonArray cards;
    for (const EkCard &card : args.cards)
        cards.append(cardToJson(card));
    return QJsonObject { { QStringLiteral("result"), int(args.result) }, { QStringLiteral("backupid"), args.backupid },
        { QStringLiteral("cards"), cards } };
}

} // namespace

// EkCard and the contact list get a function for each direction. The message and list arguments
// get only a writer, so they can be sent out but are given no way to be read from JSON.
void PeerCardRecords::registerConverters(PeerConverters &converters)
{
    PeerRecords::registerRecord<EkCard>(converters, "EkCard", cardToJson, cardFromJson);
    PeerRecords::registerEnum<EkCardType>(converters, "EkCardType", 0, 255);
    PeerRecords::registerEnum<EkCardResult>(converters, "EkCardResult", -65536, 65535);
    // The lambda wraps the helper's QJsonObject in the QJsonValue that the other writers return.
    PeerRecords::registerRecord<EkCardMsgResultArgs>(converters, "EkCardMsgResultArgs",
        [](const EkCardMsgResultArgs &args) { return QJsonValue(resultToObject(args)); });
    PeerRecords::registerRecord<EkCardMsgArgs>(
        converters, "EkCardMsgArgs", [](const EkCardMsgArgs &args) { return QJsonValue(cardMsgToObject(args)); });
    PeerRecords::registerRecord<EkCardMsgExchangeArgs>(converters, "EkCardMsgExchangeArgs", exchangeToJson);
    PeerRecords::registerRecord<EkContactListArgs>(converters, "EkContactListArgs", contactListToJson);
    PeerRecords::registerRecord<QList<EkContact>>(converters, "QList<EkContact>", contactsToJson, contactsFromJson);
}
