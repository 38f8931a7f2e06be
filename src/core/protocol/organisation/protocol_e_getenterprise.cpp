/*
 * Looks up organisations by the text given as "content" and reports them through recvEnList.
 * enterpriseRequest wraps that text in JSON under "tel"; parse goes straight to the result byte,
 * then lets readEntry consume one entry after another from a shared reader. The answer is taken
 * whole or not at all: an entry that cannot be read ends parse before the signal.
 */
#include "protocol_e_getenterprise.h"

#include "ekwirereader.h"
#include "ekwirewriter.h"
#include "enterprisefields.h"
#include "enterprisepacket.h"

#include <QJsonObject>
#include <QVariantList>

EKSDK_BEGIN_NAMESPACE

namespace {
const quint8 kSubCommand = 8;
// The result follows 87 (1 byte), the account number (4) and the sub-command (1): 1 + 4 + 1 = 6.
const int kResultOffset = 6;

bool readEntry(EkWireReader &reader, const QByteArray &packet, QVariantMap &entry)
{
    entry.insert(QStringLiteral("orgid"), QString::number(reader.i32Padded()));
    entry.insert(QStringLiteral("version"), QString::number(reader.i32Padded()));
    uchar length = 0;
    if (!EnterprisePacket::byte(reader, packet, length))
        return false;
    entry.insert(QStringLiteral("shortname"), EnterprisePacket::text(reader, length));
    entry.insert(QStringLiteral("extra"), EnterprisePacket::text(reader, reader.i32Padded()));
    // One check after the reads is enough, because a negative length leaves the reader failed.
    if (reader.failed()) {
        EnterprisePacket::logMalformed(packet, reader.pos());
        return false;
    }
    return true;
}
} // namespace

Protocol_E_getEnterprise::Protocol_E_getEnterprise(QObject *parent)
    : QObject(parent)
{
}

QByteArray Protocol_E_getEnterprise::enterpriseRequest(const QVariantMap &map)
{
    QJsonObject json;
    json.insert(QStringLiteral("tel"), map.value(QStringLiteral("content")).toString());
    EkWireWriter body(QStringLiteral("Protocol_Enterprise"), QStringLiteral("getEnterprise"));
    body.text32(EnterprisePacket::jsonText(json));
    // Only whether "ekid" is filled counts here; the number itself comes from ownEkid().
    const bool own = !map.value(QStringLiteral("ekid")).toString().isEmpty();
    return EnterprisePacket::request(kSubCommand, body, own ? EnterprisePacket::ownEkid() : 0);
}

bool Protocol_E_getEnterprise::getEnterprise(QVariant variant)
{
    return EnterpriseFields::send(enterpriseRequest(variant.toMap()));
}

// [87][ekid][8][result][count][entries: orgid, version, shortname t8, extra t32]
bool Protocol_E_getEnterprise::parse(QByteArray packet)
{
    EkWireReader reader(packet, qMin(kResultOffset, packet.size()));
    uchar result = 0;
    if (!EnterprisePacket::byte(reader, packet, result))
        return false;
    // Declared outside the branch so that a non-zero result still delivers "orginfo", as an empty
    // list.
    QVariantList entries;
    if (result == 0) {
        uchar count = 0;
        if (!EnterprisePacket::byte(reader, packet, count))
            return false;
        for (int i = 0; i < count; ++i) {
            QVariantMap entry;
            if (!readEntry(reader, packet, entry))
                return false;
            entries.append(entry);
        }
    }
    QVariantMap map;
    map.insert(QStringLiteral("result"), int(result));
    map.insert(QStringLiteral("orginfo"), entries);
    emit recvEnList(QVariant(map));
    return true;
}

EKSDK_END_NAMESPACE
