#include "ekpackager.h"

#include "caes.h"
#include "eklog.h"

#include <QtEndian>
#include <zlib.h>

EKSDK_BEGIN_NAMESPACE

namespace {

const char kStart = 0x02;
const char kEnd = 0x03;
const int kHeaderSize = 5;  // start byte, version, length
const int kTrailerSize = 5; // checksum, end byte
const int kMaxLength = 0xFFFF;

inline quint16 readUInt16(const char *bytes) { return qFromLittleEndian<quint16>(bytes); }
inline quint32 readUInt32(const char *bytes) { return qFromLittleEndian<quint32>(bytes); }

void debug(const QString &text)
{
    EkLog_Debug(QStringLiteral("eksdk"), text);
}

} // namespace

EkPackager::EkPackager(QObject *parent)
    : QObject(parent)
    , m_aes(new CAes)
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

QByteArray EkPackager::pack(const QByteArray &payload)
{
    if (payload.size() > maxPayloadSize()) {
        EkLog_Warning(QStringLiteral("eksdk"),
                      QStringLiteral("EkPackager::pack: payload of %1 bytes does not fit a frame").arg(payload.size()));
        return QByteArray();
    }
    const QByteArray cipher = m_aes->EncryptArray(payload);
    const quint16 length = quint16(cipher.size() + kTrailerSize);
    QByteArray frame(kHeaderSize + cipher.size() + kTrailerSize, Qt::Uninitialized);
    char *out = frame.data();
    out[0] = kStart;
    qToLittleEndian<quint16>(1, out + 1);
    qToLittleEndian<quint16>(length, out + 3);
    if (!cipher.isEmpty())
        memcpy(out + kHeaderSize, cipher.constData(), size_t(cipher.size()));
    qToLittleEndian<quint32>(quint32(getChecksum(cipher)), out + kHeaderSize + cipher.size());
    out[frame.size() - 1] = kEnd;
    return frame;
}

void EkPackager::appendData(const QByteArray &bytes)
{
    m_buffer.append(bytes);
}

int EkPackager::recvLength() const
{
    return m_buffer.size();
}

unsigned long EkPackager::getChecksum(const QByteArray &bytes)
{
    return crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef *>(bytes.constData()), uInt(bytes.size()));
}

QByteArray EkPackager::unpack()
{
    bool badFrame = false;
    const QByteArray cipher = takeFrame(m_buffer, &badFrame);
    if (badFrame)
        return QByteArray("");
    if (cipher.isNull())
        return QByteArray();
    if (cipher.isEmpty())
        return QByteArray(""); // an empty payload: consumed, the caller goes on with what follows
    return unwrapNested(m_aes->Decrypt(cipher));
}

// Cuts the next frame from the front of buffer and returns its cipher text (empty, not null, for
// an empty payload). Null with badFrame false: wait for more bytes. badFrame: the start byte was
// dropped, call again.
QByteArray EkPackager::takeFrame(QByteArray &buffer, bool *badFrame)
{
    *badFrame = false;
    const int start = buffer.indexOf(kStart);
    if (start < 0) {
        buffer.clear();
        debug(QStringLiteral("not found header"));
        return QByteArray();
    }
    if (start > 0)
        buffer.remove(0, start);
    if (buffer.size() <= 2) {
        debug(QStringLiteral("wait for version..."));
        return QByteArray();
    }
    const quint16 version = readUInt16(buffer.constData() + 1);
    auto dropStart = [&buffer, badFrame](const QString &why) {
        debug(why);
        buffer.remove(0, 1);
        *badFrame = true;
        return QByteArray();
    };
    if (version >= 2)
        return dropStart(QStringLiteral("packager version is unprocessable: %1").arg(version));
    if (buffer.size() <= 4) {
        debug(QStringLiteral("wait for length..."));
        return QByteArray();
    }
    const int length = readUInt16(buffer.constData() + 3);
    if (length < kTrailerSize)
        return dropStart(QStringLiteral("length is too small: %1").arg(length));
    if (buffer.size() < length + kHeaderSize) {
        debug(QStringLiteral("wait for data..., length: %1, recved: %2").arg(length).arg(buffer.size() - 5));
        return QByteArray();
    }
    const int cipherSize = length - kTrailerSize;
    const char *cipherBytes = buffer.constData() + kHeaderSize;
    const quint32 checksum = readUInt32(cipherBytes + cipherSize);
    if (cipherBytes[cipherSize + 4] != kEnd)
        return dropStart(QStringLiteral("end charactor is error"));
    QByteArray cipher(cipherBytes, cipherSize);
    if (!cipher.isEmpty() && getChecksum(cipher) != checksum)
        return dropStart(QStringLiteral("checksum error"));
    if (cipher.size() % 16 != 0)
        return dropStart(QStringLiteral("cipher text is not whole blocks: %1").arg(cipher.size()));
    buffer.remove(0, length + kHeaderSize);
    return cipher;
}

// A plain text that is exactly one valid frame is unwrapped (also repeatedly); a frame found
// inside a longer text is part of that text and stays.
QByteArray EkPackager::unwrapNested(const QByteArray &plain)
{
    QByteArray current = plain;
    while (current.size() >= kHeaderSize + kTrailerSize && current.at(0) == kStart
           && readUInt16(current.constData() + 3) + kHeaderSize == current.size()) {
        QByteArray inner = current;
        bool badFrame = false;
        const QByteArray cipher = takeFrame(inner, &badFrame);
        if (badFrame || cipher.isNull() || !inner.isEmpty())
            break;
        const QByteArray innerPlain = m_aes->Decrypt(cipher);
        if (innerPlain.isEmpty())
            break;
        current = innerPlain;
    }
    return current;
}

EKSDK_END_NAMESPACE
