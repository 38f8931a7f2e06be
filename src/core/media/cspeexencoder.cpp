/*
 * Codes 20 ms Speex frames one by one, with encoder state carried over between them, so each audio
 * stream needs its own object.
 */
#include "cspeexencoder.h"

#include <speex/speex.h>

EKSDK_BEGIN_NAMESPACE

struct CSpeexEncoder::State
{
    void *encoder = nullptr;
    SpeexBits bits;
};

CSpeexEncoder::CSpeexEncoder()
    : m_state(new State)
{
    m_state->encoder = speex_encoder_init(&speex_nb_mode);
    int off = 0;
    int on = 1;
    int quality = 8;
    int complexity = 1;
    speex_encoder_ctl(m_state->encoder, SPEEX_SET_VBR, &off);
    speex_encoder_ctl(m_state->encoder, SPEEX_SET_QUALITY, &quality);
    speex_encoder_ctl(m_state->encoder, SPEEX_SET_COMPLEXITY, &complexity);
    // Works with the fixed bit-rate too: silent frames come out much shorter, which is how the
    // caller recognises them.
    speex_encoder_ctl(m_state->encoder, SPEEX_SET_VAD, &on);
    speex_encoder_ctl(m_state->encoder, SPEEX_SET_HIGHPASS, &on);
    speex_bits_init(&m_state->bits);
}

CSpeexEncoder::~CSpeexEncoder()
{
    speex_bits_destroy(&m_state->bits);
    speex_encoder_destroy(m_state->encoder);
    delete m_state;
}

int CSpeexEncoder::encode(const qint16 *samples, char *out, int maxBytes)
{
    // Without the reset, the previous frame's bits would be written out again ahead of this one.
    speex_bits_reset(&m_state->bits);
    // The encoder reads its input as writable; it keeps what it was given.
    qint16 frame[FrameSamples];
    for (int i = 0; i < FrameSamples; ++i)
        frame[i] = samples[i];
    speex_encode_int(m_state->encoder, frame, &m_state->bits);
    // Speech at quality 8 takes 38 bytes.
    return speex_bits_write(&m_state->bits, out, maxBytes);
}

EKSDK_END_NAMESPACE
