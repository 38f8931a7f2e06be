/*
 * Walks one received packet with a cursor that may run past its end. The field readers move it
 * through take(), and m_overrun counts the bytes asked for but not there. Lengths and counts are
 * compared with remaining() before their data is taken. The first refusal sets m_refused, which
 * the readers test before they read on.
 */
#include "servicereply.h"

#include "eklog.h"
#include "ekpacketcheck.h"
#include "ekutils.h"

EKSDK_BEGIN_NAMESPACE

ServiceReply::ServiceReply(const QByteArray &packet, Protocol::ProtocolDefine command)
    : m_reader(packet, qMin(1, packet.size()))
    , m_command(command)
{
    // An empty packet starts the reader at 0 and gives an overrun of 1, so pos() is 1 for it as
    // well.
    m_overrun = 1 - m_reader.pos();
}

int ServiceReply::remaining() const
{
    return m_overrun > 0 ? 0 : m_reader.remaining();
}

QByteArray ServiceReply::take(int count)
{
    const QByteArray bytes = m_overrun > 0 ? QByteArray() : m_reader.bytesCut(count);
    // With 2 bytes left, take(4) returns 2 and adds 2 here, so pos() still advances by 4.
    m_overrun += count - bytes.size();
    return bytes;
}

bool ServiceReply::refuse(int offset)
{
    if (!m_refused) {
        m_refused = true;
        // When note() returns true the error line is left out; the result is false either way.
        if (EkPacketCheck::note(EkPacketCheck::Refused, offset))
            return false;
        EkLog_Error(QStringLiteral("eksdk"),
            QStringLiteral("protocol:%1 length:%2 offset:%3").arg(int(m_command)).arg(size()).arg(offset));
    }
    return false;
}

bool ServiceReply::byte(int &out)
{
    if (m_refused)
        return false;
    if (remaining() < 1)
        return refuse(pos());
    uchar value = 0;
    if (!m_reader.byte(value, m_command))
        return refuse(pos());
    out = value;
    return true;
}

qint32 ServiceReply::int32()
{
    return m_refused ? 0 : EkUtils::bytesToInt(take(4));
}

int ServiceReply::uint16()
{
    return m_refused ? 0 : int(EkUtils::bytesToUInt16(take(2)));
}

double ServiceReply::float64()
{
    return m_refused ? 0.0 : EkUtils::bytesToDouble(take(8));
}

void ServiceReply::skip(int count)
{
    take(count);
}

bool ServiceReply::length(qint32 value, int offset)
{
    if (m_refused)
        return false;
    if (value < 0 || value > remaining())
        return refuse(offset);
    return true;
}

bool ServiceReply::text8(QString &out)
{
    // Saved before the length is read, so a refusal points at the length field and not at the
    // text.
    const int offset = pos();
    int n = 0;
    if (!byte(n) || !length(n, offset))
        return false;
    out = textOf(take(n));
    return true;
}

bool ServiceReply::text32(QString &out)
{
    QByteArray bytes;
    if (!block32(bytes))
        return false;
    out = textOf(bytes);
    return true;
}

bool ServiceReply::block32(QByteArray &out)
{
    const int offset = pos();
    const qint32 n = int32();
    if (!length(n, offset))
        return false;
    out = take(n);
    return true;
}

bool ServiceReply::block16(QByteArray &out)
{
    const int offset = pos();
    const int n = uint16();
    if (!length(n, offset))
        return false;
    out = take(n);
    return true;
}

QUuid ServiceReply::uuid16()
{
    const QByteArray bytes = m_refused ? QByteArray() : take(16);
    return bytes.size() == 16 ? QUuid::fromRfc4122(bytes) : QUuid();
}

bool ServiceReply::count(int &out, int minEntrySize)
{
    const int offset = pos();
    const qint32 n = int32();
    if (m_refused)
        return false;
    // Dividing avoids the overflow a product could have: with 20 bytes left and entries of 8, a
    // count of 2 passes and 3 is refused. qMax() keeps the divisor above zero.
    if (n < 0 || (n > 0 && n > remaining() / qMax(1, minEntrySize)))
        return refuse(offset);
    out = n;
    return true;
}

bool ServiceReply::entries(QVariantList &out, int minEntrySize, const EntryReader &readEntry)
{
    int n = 0;
    if (!count(n, minEntrySize))
        return false;
    for (int i = 0; i < n; ++i) {
        QVariantMap entry;
        if (!readEntry(*this, entry))
            return false;
        // Entries read before a failing one stay in out.
        out.append(entry);
    }
    return true;
}

QString ServiceReply::textOf(const QByteArray &bytes)
{
    const int zero = bytes.indexOf('\0');
    return QString::fromUtf8(zero < 0 ? bytes : bytes.left(zero));
}

EKSDK_END_NAMESPACE
