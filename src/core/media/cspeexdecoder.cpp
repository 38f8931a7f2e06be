/*
 * Decodes Speex frames one by one; the decoder state carries over between frames, so their order
 * matters. State keeps the Speex types out of the header.
 */
#include "cspeexdecoder.h"

#include <speex/speex.h>

#include <algorithm>

EKSDK_BEGIN_NAMESPACE

struct CSpeexDecoder::State
{
    void *decoder = nullptr;
    SpeexBits bits;
};

CSpeexDecoder::CSpeexDecoder()
    : m_state(new State)
{
    m_state->decoder = speex_decoder_init(&speex_nb_mode);
    int on = 1;
    speex_decoder_ctl(m_state->decoder, SPEEX_SET_ENH, &on);
    speex_decoder_ctl(m_state->decoder, SPEEX_SET_HIGHPASS, &on);
    speex_bits_init(&m_state->bits);
}

CSpeexDecoder::~CSpeexDecoder()
{
    speex_bits_destroy(&m_state->bits);
    speex_decoder_destroy(m_state->decoder);
    delete m_state;
}

bool CSpeexDecoder::decode(const char *data, int length, qint16 *samples)
{
    speex_bits_read_from(&m_state->bits, data, length);
    const bool ok = speex_decode_int(m_state->decoder, &m_state->bits, samples) == 0;
    // Drops bits left over from this frame, also after a failure.
    speex_bits_reset(&m_state->bits);
    // A failed decode may leave the samples unset, and the caller plays them regardless of the
    // result.
    if (!ok)
        std::fill(samples, samples + FrameSamples, qint16(0));
    return ok;
}

EKSDK_END_NAMESPACE
