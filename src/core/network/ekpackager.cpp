#include "ekpackager.h"

#include "caes.h"
#include "ekaesdecipher.h"
#include "ekchecksum.h"
#include "eklog.h"
#include "ekpacketcheck.h"

#include <QIODevice>
#include <QtEndian>

#include <atomic>

EKSDK_BEGIN_NAMESPACE

namespace {

const char kStart = 0x02;
const char kEnd = 0x03;
const int kHeaderSize = 5;  // start byte, version, length
const int kTrailerSize = 5; // checksum, end byte
const int kMaxLength = 0xFFFF;
const int kMaxNesting = 16;
// Room the receive buffer keeps once emptied; a buffer grown past it by a burst is given back.
const int kKeptCapacity = 256 * 1024;
// Room offered to a read at least.
const int kReadStep = 16 * 1024;
// Cipher bytes deciphered before their checksum is known, at the most: two of the longest frames.
const int kUncheckedBudget = 2 * kMaxLength;

inline quint16 readUInt16(const char *bytes) { return qFromLittleEndian<quint16>(bytes); }
inline quint32 readUInt32(const char *bytes) { return qFromLittleEndian<quint32>(bytes); }

void debug(const QString &text)
{
    EkLog_Debug(QStringLiteral("eksdk"), text);
}

std::atomic<EkPackager::PayloadTap> payloadTap { nullptr };

} // namespace

EkPackager::EkPackager(QObject *parent)
    : QObject(parent)
    , m_aes(new CAes)
    , m_uncheckedBudget(kUncheckedBudget)
{
}

EkPackager::~EkPackager()
{
    delete m_aes;
}

int EkPackager::maxPayloadSize()
{
    // The cipher text is the payload padded up to the next whole block.
    const int maxCipher = (kMaxLength - kTrailerSize) / 16 * 16;
    return maxCipher - 1;
}

int EkPackager::frameSize(int payloadSize)
{
    // The padding takes 1 to 16 bytes; an empty payload has no cipher text at all.
    const int cipherSize = payloadSize == 0 ? 0 : (payloadSize / 16 + 1) * 16;
    return kHeaderSize + cipherSize + kTrailerSize;
}

QByteArray EkPackager::pack(const QByteArray &payload)
{
    if (payload.size() > maxPayloadSize()) {
        EkLog_Warning(QStringLiteral("eksdk"),
                      QStringLiteral("EkPackager::pack: payload of %1 bytes does not fit a frame").arg(payload.size()));
        return QByteArray();
    }
    QByteArray frame;
    frame.reserve(frameSize(payload.size()));
    frame.resize(kHeaderSize);
    frame.append(payload);
    packInPlace(&frame);
    return frame;
}

bool EkPackager::packInPlace(QByteArray *frame)
{
    static_assert(payloadOffset == kHeaderSize, "the payload follows the header");
    const int payloadSize = frame->size() - kHeaderSize;
    if (payloadSize < 0 || payloadSize > maxPayloadSize()) {
        EkLog_Warning(QStringLiteral("eksdk"),
            QStringLiteral("EkPackager::pack: payload of %1 bytes does not fit a frame").arg(payloadSize));
        return false;
    }
    const int size = frameSize(payloadSize);
    const int cipherSize = size - kHeaderSize - kTrailerSize;
    frame->resize(size);
    char *out = frame->data();
    char *cipher = out + kHeaderSize;
    if (cipherSize > 0) {
        const int pad = cipherSize - payloadSize;
        memset(cipher + payloadSize, pad, size_t(pad));
        m_aes->encipherInPlace(cipher, cipherSize);
    }
    out[0] = kStart;
    qToLittleEndian<quint16>(1, out + 1);
    qToLittleEndian<quint16>(quint16(cipherSize + kTrailerSize), out + 3);
    qToLittleEndian<quint32>(EkChecksum::crc32(cipher, cipherSize), cipher + cipherSize);
    out[size - 1] = kEnd;
    return true;
}

void EkPackager::appendData(const QByteArray &bytes)
{
    m_buffer.append(bytes);
}

