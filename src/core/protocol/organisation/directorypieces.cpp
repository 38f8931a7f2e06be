/*
 * Gathers a directory download that arrives in several packets and reads its records once all have
 * come. take checks the packet, add joins its bytes to the earlier ones under the lock, and the
 * records are then read from a copy with the lock released. clear must come before each new
 * download, since a completed one stays in place.
 */
#include "directorypieces.h"

#include "eklog.h"
#include "ekwirereader.h"
#include "enterprisepacket.h"

#include <QMutexLocker>
#include <QVariantList>

EKSDK_BEGIN_NAMESPACE

namespace {
// The result is at 6, orgid at 7, version at 11, total at 15, piece count at 19 and the records
// from 20.
const int kResultOffset = 6;
const int kTotalOffset = 15;
const int kRecordsOffset = 20;
} // namespace

void DirectoryPieces::clear()
{
    QMutexLocker locker(&m_mutex);
    m_pending.clear();
    m_received = 0;
}

DirectoryPieces::Outcome DirectoryPieces::add(
    qint32 total, int pieceCount, const QByteArray &bytes, QByteArray *records, int *count)
{
    QMutexLocker locker(&m_mutex);
    m_received += pieceCount;
    m_pending.append(bytes);
    // With a total of 250, pieces of 100 and 100 wait and one of 50 completes; one of 60 would
    // make 260 and drop everything.
    if (total < 0 || m_received > total) {
        // It can never add up: keeping it would only grow.
        m_pending.clear();
        m_received = 0;
        return Overrun;
    }
    if (m_received != total)
        return Waiting;
    *records = m_pending;
    *count = m_received;
    return Complete;
}

// [87][ekid][sub][result][orgid][version][total][piece count][record bytes...]
DirectoryPieces::Step DirectoryPieces::take(
    const QByteArray &packet, const RecordReader &readRecord, const QString &listKey, QVariantMap *map)
{
    // For a packet shorter than the offset the reader starts at the packet's end.
    EkWireReader reader(packet, qMin(kResultOffset, packet.size()));
    uchar result = 0;
    if (!EnterprisePacket::byte(reader, packet, result))
        return Refused;
    if (result != 0) {
        map->insert(QStringLiteral("result"), int(result));
        return Report;
    }
    const qint32 orgId = reader.i32Padded();
    const qint32 version = reader.i32Padded();
    reader.seek(qMin(kTotalOffset, packet.size()));
    const qint32 total = reader.i32Padded();
    uchar pieceCount = 0;
    if (!EnterprisePacket::byte(reader, packet, pieceCount))
        return Refused;

    QByteArray records;
    int count = 0;
    switch (add(total, pieceCount, packet.mid(kRecordsOffset), &records, &count)) {
    case Waiting:
        return Collected;
    case Overrun:
        EkLog_Error(QStringLiteral("eksdk"),
            QStringLiteral("protocol:87 directory pieces exceed their total %1; dropped").arg(total));
        return Refused;
    case Complete:
        break;
    }

    // Each record takes at least one byte, so the loop ends with the joined bytes.
    EkWireReader recordReader(records);
    QVariantList list;
    for (int i = 0; i < count; ++i) {
        QVariantMap record;
        if (!readRecord(recordReader, records, record))
            return Refused;
        list.append(record);
    }
    // The orgid and version are those of the packet that completed the download.
    map->insert(QStringLiteral("orgid"), int(orgId));
    map->insert(QStringLiteral("version"), int(version));
    map->insert(listKey, list);
    map->insert(QStringLiteral("result"), 0);
    return Report;
}

EKSDK_END_NAMESPACE
