#include "cg729encoder.h"

// The library's header has no C++ linkage of its own.
extern "C" {
#include <bcg729/encoder.h>
}

#include <cstring>

EKSDK_BEGIN_NAMESPACE

CG729Encoder::CG729Encoder(int vad)
{
    initEncoder(vad);
}

CG729Encoder::~CG729Encoder()
{
    closeBcg729EncoderChannel(m_context);
}

void CG729Encoder::initEncoder(int vad)
{
    if (m_context)
        closeBcg729EncoderChannel(m_context);
    m_vad = vad ? 1 : 0;
    m_context = initBcg729EncoderChannel(uint8_t(m_vad));
}

int CG729Encoder::encode(const qint16 *samples, uchar *frame)
{
    uint8_t bits[FrameBytes] = {};
    uint8_t length = 0;
    bcg729Encoder(m_context, samples, bits, &length);
    if (length != FrameBytes)
        return 0; // 0 bytes: not transmitted; 2 bytes: a silence description
    std::memcpy(frame, bits, FrameBytes);
    return 1;
}

EKSDK_END_NAMESPACE
