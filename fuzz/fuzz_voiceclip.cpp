// VoiceClipFormat::decode over clip bodies. A body larger than any input can be is asked for with
// the prefix FF and a 32-bit little-endian size (at most 160 MiB), the rest repeated as its bytes.
#include "cg729decoder.h"
#include "fuzzsupport.h"
#include "voiceclipformat.h"

#include <QtEndian>

#include <cstdlib>

using namespace EKSDK_NAMESPACE;

namespace {

const qint64 kLargestBody = 160LL * 1024 * 1024;

QByteArray bodyOf(const uint8_t *data, size_t size)
{
    if (size < 5 || data[0] != 0xFF)
        return EkFuzz::bytes(data, size);
    // One buffer for every large body: its pages are touched only where filled.
    static char *const largeBuffer = static_cast<char *>(std::malloc(size_t(kLargestBody)));
    const qint64 wanted = qMin<qint64>(qFromLittleEndian<quint32>(data + 1), kLargestBody);
    const QByteArray pattern = size > 5 ? EkFuzz::bytes(data + 5, size - 5) : QByteArray(1, '\0');
    // Filling a body the decoder must refuse would only cost time: its first bytes will do.
    const int filled = int(qMin<qint64>(wanted, 2 * VoiceClipFormat::MaxBodySize));
    for (int at = 0; at < filled; at += pattern.size())
        memcpy(largeBuffer + at, pattern.constData(), size_t(qMin(pattern.size(), filled - at)));
    return QByteArray::fromRawData(largeBuffer, int(wanted));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    EkFuzz::setUp();
    const QByteArray body = bodyOf(data, size);
    CG729Decoder decoder;
    decoder.initDecoder();
    const QByteArray pcm = VoiceClipFormat::decode(body, decoder);
    const qint64 expected = body.size() > VoiceClipFormat::MaxBodySize
        ? 0
        : qint64(body.size() / VoiceClipFormat::FrameBytes) * VoiceClipFormat::FramePcmBytes;
    if (pcm.size() != expected)
        EkFuzz::fail("decoded size differs from the body's whole frames");
    return 0;
}