qint64 EkPackager::appendFrom(QIODevice &device)
{
    if (m_buffer.capacity() < kKeptCapacity)
        m_buffer.reserve(kKeptCapacity);
    const int start = m_buffer.size();
    const int room = qMax(m_buffer.capacity() - start, kReadStep);
    m_buffer.resize(start + room);
    const qint64 read = device.read(m_buffer.data() + start, room);
    m_buffer.resize(start + int(qMax<qint64>(read, 0)));
    return read;
}

qint64 EkPackager::appendFrom(QIODevice *device, qint64 maxSize)
{
    const qint64 wanted = qMin(maxSize, device->bytesAvailable());
    if (wanted <= 0)
        return 0;
    const int before = m_buffer.size();
    m_buffer.resize(before + int(wanted));
    const qint64 read = device->read(m_buffer.data() + before, wanted);
    m_buffer.resize(before + int(qMax<qint64>(read, 0)));
    return read;
}

int EkPackager::recvLength() const
{
    return m_buffer.size() - m_offset;
}

void EkPackager::clear()
{
    emptyBuffer();
}

void EkPackager::emptyBuffer()
{
    if (m_buffer.capacity() > kKeptCapacity)
        m_buffer = QByteArray();
    else
        m_buffer.resize(0);
    m_offset = 0;
    m_spanCrc.reset();
}

unsigned long EkPackager::getChecksum(const QByteArray &bytes)
{
    return EkChecksum::crc32(bytes.constData(), bytes.size());
}

QByteArray EkPackager::unpack()
{
    // Where the processor's AES instructions decipher, the checksum comes with the decipher.
    const int unchecked = EkAesDecipher::path() == EkAesDecipher::None ? 0 : m_uncheckedBudget;
    const FrameScan scan = scanFrame(m_buffer.constData(), m_offset, m_buffer.size(), &m_spanCrc, unchecked);
    m_offset += scan.skipped;
    QByteArray result;
    switch (scan.kind) {
    case FrameScan::NoStart:
        break;
    case FrameScan::Wait:
        break;
    case FrameScan::Bad:
        m_offset += 1; // only the start byte: the next call searches what followed it
        result = QByteArray("");
        break;
    case FrameScan::Frame: {
        // An empty payload is consumed too; the caller goes on with what follows. The cipher text
        // is deciphered where it lies in the buffer, before the buffer is compacted.
        bool passed = true;
        const QByteArray plain = scan.cipherSize == 0 ? QByteArray("") : decipherFrame(scan, &passed);
        if (!passed) {
            m_offset += 1; // a bad frame after all
            result = QByteArray("");
            break;
        }
        m_offset += scan.frameSize;
        result = scan.cipherSize == 0 ? plain : unwrapNested(plain);
        if (const PayloadTap tap = payloadTap.load(); tap && !result.isEmpty())
            tap(result);
        break;
    }
    }
    compactBuffer();
    return result;
}

// A checksum the scan left unchecked is computed in the pass that deciphers the frame; a frame
// that fails it is refused as the scan would have refused it, its plain text thrown away.
QByteArray EkPackager::decipherFrame(const FrameScan &scan, bool *passed)
{
    *passed = true;
    if (scan.checked)
        return m_aes->Decrypt(scan.cipher, scan.cipherSize);
    quint32 crc = 0;
    const QByteArray plain = m_aes->decryptWithCrc(scan.cipher, scan.cipherSize, &crc);
    if (crc == scan.checksum) {
        m_uncheckedBudget = qMin(m_uncheckedBudget + scan.cipherSize, kUncheckedBudget);
        return plain;
    }
    m_uncheckedBudget -= scan.cipherSize;
    *passed = false;
    EkPacketCheck::frameRefused(QStringLiteral("checksum error"), scan.available);
    return QByteArray();
}

void EkPackager::setPayloadTap(PayloadTap tap)
{
    payloadTap = tap;
}

// Consumed bytes are dropped from the front only now and then, so a buffer holding many frames
// is not copied once per frame.
void EkPackager::compactBuffer()
{
    if (m_offset >= m_buffer.size()) {
        emptyBuffer();
    } else if (m_offset > 65536 && m_offset > m_buffer.size() / 2) {
        m_buffer.remove(0, m_offset);
        m_offset = 0;
        m_spanCrc.reset();
    }
}

