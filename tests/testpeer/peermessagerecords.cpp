/*
 * Translates three message records to JSON and back with one pair of functions for each, which
 * registerConverters() hands to PeerRecords. Dates and text lists go through shared helpers and so
 * look the same wherever they occur. Reading is lenient: a member that is missing or has the wrong
 * JSON type gives a fallback value, and none of the functions reports a failure.
 */
#include "peermessagerecords.h"

#include "ekcirclemessageargs.h"
#include "ekmessageargs.h"
#include "ekmessagestatusargs.h"
#include "peerconverters.h"
#include "peerrecords.h"

#include <QJsonArray>
#include <QJsonObject>

using namespace EKSDK_NAMESPACE;
using PeerRecords::contactFromJson;
using PeerRecords::contactToJson;

namespace {

// An invalid date goes out as null, which dateFromJson() turns into an invalid date again.
QJsonValue dateToJson(const QDateTime &value)
{
    if (!value.isValid())
        return QJsonValue();
    // Qt writes a local time without its offset, and a reader in another zone would take it for a
    // different moment. Fixing the offset first makes 12:00 in a zone two hours ahead of UTC come
    // out as 12:00:00.000+02:00. Other time specs are written as they are.
    const QDateTime withOffset
        = value.timeSpec() == Qt::LocalTime ? value.toOffsetFromUtc(value.offsetFromUtc()) : value;
    return withOffset.toString(Qt::ISODateWithMs);
}

QDateTime dateFromJson(const QJsonValue &json)
{
    // Null, a number or a missing member gives an invalid date, and so does a text that is not in
    // ISO format.
    return json.isString() ? QDateTime::fromString(json.toString(), Qt::ISODateWithMs) : QDateTime();
}

QStringList textsFromJson(const QJsonValue &json)
{
    QStringList texts;
    // An item that is no text becomes an empty one instead of being skipped, so positions are
    // kept: ["a", 1, "b"] gives three texts. A value that is no array gives an empty list.
    for (const QJsonValue &item : json.toArray())
        texts.append(item.toString());
    return texts;
}

QJsonValue messageToJson(const EkMessageArgs &args)
{
    QJsonObject extraMap;
    for (auto it = args.extraMap.constBegin(); it != args.extraMap.constEnd(); ++it)
        extraMap.insert(it.key(), it.value());
    // A null uuid would print as a row of zeros, so it is sent as an empty text; QUuid reads that
    // back as null.
    return QJsonObject { { QStringLiteral("contact"), contactToJson(args.contact) },
        { QStringLiteral("uuid"), args.uuid.isNull() ? QString() : args.uuid.toString() },
        { QStringLiteral("msgid"), args.msgid }, { QStringLiteral("type"), int(args.type) },
        { QStringLiteral("msg"), args.msg }, { QStringLiteral("sendDate"), dateToJson(args.sendDate) },
        { QStringLiteral("status"), args.status },
        { QStringLiteral("extraList"), QJsonArray::fromStringList(args.extraList) },
        { QStringLiteral("uuidList"), QJsonArray::fromStringList(args.uuidList) },
        { QStringLiteral("extraMap"), extraMap }, { QStringLiteral("toEkid"), args.toEkid },
        { QStringLiteral("sign"), args.sign }, { QStringLiteral("tag"), args.getTag() } };
}

EkMessageArgs messageFromJson(const QJsonValue &json)
{
    const QJsonObject object = json.toObject();
    // These members are set through the constructor, the rest one by one below. A missing sendDate
    // is passed on as an invalid date, not as the current time.
    EkMessageArgs args(nullptr, contactFromJson(object.value(QStringLiteral("contact"))),
        QUuid(object.value(QStringLiteral("uuid")).toString()), object.value(QStringLiteral("msgid")).toString(),
        object.value(QStringLiteral("type")).toInt(), object.value(QStringLiteral("msg")).toString(),
        dateFromJson(object.value(QStringLiteral("sendDate"))));
    // The value the constructor gave serves as the fallback, so a request that leaves status out
    // does not overwrite it with 0.
    args.status = object.value(QStringLiteral("status")).toInt(args.status);
    args.extraList = textsFromJson(object.value(QStringLiteral("extraList")));
    args.uuidList = textsFromJson(object.value(QStringLiteral("uuidList")));
    const QJsonObject extraMap = object.value(QStringLiteral("extraMap")).toObject();
    // A value that is no text is stored as an empty one, while its key is kept.
    for (auto it = extraMap.constBegin(); it != extraMap.constEnd(); ++it)
        args.extraMap.insert(it.key(), it.value().toString());
    args.toEkid = object.value(QStringLiteral("toEkid")).toString();
    args.sign = object.value(QStringLiteral("sign")).toInt();
    args.setTag(object.value(QStringLiteral("tag")).toInt());
    return args;
}

QJsonValue statusToJson(const EkMessageStatusArgs &args)
{
    return QJsonObject { { QStringLiteral("status"), args.status },
        { QStringLiteral("contact"), contactToJson(args.contact) },
        { QStringLiteral("uuid"), args.uuid.isNull() ? QString() : args.uuid.toString() },
        { QStringLiteral("time"), args.time } };
}

EkMessageStatusArgs statusFromJson(const QJsonValue &json)
{
    const QJsonObject object = json.toObject();
    EkMessageStatusArgs args;
    // As in messageFromJson(), the default-constructed record supplies the status when the member
    // is missing.
    args.status = object.value(QStringLiteral("status")).toInt(args.status);
    args.contact = contactFromJson(object.value(QStringLiteral("contact")));
    args.uuid = QUuid(object.value(QStringLiteral("uuid")).toString());
    // The time of this record is a plain number in both directions, unlike the ISO texts of the
    // other two, and reads as 0 when missing.
    args.time = object.value(QStringLiteral("time")).toDouble();
    return args;
}

QJsonValue circleMessageToJson(const EkCircleMessageArgs &args)
{
    return QJsonObject { { QStringLiteral("circleid"), args.circleid }, { QStringLiteral("msgid"), args.msgid },
        { QStringLiteral("uuid"), args.uuid }, { QStringLiteral("msg"), args.msg },
        { QStringLiteral("type"), int(args.type) }, { QStringLiteral("status"), args.status },
        { QStringLiteral("senderEkid"), args.senderEkid }, { QStringLiteral("time"), dateToJson(args.time) },
        { QStringLiteral("extraList"), QJsonArray::fromStringList(args.extraList) } };
}

EkCircleMessageArgs circleMessageFromJson(const QJsonValue &json)
{
    const QJsonObject object = json.toObject();
    EkCircleMessageArgs args;
    // The ids passed to toInt() as fallbacks keep the record's own defaults when the members are
    // missing or are no integers.
    args.circleid = object.value(QStringLiteral("circleid")).toInt(args.circleid);
    args.msgid = object.value(QStringLiteral("msgid")).toInt(args.msgid);
    args.uuid = object.value(QStringLiteral("uuid")).toString();
    args.msg = object.value(QStringLiteral("msg")).toString();
    // Only the low eight bits are kept, so 300 would be stored as 44.
    args.type = uchar(object.value(QStringLiteral("type")).toInt());
    args.status = object.value(QStringLiteral("status")).toInt();
    args.senderEkid = object.value(QStringLiteral("senderEkid")).toInt(args.senderEkid);
    // A missing time keeps what the record's constructor set, whereas an explicit null makes the
    // date invalid. Without the check both would make it invalid.
    if (object.contains(QStringLiteral("time")))
        args.time = dateFromJson(object.value(QStringLiteral("time")));
    args.extraList = textsFromJson(object.value(QStringLiteral("extraList")));
    return args;
}

} // namespace

void PeerMessageRecords::registerConverters(PeerConverters &converters)
{
    // Each record gets both directions, so it can be an argument of a call as well as its result.
    PeerRecords::registerRecord<EkMessageArgs>(converters, "EkMessageArgs", messageToJson, messageFromJson);
    PeerRecords::registerRecord<EkMessageStatusArgs>(converters, "EkMessageStatusArgs", statusToJson, statusFromJson);
    PeerRecords::registerRecord<EkCircleMessageArgs>(
        converters, "EkCircleMessageArgs", circleMessageToJson, circleMessageFromJson);
}
