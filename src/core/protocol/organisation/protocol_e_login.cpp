/*
 * Logs in to an organisation and makes the number and password sent the session's own once the
 * service accepts them. login stores them in m_offer and sends the request; parse decodes the
 * answer, lets settleOffer copy or drop the offer, and only then emits loginResult. An answer that
 * cannot be decoded leaves parse before settleOffer, so it neither changes the session nor clears
 * the offer.
 */
#include "protocol_e_login.h"

#include "ekpacketcheck.h"
#include "ekwirereader.h"
#include "ekwirewriter.h"
#include "enterprisefields.h"
#include "enterprisepacket.h"
#include "sdkdatamanager.h"

EKSDK_BEGIN_NAMESPACE

namespace {
const quint8 kSubCommand = 3;
const int kResultOffset = 6;

// Reads a length byte and then that many bytes of text into the map under key. False means the
// length byte itself was missing.
bool shortText(EkWireReader &reader, const QByteArray &packet, QVariantMap &map, const QString &key)
{
    uchar length = 0;
    if (!EnterprisePacket::byte(reader, packet, length))
        return false;
    map.insert(key, EnterprisePacket::text(reader, length));
    return true;
}

bool byteField(EkWireReader &reader, const QByteArray &packet, QVariantMap &map, const QString &key)
{
    uchar value = 0;
    if (!EnterprisePacket::byte(reader, packet, value))
        return false;
    map.insert(key, int(value));
    return true;
}

// The accepted layout after the result byte.
bool readAccepted(EkWireReader &reader, const QByteArray &packet, QVariantMap &map)
{
    if (!byteField(reader, packet, map, QStringLiteral("usertype")))
        return false;
    map.insert(QStringLiteral("orgid"), int(reader.i32Padded()));
    map.insert(QStringLiteral("version"), int(reader.i32Padded()));
    // The || chain reads left to right and stops at the first missing byte, so its order is the
    // wire order.
    if (!shortText(reader, packet, map, QStringLiteral("name"))
        || !shortText(reader, packet, map, QStringLiteral("shortname"))
        || !byteField(reader, packet, map, QStringLiteral("servertype"))
        || !shortText(reader, packet, map, QStringLiteral("ip")))
        return false;
    map.insert(QStringLiteral("port"), int(reader.i32Padded()));
    map.insert(QStringLiteral("extra"), EnterprisePacket::text(reader, reader.i32Padded()));
    // The JSON text is optional: its length needs two bytes.
    if (!reader.failed() && reader.remaining() >= 2)
        map.insert(QStringLiteral("json"), reader.bytesCut(reader.u16Padded()));
    // Covers the reads above that return no status: a negative length fails the reader, and a
    // field running past the packet's end is noted by EkPacketCheck.
    if (reader.failed() || EkPacketCheck::refuseNoted()) {
        EnterprisePacket::logMalformed(packet, reader.pos());
        return false;
    }
    return true;
}
} // namespace

Protocol_E_login::Protocol_E_login(QObject *parent)
    : QObject(parent)
{
}

QByteArray Protocol_E_login::loginRequest(const QVariantMap &map)
{
    EkWireWriter body(QStringLiteral("Protocol_Enterprise"), QStringLiteral("loginEnterprise"));
    body.i32(EnterpriseFields::number(map, QStringLiteral("orgid")))
        .text8(DataManager::getInstance()->user.get().getPhone().toUtf8())
        .text8(EnterpriseFields::text(map, QStringLiteral("password")))
        .text32(EnterpriseFields::text(map, QStringLiteral("extra")));
    return EnterprisePacket::request(kSubCommand, body);
}

bool Protocol_E_login::login(QVariant variant)
{
    const QVariantMap map = variant.toMap();
    // The offer is in place before the answer can arrive.
    const Offer previous = m_offer.get();
    // The number is turned into text from the same conversion that loginRequest sends, so the
    // session later holds what went out.
    m_offer = Offer { true, QString::number(EnterpriseFields::number(map, QStringLiteral("orgid"))),
        map.value(QStringLiteral("password")).toString() };
    if (EnterpriseFields::send(loginRequest(map)))
        return true;
    // Nothing was sent, so an earlier offer that may still await its answer is put back.
    m_offer = previous;
    return false;
}

void Protocol_E_login::settleOffer(bool accepted)
{
    const Offer offer = m_offer.get();
    // Cleared on acceptance and refusal alike, so a second answer finds nothing pending and
    // changes nothing.
    m_offer = Offer();
    if (!accepted || !offer.pending)
        return;
    DataManager *data = DataManager::getInstance();
    data->orgIdText = offer.orgId;
    data->orgPassword = offer.password;
}

// [87][ekid][2|3][result][usertype][orgid][version][name t8][shortname t8][servertype][ip t8]
// [port][extra t32][json t16, optional]
bool Protocol_E_login::parse(QByteArray packet)
{
    if (!Protocol::parse(packet))
        return false;
    EkWireReader reader(packet, qMin(kResultOffset, packet.size()));
    uchar result = 0;
    if (!EnterprisePacket::byte(reader, packet, result))
        return false;
    // A refusal is the result byte alone.
    if (result != 0 && !reader.atEnd()) {
        EnterprisePacket::logMalformed(packet, reader.pos());
        return false;
    }
    QVariantMap map;
    if (result == 0 && !readAccepted(reader, packet, map))
        return false;
    // Settled before the signal, so a receiver of loginResult already sees the accepted number and
    // password in DataManager.
    settleOffer(result == 0);
    map.insert(QStringLiteral("result"), int(result));
    emit loginResult(QVariant(map));
    return true;
}

EKSDK_END_NAMESPACE
