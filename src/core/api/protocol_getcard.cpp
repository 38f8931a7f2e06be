/*
 * Packs a request for one part of a card and turns the reply into a signal. getCard sends the
 * packet from cardRequest over TCP; parse decodes an answer without any record of the request, so
 * a receiver matches replies by the owner number and kind they carry. Card texts also pass through
 * cardMap, which gives the colon-separated positions their names.
 */
#include "protocol_getcard.h"

#include "eklog.h"
#include "ekwirereader.h"
#include "ekwirewriter.h"
#include "sdkcore.h"

#include <QVariantMap>

EKSDK_BEGIN_NAMESPACE

namespace {

const QString kModule = QStringLiteral("Protocol_getCard");

} // namespace

QVariantMap Protocol_getCard::cardMap(const QString &text, int fields)
{
    static const char *const keys[] = {"name",       "sex",      "post", "company", "address", "phone", "tel",
                                       "email",      "notes",    "profession", "homepage", "fax", "age",
                                       "nickname"};
    // Clamped to the key table: a negative count gives an empty map, and a count above fourteen
    // cannot read past the last key.
    const int count = qBound(0, fields, int(sizeof(keys) / sizeof(keys[0])));
    const QStringList parts = text.split(QLatin1Char(':'), Qt::KeepEmptyParts);
    QVariantMap map;
    // parts.value(i) is empty past the end of the list, so "Ann:1" with fields 3 gives name "Ann",
    // sex "1" and an empty post.
    for (int i = 0; i < count; ++i)
        map.insert(QLatin1String(keys[i]), parts.value(i));
    return map;
}

Protocol_getCard::Protocol_getCard(QObject *parent)
    : QObject(parent)
{
}

QByteArray Protocol_getCard::cardRequest(quint32 ekid, int type, int version)
{
    return EkWireWriter().u8(GetCard).u32(ekid).u8(quint8(type)).i32(version).packet();
}

void Protocol_getCard::getCard(quint32 ekid, int type, int version)
{
    Core::getInstance()->sendTcp(cardRequest(ekid, type, version));
}

// [81][owner u32][kind u8][result u8][version i32][L i32][L bytes of data]
bool Protocol_getCard::parse(QByteArray packet)
{
    if (!Protocol::parse(packet))
        return false;
    // Starts at the kind, behind the command byte and the four owner bytes; the owner is read
    // separately from offset 1 below.
    EkWireReader reader(packet, 5);
    uchar kind = 0;
    uchar ret = 0;
    if (!reader.byte(kind, GetCard) || !reader.byte(ret, GetCard))
        return false;
    // A refusal counts as a handled packet, but no signal tells the caller of it.
    if (ret != 0)
        return true;
    const quint32 ekid = EkWireReader(packet, 1).u32Padded();
    const qint32 version = reader.i32Padded();
    const qint32 length = reader.i32Padded();
    const QByteArray data = decrypt(reader.bytesCut(length));
    if (reader.failed())
        return false; // a negative length
    // Only the text kinds use this string, which stops at a zero byte; a picture goes out as data,
    // since its bytes may contain zeros.
    const QString text = QString::fromUtf8(EkWireReader(data).textUntilZero(data.size()));
    switch (kind) {
    case 0:
        EkLog_Trace(kModule, QStringLiteral("Protocol_getCard: card text of %1 characters").arg(text.size()));
        emit result(ekid, 0, 0, text, cardMap(text), version);
        break;
    case 1:
        emit result(ekid, 0, 1, QString(), data, version);
        break;
    case 2:
        emit result(ekid, 0, 2, QString(), text, version);
        break;
    default:
        EkLog_Warning(kModule, QStringLiteral("getCard parse error iType"));
        break;
    }
    return true;
}

EKSDK_END_NAMESPACE
