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
    // The program stops a recording at 60 s on a one-second tick: a clip may run a second over.
    enum : int { RecordingLimitMs = 60000, MaxClipMs = RecordingLimitMs + 1000 };
    enum : qint64 { MaxBodySize = qint64(MaxClipMs) / FrameMs * FrameBytes };

    static QByteArray header();
    static bool isHeader(const QByteArray &bytes);
    // Whole frames in a clip file of that size.
    static qint64 frameCount(qint64 fileSize);
    // Whether a clip file of that size is no longer than the longest clip the program records.
    static bool withinLimit(qint64 fileSize);
    // The frames of a clip body decoded in order (160 PCM bytes each); a last piece shorter than a
    // frame is left out. Null for a body longer than MaxBodySize (nothing is allocated).
    static QByteArray decode(const QByteArray &body, CG729Decoder &decoder);
};

EKSDK_END_NAMESPACE
