/*
 * Recognises a voice clip's header, derives frame count and length limit from the file size, and
 * decodes a body frame by frame into PCM.
 */
#include "voiceclipformat.h"

#include "cg729decoder.h"

EKSDK_BEGIN_NAMESPACE

QByteArray VoiceClipFormat::header()
{
    // The size is given because the literal begins with zero bytes, at which a string length would
    // stop.
    return QByteArray::fromRawData("\x00\x00\x00\x01", HeaderSize);
}

bool VoiceClipFormat::isHeader(const QByteArray &bytes)
{
    return bytes.size() == HeaderSize && bytes == header();
}

qint64 VoiceClipFormat::frameCount(qint64 fileSize)
{
    // A 29-byte file has 25 body bytes: 2 frames, the last 5 bytes not counted.
    return fileSize > HeaderSize ? (fileSize - HeaderSize) / FrameBytes : 0;
}

bool VoiceClipFormat::withinLimit(qint64 fileSize)
{
    return fileSize - HeaderSize <= MaxBodySize;
}

QByteArray VoiceClipFormat::decode(const QByteArray &body, CG729Decoder &decoder)
{
    if (body.size() > MaxBodySize)
        return QByteArray();
    const qint64 frames = body.size() / FrameBytes;
    QByteArray pcm(int(frames * FramePcmBytes), '\0');
    for (qint64 frame = 0; frame < frames; ++frame) {
        decoder.decode(reinterpret_cast<const uchar *>(body.constData() + frame * FrameBytes),
                       reinterpret_cast<qint16 *>(pcm.data() + frame * FramePcmBytes));
    }
    return pcm;
}

EKSDK_END_NAMESPACE
