/*
 * Wraps one bcg729 decoder channel, whose state carries over between frames, so a stream's frames
 * must be decoded in order.
 */
#include "cg729decoder.h"

// The library's header has no C++ linkage of its own.
extern "C" {
#include <bcg729/decoder.h>
}

EKSDK_BEGIN_NAMESPACE

CG729Decoder::CG729Decoder()
{
    initDecoder();
}

CG729Decoder::~CG729Decoder()
{
    closeBcg729DecoderChannel(m_context);
}

void CG729Decoder::initDecoder()
{
    // Null only on the constructor's call; later the old channel is closed first, or it would
    // leak.
    if (m_context)
        closeBcg729DecoderChannel(m_context);
    m_context = initBcg729DecoderChannel();
}

void CG729Decoder::decode(const uchar *frame, qint16 *samples)
{
    bcg729Decoder(m_context, frame, FrameBytes, 0, 0, 0, samples);
}

void CG729Decoder::conceal(qint16 *samples)
{
    const uint8_t none[FrameBytes] = {};
    // The erasure flag makes the decoder extrapolate from earlier frames.
    bcg729Decoder(m_context, none, 0, 1, 0, 0, samples);
}

EKSDK_END_NAMESPACE
