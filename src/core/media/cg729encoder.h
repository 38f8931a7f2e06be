#pragma once

#include "eksdk_global.h"

#include <QtGlobal>

struct bcg729EncoderChannelContextStruct_struct;

EKSDK_BEGIN_NAMESPACE

// One G.729 Annex A encoder with the voice activity detection of Annex B. Each user (the call's
// sending side, one voice-clip recording) owns its own; none is shared between threads.
class EKSDK_PRIVATE_EXPORT CG729Encoder
{
public:
    enum : int { FrameSamples = 80, FrameBytes = 10 };

    // vad 1 on, 0 off.
    explicit CG729Encoder(int vad = 1);
    ~CG729Encoder();
    CG729Encoder(const CG729Encoder &) = delete;
    CG729Encoder &operator=(const CG729Encoder &) = delete;

    // Starts a fresh encoder; vad 1 on, 0 off.
    void initEncoder(int vad);
    bool vadEnabled() const { return m_vad != 0; }

    // 80 samples in. A speech frame writes 10 bytes to frame and gives 1; a silent frame (none,
    // or a silence description of Annex B) writes nothing and gives 0.
    int encode(const qint16 *samples, uchar *frame);

private:
    bcg729EncoderChannelContextStruct_struct *m_context = nullptr;
    int m_vad = 1;
};

EKSDK_END_NAMESPACE
