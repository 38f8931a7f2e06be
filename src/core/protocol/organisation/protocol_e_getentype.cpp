/*
 * Fetches the list of organisation types and reports it through recvEnType. The request takes no
 * input and is the same each time; the answer is a result byte, a count byte and that many
 * entries, which readEntry takes one by one from the shared reader. If one entry cannot be read,
 * parse stops before the signal and the entries already gathered are dropped.
 */
#include "protocol_e_getentype.h"

#include "ekwirereader.h"
#include "ekwirewriter.h"
#include "enterprisefields.h"
#include "enterprisepacket.h"

#include <QVariantList>
#include <QVariantMap>

EKSDK_BEGIN_NAMESPACE

namespace {
const quint8 kSubCommand = 19;
const int kResultOffset = 6;
const int kUnreadEntryField = 4;

bool readEntry(EkWireReader &reader, const QByteArray &packet, QVariantMap &entry)
{
    // Read and thrown away: the text's length byte comes right behind these 4 bytes.
    reader.bytesCut(kUnreadEntryField);
    uchar length = 0;
    if (!EnterprisePacket::byte(reader, packet, length))
        return false;
    entry.insert(QStringLiteral("text"), EnterprisePacket::text(reader, length));
    entry.insert(QStringLiteral("type"), EnterprisePacket::text(reader, reader.i32Padded()));
    if (reader.failed()) {
        EnterprisePacket::logMalformed(packet, reader.pos());
        return false;
    }
    return true;
}
} // namespace

Protocol_E_getEnType::Protocol_E_getEnType(QObject *parent)
    : QObject(parent)
{
}

QByteArray Protocol_E_getEnType::enTypeRequest()
{
    EkWireWriter body;
    body.i32(0);
    // The last argument puts 0 in the header as the account number, so the request does not depend
    // on a log-in.
    return EnterprisePacket::request(kSubCommand, body, 0);
}

void Protocol_E_getEnType::getEnType()
{
    EnterpriseFields::send(enTypeRequest());
}

// [87][ekid][19][result][count][entries: 4 unread, text t8, type t32]
bool Protocol_E_getEnType::parse(QByteArray packet)
{
    EkWireReader reader(packet, qMin(kResultOffset, packet.size()));
    uchar result = 0;
    if (!EnterprisePacket::byte(reader, packet, result))
        return false;
    QVariantMap map;
    map.insert(QStringLiteral("result"), int(result));
    // On another result "count" and "entypelist" are absent from the map, so receivers must look
    // at "result" first.
    if (result == 0) {
        uchar count = 0;
        if (!EnterprisePacket::byte(reader, packet, count))
            return false;
        QVariantList entries;
        for (int i = 0; i < count; ++i) {
            QVariantMap entry;
            if (!readEntry(reader, packet, entry))
                return false;
            entries.append(entry);
        }
        map.insert(QStringLiteral("count"), int(count));
        map.insert(QStringLiteral("entypelist"), entries);
    }
    emit recvEnType(QVariant(map));
    return true;
}

EKSDK_END_NAMESPACE
