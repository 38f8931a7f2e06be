#pragma once

#include "eksdk_global.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

EKSDK_BEGIN_NAMESPACE

// What the customer register's sub-commands (42 to 54) share: three request bodies and three
// reply forms around one JSON document. Requests are [87][ekid][sub][body length][body], every
// body starting with the organisation id; replies are [87][ekid][sub][result][orgid][form].
class EKSDK_PRIVATE_EXPORT OrgCrmPacket
{
public:
    // The layout of a reply after its organisation id (offset 11).
    enum Form {
        EditReply, // [JSON length u16][JSON]: header 13
        FetchReply, // [date f64][JSON length u16][JSON]: header 21
        LongFetchReply, // [date f64][JSON length u32][JSON]: header 23
    };
    // How the reply's size must match its header and declared JSON length; a reply shorter than
    // both is refused either way.
    enum Fit {
        WholeOnly, // no byte after the document
        TrailingIgnored, // bytes after the document are ignored
    };

    static constexpr int kResultOffset = 6;
    static constexpr int kOrgIdOffset = 7;
    static constexpr int kFormOffset = 11;

    // [orgid][JSON length u16][JSON]; null (one log line naming method) when the JSON does not
    // fit its length.
    static QByteArray editRequest(quint8 subCommand, const QJsonObject &document, const QString &method);
    // [orgid]["lastdate" f64][0 u16]
    static QByteArray fetchRequest(quint8 subCommand, const QVariantMap &map);
    // [orgid]["lastdate" f64][JSON length u16][the map's document under documentKey]; null when
    // the JSON does not fit.
    static QByteArray selectorFetchRequest(
        quint8 subCommand, const QVariantMap &map, const QString &documentKey, const QString &method);

    // A JSON object as it is, a map converted; anything else gives the empty object.
    static QJsonObject document(const QVariant &value);
    // The map's "lastdate" as a day number; 0 when missing or not a number.
    static double lastDate(const QVariantMap &map);

    // What the result byte (offset 6) says of a reply, with its sub-command (offset 5).
    enum Header {
        Unreadable, // too short for either byte: the error line is written
        Refused, // result byte not 0: nothing to report
        Accepted,
    };
    static Header header(const QByteArray &packet, uchar &subCommand);
    // Adds to map the fetch date under dateKey (fetch forms), then "result": 0 with the document
    // under documentKey when the size fits, 1 and no document otherwise.
    static void readDocument(const QByteArray &packet, Form form, Fit fit, const QString &dateKey,
        const QString &documentKey, QVariantMap &map);

    // One warning for a reply whose size does not match its declared length: the sizes only,
    // never the bytes.
    static void logRefused(const QByteArray &packet, qint64 declared);

    // Queues a request on the session's TCP connection; a null packet is not sent.
    static void send(const QByteArray &packet);
};

EKSDK_END_NAMESPACE
