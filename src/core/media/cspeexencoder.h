#pragma once

#include "eksdk_global.h"

#include <QtGlobal>

EKSDK_BEGIN_NAMESPACE

// One Speex narrowband encoder with its own bit buffer, set as the call engine wants it: fixed
// bit-rate, quality 8, complexity 1, voice activity detection and the high-pass filter on.
class EKSDK_PRIVATE_EXPORT CSpeexEncoder
{
public:
    enum : int { FrameSamples = 160, MaxFrameBytes = 200 };

    CSpeexEncoder();
    ~CSpeexEncoder();
    CSpeexEncoder(const CSpeexEncoder &) = delete;
    CSpeexEncoder &operator=(const CSpeexEncoder &) = delete;

    // 160 samples in; writes at most maxBytes coded bytes and gives their count.
    int encode(const qint16 *samples, char *out, int maxBytes);

private:
    struct State;
    State *m_state;
};

EKSDK_END_NAMESPACE
