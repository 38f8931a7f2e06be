/*
 * Packs the request bodies and unpacks the replies around one JSON document, without keeping any
 * state: what a reply holds goes into the caller's map. Each request body starts with the
 * organisation id and is framed by EnterprisePacket::request. For a reply, header comes first and
 * readDocument after it, because readDocument does not look at the result byte itself.
 */
#include "orgcrmpacket.h"

#include "eklog.h"
#include "ekpacketcheck.h"
#include "ekutils.h"
#include "ekwirereader.h"
#include "ekwirewriter.h"
#include "enterprisepacket.h"
#include "protocol.h"
#include "sdkcore.h"

EKSDK_BEGIN_NAMESPACE

namespace {

const QString kClassName = QStringLiteral("Protocol_Enterprise");

// Bytes before the JSON, counted from the form's offset 11: 11 + 2 = 13, 11 + 8 + 2 = 21 and 11 +
// 8 + 4 = 23.
int headerSize(OrgCrmPacket::Form form)
{
    switch (form) {
    case OrgCrmPacket::EditReply:
        return 13;
    case OrgCrmPacket::FetchReply:
        return 21;
    case OrgCrmPacket::LongFetchReply:
        return 23;
    }
    return 13;
}

// The sizes are 64 bits wide so that a u32 length near its maximum plus the header does not
// overflow.
bool fits(qint64 size, qint64 needed, OrgCrmPacket::Fit fit)
{
    return fit == OrgCrmPacket::WholeOnly ? size == needed : size >= needed;
}

} // namespace

QByteArray OrgCrmPacket::editRequest(quint8 subCommand, const QJsonObject &document, const QString &method)
{
    EkWireWriter body(kClassName, method);
    body.i32(EnterprisePacket::orgId()).text16(EnterprisePacket::jsonText(document));
    return EnterprisePacket::request(subCommand, body);
}

QByteArray OrgCrmPacket::fetchRequest(quint8 subCommand, const QVariantMap &map)
{
    EkWireWriter body;
    body.i32(EnterprisePacket::orgId()).f64(lastDate(map)).u16(0);
    return EnterprisePacket::request(subCommand, body);
}

QByteArray OrgCrmPacket::selectorFetchRequest(
    quint8 subCommand, const QVariantMap &map, const QString &documentKey, const QString &method)
{
    EkWireWriter body(kClassName, method);
    body.i32(EnterprisePacket::orgId())
        .f64(lastDate(map))
        .text16(EnterprisePacket::jsonText(document(map.value(documentKey))));
    return EnterprisePacket::request(subCommand, body);
}

QJsonObject OrgCrmPacket::document(const QVariant &value)
{
    // The exact type is tested, so a value that QVariant could merely convert, such as a text,
    // gives the empty object.
    if (value.userType() == QMetaType::QJsonObject)
        return value.toJsonObject();
    if (value.userType() == QMetaType::QVariantMap)
        return QJsonObject::fromVariantMap(value.toMap());
    if (value.userType() == QMetaType::QVariantHash)
        return QJsonObject::fromVariantHash(value.toHash());
    return QJsonObject();
}

double OrgCrmPacket::lastDate(const QVariantMap &map)
{
    bool isNumber = false;
    const double value = map.value(QStringLiteral("lastdate")).toDouble(&isNumber);
    // A numeric text counts as a number too, since QVariant converts it: "12.5" gives 12.5.
    return isNumber ? value : 0.0;
}

OrgCrmPacket::Header OrgCrmPacket::header(const QByteArray &packet, uchar &subCommand)
{
    uchar result = 0;
    // The result has the higher offset and is read first: a packet of six bytes is Unreadable, and
    // subCommand keeps the caller's value.
    if (!EkUtils::getOnebyte(packet, kResultOffset, result, Protocol::Enterprise)
        || !EkUtils::getOnebyte(packet, 5, subCommand, Protocol::Enterprise))
        return Unreadable;
    return result == 0 ? Accepted : Refused;
}

void OrgCrmPacket::readDocument(
    const QByteArray &packet, Form form, Fit fit, const QString &dateKey, const QString &documentKey, QVariantMap &map)
{
    EkWireReader reader(packet, qMin(int(kFormOffset), packet.size()));
    if (form != EditReply) {
        // A date the reply does not hold whole reads as 0.
        const QByteArray date = reader.bytesCut(8);
        // Inserted before the size is checked, so the date is in the map even when the reply ends
        // as result 1.
        map.insert(dateKey, date.size() == 8 ? EkUtils::bytesToDouble(date) : 0.0);
    }
    const qint64 length = form == LongFetchReply ? qint64(reader.u32Padded()) : qint64(reader.u16Padded());
    const int header = headerSize(form);
    // A long fetch reply declaring 100 bytes needs 123: one of 125 passes with TrailingIgnored but
    // not with WholeOnly. A packet shorter than its header fails either way, whatever length was
    // read.
    if (!fits(packet.size(), header + length, fit)) {
        logRefused(packet, header + length);
        map.insert(QStringLiteral("result"), 1);
        return;
    }
    map.insert(QStringLiteral("result"), 0);
    map.insert(documentKey, EnterprisePacket::jsonObject(packet.mid(header, int(length))));
}

void OrgCrmPacket::logRefused(const QByteArray &packet, qint64 declared)
{
    // The declared size can exceed an int for a u32 length, so it is capped at the packet's size
    // before the cast.
    if (EkPacketCheck::note(EkPacketCheck::Refused, int(qMin<qint64>(declared, packet.size()))))
        return;
    EkLog_Warning(QStringLiteral("eksdk"),
        QStringLiteral("protocol:%1 sub:%2 length:%3 declared:%4 refused")
            .arg(int(Protocol::Enterprise))
            .arg(packet.size() > 5 ? int(uchar(packet.at(5))) : -1)
            .arg(packet.size())
            .arg(declared));
}

void OrgCrmPacket::send(const QByteArray &packet)
{
    if (!packet.isEmpty())
        Core::getInstance()->sendTcp(packet);
}

EKSDK_END_NAMESPACE
