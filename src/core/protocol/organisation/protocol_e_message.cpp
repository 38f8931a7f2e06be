/*
 * Builds chat messages as sub-command 20 packets and turns received ones into the map that recvMsg
 * carries. An outgoing message passes from sendMsg() through messageRequest() to the core's TCP
 * send. An incoming one is read by parse() strictly in wire order, since each length decides where
 * the next field starts, and its extra block goes through splitExtraBlock(). No message state is
 * kept between calls; the organisation id is asked for whenever a request is built.
 */
#include "protocol_e_message.h"

#include "ekwirereader.h"
#include "ekwirewriter.h"
#include "enterprisepacket.h"
#include "sdkcore.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QVariantMap>

EKSDK_BEGIN_NAMESPACE

namespace {
const quint8 kSubCommand = 20;
const int kPictureType = 2;

QJsonObject tailJson(const QStringList &uuidList, int sign)
{
    // Empty ids are left out, so a list of "", "d1" gives one device entry. With no usable id
    // "uuidlist" is still written, as an empty array.
    QJsonArray devices;
    for (const QString &device : uuidList) {
        if (!device.isEmpty())
            devices.append(QJsonObject { { QStringLiteral("uuid"), device } });
    }
    return QJsonObject { { QStringLiteral("sign"), sign }, { QStringLiteral("uuidlist"), devices } };
}

// A picture's first extra item is its file name; without a dot it takes the fourth item as its
// suffix. False when the items for that are missing.
bool completePictureName(QStringList &extra)
{
    if (extra.isEmpty())
        return false;
    if (extra.first().contains(QLatin1Char('.')))
        return true;
    if (extra.size() < 4)
        return false;
    // For example "a1b2", "x", "y", "png" gives "a1b2.png" as the first item. The suffix also
    // stays in the list as fourth item, so the positions of the others do not move.
    extra[0] = extra.at(0) + QLatin1Char('.') + extra.at(3);
    return true;
}

} // namespace

Protocol_E_message::Protocol_E_message(QObject *parent)
    : QObject(parent)
{
}

QByteArray Protocol_E_message::messageRequest(quint32 toEkid, const QUuid &uuid, const QString &msg, quint8 type,
    const QStringList &extra, const QStringList &uuidList, int sign)
{
    // Every item gets its own 32-bit length inside the block, and the block as a whole gets
    // another one in the body. splitExtraBlock() undoes the inner level on receipt.
    EkWireWriter block;
    for (const QString &item : extra)
        block.text32(item.toUtf8());
    EkWireWriter body(QStringLiteral("Protocol_Enterprise"), QStringLiteral("sendMsg"));
    body.i32(EnterprisePacket::orgId())
        .u32(toEkid)
        .uuid(uuid)
        .text32(msg.toUtf8())
        .u8(type)
        .text32(block.packet())
        .text16(EnterprisePacket::jsonText(tailJson(uuidList, sign)));
    return EnterprisePacket::request(kSubCommand, body);
}

bool Protocol_E_message::sendMsg(
    quint32 toEkid, QUuid uuid, QString msg, quint8 type, QStringList extra, QStringList uuidList, int sign)
{
    const QByteArray packet = messageRequest(toEkid, uuid, msg, type, extra, uuidList, sign);
    if (packet.isEmpty())
        return false;
    Core::getInstance()->sendTcp(packet);
    return true;
}

QStringList Protocol_E_message::splitExtraBlock(const QByteArray &block, qint32 declaredLength)
{
    // Four bytes hold no more than the count of an empty item, so a block needs at least five to
    // give an item.
    QStringList items;
    if (declaredLength < 5)
        return items;
    EkWireReader reader(block);
    qint64 offset = 0;
    // Ends at the declared length, at the end of the bytes actually there, or at a count below 0.
    do {
        const qint32 count = reader.i32Padded();
        if (count < 0)
            break;
        items.append(EnterprisePacket::text(reader, count));
        // Advances by the declared count, not by the bytes read, so a count past the end stops the
        // loop after that item. The 64-bit sum cannot overflow on a huge count. With "ab" and "c"
        // the declared length is 11: after the first item offset is 6 and 10 < 11 goes on, after
        // the second it is 11 and the loop ends.
        offset += 4 + qint64(count);
    } while (offset + 4 < declaredLength && offset < block.size());
    return items;
}

// [87][ekid][20][4 unread][toekid][msgid uuid][msg t32][type][senddate f64][extra block t32]
// [device t8][json t16]
bool Protocol_E_message::parse(QByteArray packet)
{
    if (!Protocol::parse(packet))
        return false;
    EkWireReader reader(packet, 1);
    QVariantMap map;
    map.insert(QStringLiteral("ekid"), uint(reader.u32Padded()));
    // Skips the four unread bytes: 1 type byte, 4 of ekid, 1 of sub-command and these 4 make 10.
    // The bound keeps the position inside a shorter packet.
    reader.seek(qMin(10, packet.size()));
    map.insert(QStringLiteral("toekid"), uint(reader.u32Padded()));
    map.insert(QStringLiteral("msgid"), QUuid::fromRfc4122(reader.bytesCut(16)));
    map.insert(QStringLiteral("msg"), EnterprisePacket::text(reader, reader.i32Padded()));
    uchar type = 0;
    if (!EnterprisePacket::byte(reader, packet, type))
        return false;
    map.insert(QStringLiteral("type"), int(type));
    map.insert(QStringLiteral("senddate"), reader.f64Padded());
    const qint32 extraLength = reader.i32Padded();
    // Cut out whole before it is split, so the device and JSON fields are read from their own
    // place whatever the item counts inside the block say.
    const QByteArray block = reader.bytesCut(extraLength);
    uchar deviceLength = 0;
    if (!EnterprisePacket::byte(reader, packet, deviceLength))
        return false;
    map.insert(QStringLiteral("uuid"), EnterprisePacket::text(reader, deviceLength));
    const QJsonObject json = EnterprisePacket::jsonObject(reader.textUntilZero(reader.u16Padded()));
    map.insert(QStringLiteral("sign"), json.value(QStringLiteral("sign")).toInt());

    // Only a picture with a block has to yield a file name. Type 2 with a declared length of 3
    // splits into no items and is refused, while type 2 with length 0 is reported with an empty
    // "extra".
    QStringList extra = splitExtraBlock(block, extraLength);
    if (type == kPictureType && extraLength > 0 && !completePictureName(extra))
        return false;
    map.insert(QStringLiteral("extra"), extra);
    emit recvMsg(QVariant(map));
    return true;
}

EKSDK_END_NAMESPACE
