#pragma once

#include "eksdk_global.h"

#include <QtGlobal>

EKSDK_BEGIN_NAMESPACE

// One Speex narrowband decoder with its own bit buffer; perceptual enhancement and the high-pass
// filter on.
class EKSDK_PRIVATE_EXPORT CSpeexDecoder
{
public:
    enum : int { FrameSamples = 160 };

    CSpeexDecoder();
    ~CSpeexDecoder();
    CSpeexDecoder(const CSpeexDecoder &) = delete;
    CSpeexDecoder &operator=(const CSpeexDecoder &) = delete;

    // One coded frame of length bytes in, 160 samples out; false for a frame the decoder cannot
    // read (the samples are then silence).
    bool decode(const char *data, int length, qint16 *samples);

private:
    struct State;
    State *m_state;
};

EKSDK_END_NAMESPACE
