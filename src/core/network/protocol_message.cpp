/*
 * Sends and receives command 14 messages: fixed fields, a text, a type byte and a block of extra
 * texts with its own length. Sending builds the block in a separate writer, then places it in the
 * packet as one length-prefixed field. Receiving reads the outer fields first, then hands the
 * block to _extraFields, and one signal delivers the result as a map.
 */
#include "protocol_message.h"

#include "ekwirereader.h"
#include "ekwirewriter.h"
#include "sdkcore.h"
#include "sdkdatamanager.h"

#include <QVariantMap>

EKSDK_BEGIN_NAMESPACE

namespace {

// How many fields of the extra block each message type carries.
int extraFieldCount(quint8 type)
{
    switch (type) {
    case 1:
        return 5;
    // Type 2 needs at least four fields, because _extraFields reads the one at index 3 for it.
    case 2:
    case 3:
        return 4;
    case 5:
        return 2;
    default:
        return 0;
    }
}

// A picture's file name takes the extension named by its fourth field.
QString withExtension(const QString &name, const QString &extension)
{
    // What follows the last dot is replaced: "a.b.tmp" with "png" gives "a.b.png", while "photo"
    // becomes "photo.png".
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return name + QLatin1Char('.') + extension;
    return name.left(dot + 1) + extension;
}

} // namespace

Protocol_message::Protocol_message(QObject *parent)
    : QObject(parent)
{
}

QByteArray Protocol_message::messageRequest(quint32 peer, int msgid, const QString &text, quint8 type,
                                            const QStringList &extra)
{
    EkWireWriter block;
    // Without extra fields the block is empty, and its length is still sent as four zero bytes.
    for (const QString &field : extra)
        block.text32(field.toUtf8());
    return EkWireWriter()
        .u8(Message)
        .u32(DataManager::getInstance()->user.get().getEkid())
        .u32(peer)
        .i32(msgid)
        .text32(text.toUtf8())
        .u8(type)
        .text32(block.packet())
        .packet();
}

void Protocol_message::sendMsg(quint32 peer, int msgid, QString text, quint8 type, QStringList extra)
{
    Core::getInstance()->sendTcp(messageRequest(peer, msgid, text, type, extra));
}

// [14][ekid][toekid][msgid][n][text][type][senddate f64] and, for a type other than 0,
// [m][extra block of m bytes].
bool Protocol_message::parse(QByteArray packet)
{
    if (!Protocol::parse(packet))
        return false;
    EkWireReader reader(packet, 1);
    QVariantMap map;
    map.insert(QStringLiteral("ekid"), uint(reader.u32Padded()));
    map.insert(QStringLiteral("toekid"), uint(reader.u32Padded()));
    map.insert(QStringLiteral("msgid"), int(reader.i32Padded()));
    const qint64 textLength = reader.i32Padded();
    map.insert(QStringLiteral("msg"), QString::fromUtf8(decrypt(reader.textUntilZero(int(textLength)))));
    uchar type = 0;
    // A negative text length has failed the reader by now, so textLength cannot be negative in the
    // sum below.
    if (reader.failed() || !reader.byte(type, Message))
        return false;
    map.insert(QStringLiteral("type"), int(type));
    map.insert(QStringLiteral("senddate"), reader.f64Padded());
    QStringList extra;
    if (type != 0) {
        const qint64 blockLength = reader.i32Padded();
        // The fixed parts take 30 bytes, 26 before the block length and 4 for it: a 5-byte text
        // and a 12-byte block need 47. The sum is done in 64 bits, so two large lengths cannot
        // overflow it.
        if (blockLength < 0 || packet.size() < textLength + blockLength + 30)
            return false;
        extra = _extraFields(decrypt(reader.bytes(int(blockLength))), type);
    }
    map.insert(QStringLiteral("extra"), extra);
    emit recvMsg(QVariant(map));
    return true;
}

// Each field: i32 length, then its bytes taken up to the first zero byte. Missing fields are
// empty texts.
QStringList Protocol_message::_extraFields(const QByteArray &block, quint8 type) const
{
    EkWireReader reader(block);
    QStringList fields;
    // The count depends on the type alone, so the list has its full size even when the block ends
    // early or a negative length fails the reader.
    for (int i = 0; i < extraFieldCount(type); ++i) {
        const qint32 length = reader.i32Padded();
        fields.append(QString::fromUtf8(reader.textUntilZero(length)));
    }
    if (type == 2)
        fields[0] = withExtension(fields.at(0), fields.at(3));
    return fields;
}

EKSDK_END_NAMESPACE
