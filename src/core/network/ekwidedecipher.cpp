/*
 * Decrypts CBC by taking many blocks through the AES rounds side by side, which works because each
 * plain block depends on just two cipher blocks. The constructor prepares the keys; decipher()
 * then goes through the data in steps of 256 bytes, then 32, then a last 16, carrying the last
 * cipher block of a step into the next as its chain value. Both ask available() first, since the
 * wide instructions would fault on a processor without them. Builds for other targets get stubs
 * that write no output.
 */
#include "ekwidedecipher.h"

#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <cpuid.h>
#include <immintrin.h>
#define EK_WIDE_DECIPHER 1
#endif

EKSDK_BEGIN_NAMESPACE

#ifdef EK_WIDE_DECIPHER

namespace {

// Set per function, so the compiler uses these instructions only there and the rest of the file
// still runs on processors without them.
#define EK_AES_TARGET __attribute__((target("aes,sse4.1")))
#define EK_VAES_TARGET __attribute__((target("aes,sse4.1,avx2,vaes")))

EK_AES_TARGET void inverseMixColumns(const unsigned char roundKeys[11][16], unsigned char keys[11][16])
{
    // The equivalent inverse cipher: the round keys backwards, the inner ones through InvMixColumns.
    std::memcpy(keys[0], roundKeys[10], 16);
    // AESDEC applies InvMixColumns before it adds the key, so keys 9 down to 1 need the same
    // transform. The first and last additions have no such step, and their keys are copied as they
    // are.
    for (int round = 1; round < 10; ++round) {
        const __m128i key = _mm_loadu_si128(reinterpret_cast<const __m128i *>(roundKeys[10 - round]));
        // The aligned store relies on keys being 16-byte aligned, as m_keys is declared.
        _mm_store_si128(reinterpret_cast<__m128i *>(keys[round]), _mm_aesimc_si128(key));
    }
    std::memcpy(keys[10], roundKeys[0], 16);
}

EK_VAES_TARGET inline __m256i decryptPair(__m256i blocks, const __m256i keys[11])
{
    blocks = _mm256_xor_si256(blocks, keys[0]);
    for (int round = 1; round < 10; ++round)
        blocks = _mm256_aesdec_epi128(blocks, keys[round]);
    return _mm256_aesdeclast_epi128(blocks, keys[10]);
}

EK_VAES_TARGET inline __m256i loadPair(const unsigned char *at)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(at));
}

// The pair of blocks before the pair at: the block before it (held in previous) and its first.
EK_VAES_TARGET inline __m256i chainOf(__m128i previous, __m256i pair)
{
    return _mm256_inserti128_si256(_mm256_castsi128_si256(previous), _mm256_castsi256_si128(pair), 1);
}

EK_VAES_TARGET void decipherWide(
    const unsigned char keyBytes[11][16], const unsigned char *iv, const unsigned char *in, int length, unsigned char *out)
{
    // Each key is doubled into both 128-bit halves, so one instruction applies it to two blocks.
    __m256i keys[11];
    for (int round = 0; round < 11; ++round)
        keys[round] = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i *>(keyBytes[round])));
    __m128i previous = _mm_loadu_si128(reinterpret_cast<const __m128i *>(iv));
    const int pairs = 8;
    // Sixteen blocks a step: every cipher block is read before any plain block is written.
    for (; length >= 32 * pairs; in += 32 * pairs, out += 32 * pairs, length -= 32 * pairs) {
        // The eight registers do not depend on each other, so the processor can overlap their
        // rounds instead of waiting for each result.
        __m256i blocks[pairs];
        for (int i = 0; i < pairs; ++i)
            blocks[i] = _mm256_xor_si256(loadPair(in + 32 * i), keys[0]);
        __m256i chain = chainOf(previous, loadPair(in));
        // Taken before the stores below: in place, the last of them overwrites this block at
        // offset 240.
        previous = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 32 * pairs - 16));
        for (int round = 1; round < 10; ++round) {
            for (int i = 0; i < pairs; ++i)
                blocks[i] = _mm256_aesdec_epi128(blocks[i], keys[round]);
        }
        for (int i = 0; i < pairs; ++i)
            blocks[i] = _mm256_aesdeclast_epi128(blocks[i], keys[10]);
        // In place, the cipher blocks each pair chains to are read before the pair before is written.
        for (int i = 0; i < pairs; ++i) {
            const __m256i plain = _mm256_xor_si256(blocks[i], chain);
            // Pair 1 holds blocks 2 and 3 and chains to blocks 1 and 2, which start at byte 16.
            // Storing pair 0 in place would destroy block 1, hence the load first.
            if (i + 1 < pairs)
                chain = loadPair(in + 32 * i + 16);
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + 32 * i), plain);
        }
    }
    // At most seven pairs are left here. A length of 304 takes one wide step, one pair and one
    // single block.
    for (; length >= 32; in += 32, out += 32, length -= 32) {
        const __m256i cipher = loadPair(in);
        const __m256i chain = chainOf(previous, cipher);
        previous = _mm256_extracti128_si256(cipher, 1);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out), _mm256_xor_si256(decryptPair(cipher, keys), chain));
    }
    if (length >= 16) {
        const __m128i cipher = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
        // The low half of each doubled key is the plain 128-bit key.
        __m128i block = _mm_xor_si128(cipher, _mm256_castsi256_si128(keys[0]));
        for (int round = 1; round < 10; ++round)
            block = _mm_aesdec_si128(block, _mm256_castsi256_si128(keys[round]));
        block = _mm_aesdeclast_si128(block, _mm256_castsi256_si128(keys[10]));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_xor_si128(block, previous));
    }
}

} // namespace

bool EkWideDecipher::available()
{
    static const bool can = [] {
        // VAES: leaf 7, ECX bit 9 (the compiler's feature list lacks it); AVX2 as the compiler
        // checks it, with the system saving the 256-bit registers.
        unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
        const bool vaes = __get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) && (ecx & (1u << 9)) != 0;
        return vaes && __builtin_cpu_supports("aes") && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("sse4.1");
    }();
    return can;
}

EkWideDecipher::EkWideDecipher(const unsigned char roundKeys[11][16])
{
    // Keeps the keys defined where the processor lacks the instructions and they are not computed.
    std::memset(m_keys, 0, sizeof m_keys);
    if (available())
        inverseMixColumns(roundKeys, m_keys);
}

void EkWideDecipher::decipher(const unsigned char *iv, const unsigned char *in, int length, unsigned char *out) const
{
    // Bytes after the last whole block are neither read nor written: a length of 40 handles 32.
    if (available() && length > 0)
        decipherWide(m_keys, iv, in, length - length % 16, out);
}

#else

bool EkWideDecipher::available()
{
    return false;
}

EkWideDecipher::EkWideDecipher(const unsigned char (*)[16])
{
    std::memset(m_keys, 0, sizeof m_keys);
}

// Leaves out untouched, so a caller has to ask available() before relying on it.
void EkWideDecipher::decipher(const unsigned char *, const unsigned char *, int, unsigned char *) const
{
}

#endif

EKSDK_END_NAMESPACE
