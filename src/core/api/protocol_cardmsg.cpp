/*
 * Builds outgoing card message packets and turns incoming ones into the result signal. sendCardMsg
 * passes its arguments to cardMsgRequest and gives the packet to the core, while parse takes a
 * received packet apart. In both directions the kind byte selects the body layout, so a change to
 * one kind has to be made in cardMsgRequest and parse alike.
 */
#include "protocol_cardmsg.h"

#include "ekwirereader.h"
#include "ekwirewriter.h"
#include "sdkcore.h"
#include "sdkdatamanager.h"

#include <QStringList>
#include <QVariantMap>

EKSDK_BEGIN_NAMESPACE

namespace {

QString textOf(const QByteArray &bytes)
{
    return QString::fromUtf8(bytes);
}

// The exchange request's text: name, sex, address and company joined by ":".
QVariantMap exchangeMap(const QString &text)
{
    // Empty parts are kept so that each field stays at its position: "Ann::Paris" gives the name
    // Ann, an empty sex and the address Paris. value() returns an empty text for the absent
    // company instead of failing.
    const QStringList parts = text.split(QLatin1Char(':'), Qt::KeepEmptyParts);
    QVariantMap map;
    map.insert(QStringLiteral("name"), parts.value(0));
    map.insert(QStringLiteral("sex"), parts.value(1));
    map.insert(QStringLiteral("address"), parts.value(2));
    map.insert(QStringLiteral("company"), parts.value(3));
    return map;
}

} // namespace

Protocol_cardMsg::Protocol_cardMsg(QObject *parent)
    : QObject(parent)
{
}

QByteArray Protocol_cardMsg::cardMsgRequest(int type, int msgId, quint32 toEkid, const QVariant &caption,
                                            const QVariant &content)
{
    EkWireWriter writer(QStringLiteral("Protocol_cardMsg"), QStringLiteral("sendCardMsg"));
    writer.u8(CardMsg)
        .u32(DataManager::getInstance()->user.get().getEkid())
        .u32(toEkid)
        .u8(quint8(type))
        .i32(msgId);
    switch (type) {
    case 0:
    case 3:
        writer.text8(caption.toString().toUtf8()).text32(content.toString().toUtf8());
        break;
    case 1:
        // The caption is a list here, in the order exchangeMap reads: name, sex, address, company.
        // The content is not sent.
        writer.text8(caption.toStringList().join(QLatin1Char(':')).toUtf8());
        break;
    case 2:
        // Only the low byte of the number travels, so 258 would be sent as 2.
        writer.u8(quint8(caption.toInt() & 0xFF));
        break;
    default:
        break;
    }
    return writer.packet();
}

void Protocol_cardMsg::sendCardMsg(int type, int msgId, quint32 toEkid, QVariant caption, QVariant content)
{
    const QByteArray packet = cardMsgRequest(type, msgId, toEkid, caption, content);
    // A null packet means there is nothing to send; the call then ends without a signal.
    if (!packet.isNull())
        Core::getInstance()->sendTcp(packet);
}

// [83][sender u32][4 bytes not read][kind u8][msgId i32] then by kind: 0 and 3 [C u8][caption]
// [N i32][content]; 1 [C u8][exchange text]; 2 [code u8]. Texts end at their first zero byte.
bool Protocol_cardMsg::parse(QByteArray packet)
{
    if (!Protocol::parse(packet))
        return false;
    // Offset 9 is the kind byte: one command byte, four of the sender and four that are skipped.
    EkWireReader reader(packet, 9);
    uchar kind = 0;
    if (!reader.byte(kind, CardMsg))
        return false;
    // A second reader fetches the sender from offset 1, because the main one already starts behind
    // it.
    const quint32 ekid = EkWireReader(packet, 1).u32Padded();
    const qint32 msgId = reader.i32Padded();
    uchar length = 0;
    switch (kind) {
    case 0:
    case 3: {
        if (!reader.byte(length, CardMsg))
            return false;
        // Decryption comes before the UTF-8 decoding, which would damage bytes that are still
        // encrypted.
        const QString caption = textOf(decrypt(reader.textUntilZero(length)));
        const qint32 contentLength = reader.i32Padded();
        const QString content = textOf(decrypt(reader.textUntilZero(contentLength)));
        if (reader.failed())
            return false; // a negative content length
        emit result(kind, msgId, ekid, caption, content);
        break;
    }
    case 1:
        if (!reader.byte(length, CardMsg))
            return false;
        // The caption argument changes type with the kind: text for 0 and 3, a map for 1, an int
        // for 2. Listeners must check the kind first.
        emit result(1, msgId, ekid, exchangeMap(textOf(decrypt(reader.textUntilZero(length)))), QVariant());
        break;
    case 2: {
        uchar code = 0;
        if (!reader.byte(code, CardMsg))
            return false;
        emit result(2, msgId, ekid, int(code), QVariant());
        break;
    }
    default:
        // An unknown kind counts as parsed but emits nothing.
        break;
    }
    return true;
}

EKSDK_END_NAMESPACE