// Looks for the next frame in buffer[begin, end). skipped counts the bytes from begin to the
// start byte (all of them when there is none). A candidate is refused by its header as soon as
// that arrived, then by its end byte, and only then by its checksum, which spanCrc gives without
// reading the cipher text again: every candidate costs the same small work whatever its length,
// so hostile input unpacks in time linear in its size. Without spanCrc the checksum is computed
// directly. The checksum of a cipher text of at most uncheckedUpTo bytes is left to the caller
// (checked false).
EkPackager::FrameScan EkPackager::scanFrame(
    const char *buffer, int begin, int end, EkSpanCrc *spanCrc, int uncheckedUpTo)
{
    FrameScan scan;
    const char *data = buffer + begin;
    const int size = end - begin;
    const char *start = static_cast<const char *>(memchr(data, kStart, size_t(qMax(size, 0))));
    if (!start) {
        scan.skipped = size;
        scan.kind = FrameScan::NoStart;
        debug(QStringLiteral("not found header"));
        return scan;
    }
    scan.skipped = int(start - data);
    const int available = size - scan.skipped;
    auto bad = [&scan, available](const QString &why) {
        EkPacketCheck::frameRefused(why, available);
        scan.kind = FrameScan::Bad;
        return scan;
    };
    if (available <= 2) {
        debug(QStringLiteral("wait for version..."));
        return scan;
    }
    const quint16 version = readUInt16(start + 1);
    if (version >= 2)
        return bad(QStringLiteral("packager version is unprocessable: %1").arg(version));
    if (available <= 4) {
        debug(QStringLiteral("wait for length..."));
        return scan;
    }
    const int length = readUInt16(start + 3);
    if (length < kTrailerSize)
        return bad(QStringLiteral("length is too small: %1").arg(length));
    const int cipherSize = length - kTrailerSize;
    if (cipherSize % 16 != 0)
        return bad(QStringLiteral("cipher text is not whole blocks: %1").arg(cipherSize));
    if (available < length + kHeaderSize) {
        debug(QStringLiteral("wait for data..., length: %1, recved: %2").arg(length).arg(available - 5));
        return scan;
    }
    const char *cipherBytes = start + kHeaderSize;
    if (cipherBytes[cipherSize + 4] != kEnd)
        return bad(QStringLiteral("end charactor is error"));
    const quint32 carried = readUInt32(cipherBytes + cipherSize);
    if (cipherSize > 0 && cipherSize <= uncheckedUpTo) {
        scan.checked = false;
        scan.checksum = carried;
    } else if (cipherSize > 0) {
        const int cipherAt = int(cipherBytes - buffer);
        const quint32 checksum = spanCrc ? spanCrc->of(buffer, cipherAt, cipherAt + cipherSize)
                                         : EkChecksum::crc32(cipherBytes, cipherSize);
        if (checksum != carried)
            return bad(QStringLiteral("checksum error"));
    }
    scan.available = available;
    scan.kind = FrameScan::Frame;
    scan.frameSize = length + kHeaderSize;
    scan.cipher = cipherBytes;
    scan.cipherSize = cipherSize;
    return scan;
}

// A plain text that is exactly one valid frame is unwrapped (also repeatedly); a frame found
// inside a longer text is part of that text and stays. Each level costs a pass over the text, so
// at most kMaxNesting levels are unwrapped: deeper ones stay as they are.
QByteArray EkPackager::unwrapNested(const QByteArray &plain)
{
    QByteArray current = plain;
    for (int level = 0; level < kMaxNesting; ++level) {
        if (current.size() < kHeaderSize + kTrailerSize || current.at(0) != kStart)
            break;
        const FrameScan scan = scanFrame(current.constData(), 0, current.size(), nullptr);
        if (scan.kind != FrameScan::Frame || scan.frameSize != current.size())
            break;
        const QByteArray innerPlain = m_aes->Decrypt(scan.cipher, scan.cipherSize);
        if (innerPlain.isEmpty())
            break;
        current = innerPlain;
    }
    return current;
}

EKSDK_END_NAMESPACE
