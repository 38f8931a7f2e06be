/*
 * Requests a list of application records and decodes it into maps. FuncListPacket handles the head
 * of both directions; parse then takes a count byte and calls readRecord that many times on the
 * same ServiceReply, whose position moves on with each read. The small read helpers take one field
 * and store it under a key, so readRecord is in effect the wire layout written as code. The signal
 * goes out once, after the last record.
 */
#include "protocol_getenterprisefunclist.h"

#include "funclistpacket.h"
#include "servicejson.h"
#include "servicereply.h"
#include "servicerequest.h"

#include <QVariantList>
#include <QVariantMap>

EKSDK_BEGIN_NAMESPACE

namespace {

const QString kClass = QStringLiteral("Protocol_getEnterpriseFuncList");

// Like the other helpers below, it stores the value only after a successful read and returns false
// otherwise, which lets readRecord chain the calls with && and ||.
bool readByte(ServiceReply &reply, QVariantMap &record, const char *key)
{
    int value = 0;
    if (!reply.byte(value))
        return false;
    record.insert(QLatin1String(key), value);
    return true;
}

bool readText8(ServiceReply &reply, QVariantMap &record, const char *key)
{
    QString text;
    if (!reply.text8(text))
        return false;
    record.insert(QLatin1String(key), text);
    return true;
}

// Takes the field as raw bytes behind a two-byte length and converts them afterwards, where
// readText8 gets a finished text from the reply.
bool readText16(ServiceReply &reply, QVariantMap &record, const char *key)
{
    QByteArray bytes;
    if (!reply.block16(bytes))
        return false;
    record.insert(QLatin1String(key), ServiceReply::textOf(bytes));
    return true;
}

// A one-byte length, then a JSON object (its text holds no zero byte).
bool readJson8(ServiceReply &reply, QVariantMap &record, const char *key)
{
    // The JSON arrives as text, but the parser is given bytes, so it is turned back into UTF-8
    // first.
    QString json;
    if (!reply.text8(json))
        return false;
    record.insert(QLatin1String(key), ServiceJson::parse(json.toUtf8()));
    return true;
}

} // namespace

Protocol_getEnterpriseFuncList::Protocol_getEnterpriseFuncList(QObject *parent)
    : QObject(parent)
{
}

// [head][id i32][usernotype][userno latin8][datetime double]
QByteArray Protocol_getEnterpriseFuncList::funcListRequest(const QVariant &map)
{
    const QVariantMap values = map.toMap();
    EkWireWriter writer
        = FuncListPacket::start(GetEnterpriseFuncList, values, kClass, QStringLiteral("getEnterpriseFuncList"));
    // Keys absent from the map do not shorten the packet: a missing "userno" still writes its
    // length byte with 0, and a missing "datetime" writes 0.0.
    writer.i32(ServiceRequest::int32Of(values.value(QStringLiteral("id"))))
        .u8(ServiceRequest::byteOf(values.value(QStringLiteral("usernotype"))))
        .text8(values.value(QStringLiteral("userno")).toString().toLatin1())
        .f64(values.value(QStringLiteral("datetime")).toDouble());
    return writer.packet();
}

void Protocol_getEnterpriseFuncList::getEnterpriseFuncList(QVariant map)
{
    ServiceRequest::send(funcListRequest(map));
}

// [curcount][id i32][caption t8][memo t16][url t8][jpgname t32][itype][showorder i32]
// [datetime double][prnno i32][functype][mode][parameter json8][requesttype][editmode]
// [editurl t16][istatus]
bool Protocol_getEnterpriseFuncList::readRecord(ServiceReply &reply, QVariantMap &record)
{
    if (!readByte(reply, record, "curcount"))
        return false;
    record.insert(QStringLiteral("id"), reply.int32());
    if (!readText8(reply, record, "caption") || !readText16(reply, record, "memo") || !readText8(reply, record, "url"))
        return false;
    // The icon name is the one field of a record with a four-byte length, so it is read in place
    // and not through a helper.
    QString icon;
    if (!reply.text32(icon))
        return false;
    record.insert(QStringLiteral("jpgname"), icon);
    if (!readByte(reply, record, "itype"))
        return false;
    record.insert(QStringLiteral("showorder"), reply.int32());
    record.insert(QStringLiteral("datetime"), reply.float64());
    record.insert(QStringLiteral("prnno"), reply.int32());
    // The order of these calls is the order on the wire. Evaluation stops at the first failed
    // read, and the false result makes parse give up the answer.
    return readByte(reply, record, "functype") && readByte(reply, record, "mode")
        && readJson8(reply, record, "parameter") && readByte(reply, record, "requesttype")
        && readByte(reply, record, "editmode") && readText16(reply, record, "editurl")
        && readByte(reply, record, "istatus");
}

// [head][result][count][records]; one incomplete record drops the whole answer.
bool Protocol_getEnterpriseFuncList::parse(QByteArray packet)
{
    if (!Protocol::parse(packet))
        return false;
    ServiceReply reply(packet, GetEnterpriseFuncList);
    QVariantMap map;
    if (!FuncListPacket::readHead(reply, map))
        return false;
    if (FuncListPacket::succeeded(map)) {
        int count = 0;
        if (!reply.byte(count))
            return false;
        QVariantList records;
        // Records carry no length of their own, so the next one can be found only by reading the
        // current one completely; a bad record cannot be skipped. The count is a single byte,
        // which limits one answer to 255 records. With a count of 0 the map still gets an empty
        // "funclist", while a failed answer has no such key.
        for (int i = 0; i < count; ++i) {
            QVariantMap record;
            if (!readRecord(reply, record))
                return false;
            records.append(record);
        }
        map.insert(QStringLiteral("funclist"), records);
    }
    emit recvEnterpriseFuncList(map);
    return true;
}

EKSDK_END_NAMESPACE
