#pragma once

#include "eksdk_global.h"

#include <QByteArray>

EKSDK_BEGIN_NAMESPACE

class CG729Decoder;

// The voice-clip file: the header 00 00 00 01, then 10-byte G.729A frames, one per 10 ms of
// 8000 Hz mono 16-bit audio, without count or length.
class EKSDK_PRIVATE_EXPORT VoiceClipFormat
{
public:
    enum : int { HeaderSize = 4, FrameBytes = 10, FramePcmBytes = 160, FrameMs = 10 };

    static QByteArray header();
    static bool isHeader(const QByteArray &bytes);
    // Whole frames in a clip file of that size.
    static qint64 frameCount(qint64 fileSize);
    // The frames of a clip body decoded in order (160 PCM bytes each); a last piece shorter than a
    // frame is left out.
    static QByteArray decode(const QByteArray &body, CG729Decoder &decoder);
};

EKSDK_END_NAMESPACE
