#pragma once

// The CRC-32 folding steps, for EkChecksum and for the decipher that folds the frame's CRC as it
// goes (EkAesDecipher). Only where the compiler targets x86-64; each function carries the
// instruction sets it needs, and callers check the processor first.

#include "eksdk_global.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define EK_CHECKSUM_FOLDING 1
#endif

#ifdef EK_CHECKSUM_FOLDING

EKSDK_BEGIN_NAMESPACE

namespace EkFold {

// Folding with carry-less products (the method of Gopal et al., "Fast CRC computation for generic
// polynomials using PCLMULQDQ"), in the bit-reflected domain of the CRC-32 polynomial. The
// constants are x^(n*128+32) and x^(n*128-32) for folding over n 128-bit blocks (16 and 4 for the
// 512-bit registers, 8 and 2 for the 256-bit ones, 4 and 1 for the 128-bit ones), x^64 mod P, P
// itself and the Barrett constant floor(x^64 / P), all reflected.

// x^n mod P, bit-reflected and shifted left by one, as the carry-less products take it.
constexpr quint64 reflectedPowerOfX(int n)
{
    quint32 value = 0x80000000u;
    for (; n > 0; --n)
        value = (value & 1) ? (value >> 1) ^ 0xEDB88320u : value >> 1;
    return quint64(value) << 1;
}

static_assert(reflectedPowerOfX(4 * 128 + 32) == 0x0154442bd4ULL && reflectedPowerOfX(128 - 32) == 0x00ccaa009eULL,
    "the folding constants follow the published ones");

struct Constants
{
    alignas(16) quint64 sixteenBlocks[2] = { reflectedPowerOfX(16 * 128 + 32), reflectedPowerOfX(16 * 128 - 32) };
    alignas(16) quint64 eightBlocks[2] = { reflectedPowerOfX(8 * 128 + 32), reflectedPowerOfX(8 * 128 - 32) };
    alignas(16) quint64 fourBlocks[2] = { 0x0154442bd4ULL, 0x01c6e41596ULL };
    alignas(16) quint64 twoBlocks[2] = { reflectedPowerOfX(2 * 128 + 32), reflectedPowerOfX(2 * 128 - 32) };
    alignas(16) quint64 oneBlock[2] = { 0x01751997d0ULL, 0x00ccaa009eULL };
    alignas(16) quint64 toSixtyFour[2] = { 0x0163cd6124ULL, 0 };
    alignas(16) quint64 barrett[2] = { 0x01db710641ULL, 0x01f7011641ULL };
};

inline constexpr Constants constants {};

#define EK_FOLDING_TARGET __attribute__((target("pclmul,sse4.1")))
#define EK_YMM_FOLDING_TARGET __attribute__((target("pclmul,sse4.1,avx2,vpclmulqdq")))

EK_FOLDING_TARGET inline __m128i load(const unsigned char *at)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
}

EK_FOLDING_TARGET inline __m128i pair(const quint64 (&values)[2])
{
    return _mm_load_si128(reinterpret_cast<const __m128i *>(values));
}

// value times the two halves of factors, added to next.
EK_FOLDING_TARGET inline __m128i fold(__m128i value, __m128i factors, __m128i next)
{
    const __m128i low = _mm_clmulepi64_si128(value, factors, 0x00);
    const __m128i high = _mm_clmulepi64_si128(value, factors, 0x11);
    return _mm_xor_si128(_mm_xor_si128(high, low), next);
}

// The first block of a text, with the running CRC (before its final inversion) folded in.
EK_FOLDING_TARGET inline __m128i startWith(__m128i first, quint32 crc)
{
    return _mm_xor_si128(first, _mm_cvtsi32_si128(int(crc)));
}

// Four registers 16 bytes apart into one.
EK_FOLDING_TARGET inline __m128i joinFour(__m128i x1, __m128i x2, __m128i x3, __m128i x4)
{
    const __m128i oneBlock = pair(constants.oneBlock);
    x1 = fold(x1, oneBlock, x2);
    x1 = fold(x1, oneBlock, x3);
    return fold(x1, oneBlock, x4);
}

// Folds 16-byte blocks into x1, then reduces its 128 bits to the CRC (Barrett), before its final
// inversion. Size is a multiple of 16.
EK_FOLDING_TARGET inline quint32 foldTail(__m128i x1, const unsigned char *bytes, qint64 size)
{
    __m128i factors = pair(constants.oneBlock);
    for (; size >= 16; bytes += 16, size -= 16)
        x1 = fold(x1, factors, load(bytes));

    // 128 bits to 64, then the Barrett reduction to 32.
    const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);
    __m128i x2 = _mm_clmulepi64_si128(x1, factors, 0x10);
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), x2);
    factors = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(constants.toSixtyFour));
    x2 = _mm_srli_si128(x1, 4);
    x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, low32), factors, 0x00), x2);
    factors = pair(constants.barrett);
    x2 = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), factors, 0x10);
    x2 = _mm_clmulepi64_si128(_mm_and_si128(x2, low32), factors, 0x00);
    return quint32(_mm_extract_epi32(_mm_xor_si128(x1, x2), 1));
}

EK_YMM_FOLDING_TARGET inline __m256i loadYmm(const unsigned char *at)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(at));
}

EK_YMM_FOLDING_TARGET inline __m256i pairYmm(const quint64 (&values)[2])
{
    return _mm256_broadcastsi128_si256(pair(values));
}

EK_YMM_FOLDING_TARGET inline __m256i foldYmm(__m256i value, __m256i factors, __m256i next)
{
    const __m256i low = _mm256_clmulepi64_epi128(value, factors, 0x00);
    const __m256i high = _mm256_clmulepi64_epi128(value, factors, 0x11);
    return _mm256_xor_si256(_mm256_xor_si256(high, low), next);
}

EK_YMM_FOLDING_TARGET inline __m256i startWithYmm(__m256i first, quint32 crc)
{
    return _mm256_xor_si256(first, _mm256_inserti128_si256(_mm256_setzero_si256(), _mm_cvtsi32_si128(int(crc)), 0));
}

// Four registers 32 bytes apart into one, then its two lanes into one.
EK_YMM_FOLDING_TARGET inline __m128i joinFourYmm(__m256i x1, __m256i x2, __m256i x3, __m256i x4)
{
    const __m256i twoBlocks = pairYmm(constants.twoBlocks);
    x1 = foldYmm(x1, twoBlocks, x2);
    x1 = foldYmm(x1, twoBlocks, x3);
    x1 = foldYmm(x1, twoBlocks, x4);
    return fold(_mm256_extracti128_si256(x1, 0), pair(constants.oneBlock), _mm256_extracti128_si256(x1, 1));
}

} // namespace EkFold

EKSDK_END_NAMESPACE

#endif
