#pragma once

#include "eksdk_global.h"

#include <QtGlobal>

struct bcg729DecoderChannelContextStruct_struct;

EKSDK_BEGIN_NAMESPACE

// One G.729 Annex A decoder. Each user (the call's receiving side, one voice-clip playback) owns
// its own; none is shared between threads.
class EKSDK_PRIVATE_EXPORT CG729Decoder
{
public:
    enum : int { FrameSamples = 80, FrameBytes = 10 };

    CG729Decoder();
    ~CG729Decoder();
    CG729Decoder(const CG729Decoder &) = delete;
    CG729Decoder &operator=(const CG729Decoder &) = delete;

    // Starts a fresh decoder.
    void initDecoder();
    // 10 bytes in, 80 samples out.
    void decode(const uchar *frame, qint16 *samples);
    // 80 samples for a frame that never came.
    void conceal(qint16 *samples);

private:
    bcg729DecoderChannelContextStruct_struct *m_context = nullptr;
};

EKSDK_END_NAMESPACE
