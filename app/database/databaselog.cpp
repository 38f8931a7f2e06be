#include "databaselog.h"

#include <QFile>
#include <QtEndian>

#include <array>
#include <cstring>

namespace {

// The log's header: magic (its lowest bit: checksums of big-endian words), format, page size,
// checkpoint sequence, two salts, the header's checksum.
const quint32 LogMagic = 0x377f0682;
const quint32 LogFormat = 3007000;
const int LogHeaderSize = 32;
// Each frame: page number, the database's size in pages after a commit (0 otherwise), the two
// salts, the running checksum; then the page.
const int FrameHeaderSize = 24;
const int SmallestPage = 512;
const int LargestPage = 65536;
// The index begins with two copies of its header (written second copy first), in the byte order
// of the machine that wrote it: version, unused, change counter, initialised, checksum order, page
// size (1 for 64 KiB), the last committed frame, pages, the last frame's checksum, the two salts
// (the log header's bytes), the header's checksum.
const quint32 IndexVersion = 3007000;
const int IndexHeaderSize = 48;
const int IndexChecksumAt = 40;

using Sum = std::array<quint32, 2>;
using Salts = std::array<quint32, 2>;

quint32 bigEndian32(const char *at)
{
    return qFromBigEndian<quint32>(at);
}

quint32 native32(const char *at)
{
    quint32 value = 0;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// SQLite's running checksum over pairs of 32-bit words.
Sum checksum(const char *data, int size, bool bigEndianWords, Sum sum)
{
    for (int at = 0; at + 8 <= size; at += 8) {
        const quint32 first
            = bigEndianWords ? qFromBigEndian<quint32>(data + at) : qFromLittleEndian<quint32>(data + at);
        const quint32 second
            = bigEndianWords ? qFromBigEndian<quint32>(data + at + 4) : qFromLittleEndian<quint32>(data + at + 4);
        sum[0] += first + sum[1];
        sum[1] += second + sum[0];
    }
    return sum;
}

bool isPageSize(quint32 size)
{
    return size >= SmallestPage && size <= LargestPage && (size & (size - 1)) == 0;
}

// What SQLite's recovery makes of the log.
struct Replay
{
    bool headerSound = false;
    quint32 pageSize = 0;
    Salts salts {};
    // Frames up to the last commit the recovery reaches: what is replayed.
    quint32 replayed = 0;
    // A commit frame of the log's salts after the first frame that fails.
    bool commitBeyond = false;
};

Replay replayOf(QFile &log)
{
    Replay replay;
    const QByteArray header = log.read(LogHeaderSize);
    if (header.size() < LogHeaderSize)
        return replay;
    const quint32 magic = bigEndian32(header.constData());
    const bool bigEndianWords = (magic & 1) != 0;
    replay.pageSize = bigEndian32(header.constData() + 8);
    replay.salts = { bigEndian32(header.constData() + 16), bigEndian32(header.constData() + 20) };
    Sum sum = checksum(header.constData(), 24, bigEndianWords, {});
    replay.headerSound = (magic & ~1u) == LogMagic && bigEndian32(header.constData() + 4) == LogFormat
        && isPageSize(replay.pageSize)
        && sum == Sum { bigEndian32(header.constData() + 24), bigEndian32(header.constData() + 28) };
    if (!replay.headerSound)
        return replay;
    bool failed = false;
    for (quint32 frame = 1;; ++frame) {
        const QByteArray bytes = log.read(FrameHeaderSize + qint64(replay.pageSize));
        if (bytes.size() < FrameHeaderSize + int(replay.pageSize))
            break;
        const char *at = bytes.constData();
        const bool ours = Salts { bigEndian32(at + 8), bigEndian32(at + 12) } == replay.salts;
        const bool commit = bigEndian32(at + 4) != 0;
        if (failed) {
            replay.commitBeyond = replay.commitBeyond || (ours && commit);
            continue;
        }
        const Sum next = checksum(
            at + FrameHeaderSize, int(replay.pageSize), bigEndianWords, checksum(at, 8, bigEndianWords, sum));
        if (!ours || bigEndian32(at) == 0 || next != Sum { bigEndian32(at + 16), bigEndian32(at + 20) }) {
            failed = true;
            continue;
        }
        sum = next;
        if (commit)
            replay.replayed = frame;
    }
    return replay;
}

// The index's header, when one of its copies is sound.
struct Index
{
    bool known = false;
    quint32 pageSize = 0;
    quint32 committed = 0;
    Salts salts {};
};

Index indexOf(const QString &file)
{
    Index index;
    QFile shared(file);
    if (!shared.open(QIODevice::ReadOnly))
        return index;
    const QByteArray headers = shared.read(2 * IndexHeaderSize);
    const bool bigEndianMachine = QSysInfo::ByteOrder == QSysInfo::BigEndian;
    // The second copy is written first: when both are sound it is the newer.
    for (int copy : { 1, 0 }) {
        if (headers.size() < (copy + 1) * IndexHeaderSize)
            continue;
        const char *at = headers.constData() + copy * IndexHeaderSize;
        const Sum sum = checksum(at, IndexChecksumAt, bigEndianMachine, {});
        if (native32(at) != IndexVersion || at[12] != 1
            || sum != Sum { native32(at + IndexChecksumAt), native32(at + IndexChecksumAt + 4) })
            continue;
        quint16 pageSize = 0;
        std::memcpy(&pageSize, at + 14, sizeof pageSize);
        index.known = true;
        index.pageSize = pageSize == 1 ? LargestPage : pageSize;
        index.committed = native32(at + 16);
        // Kept as the log's header holds them.
        index.salts = { bigEndian32(at + 32), bigEndian32(at + 36) };
        return index;
    }
    return index;
}

} // namespace

QString DatabaseLog::unreplayable(const QString &databaseFile)
{
    QFile log(databaseFile + QLatin1String("-wal"));
    if (!log.open(QIODevice::ReadOnly) || log.size() < LogHeaderSize)
        return QString();
    const Replay replay = replayOf(log);
    const Index index = indexOf(databaseFile + QLatin1String("-shm"));
    if (index.known) {
        if (index.committed == 0)
            return QString();
        if (!replay.headerSound)
            return QStringLiteral("the log's header is not sound; its index names %1 committed frames")
                .arg(index.committed);
        if (replay.salts != index.salts || replay.pageSize != index.pageSize)
            return QStringLiteral("the log is not the one its index describes");
        if (replay.replayed < index.committed)
            return QStringLiteral("%1 of its %2 committed frames can be replayed")
                .arg(replay.replayed)
                .arg(index.committed);
        return QString();
    }
    if (!replay.headerSound)
        return log.size() >= LogHeaderSize + FrameHeaderSize + SmallestPage
            ? QStringLiteral("the log's header is not sound")
            : QString();
    if (replay.commitBeyond)
        return QStringLiteral("committed frames after frame %1 cannot be replayed").arg(replay.replayed);
    return QString();
}
