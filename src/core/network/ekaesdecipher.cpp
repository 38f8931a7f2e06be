#include "ekaesdecipher.h"

#include "ekchecksum.h"
#include "ekchecksum_p.h"

#include <atomic>
#include <cstring>

#ifdef EK_CHECKSUM_FOLDING
#include <cpuid.h>
#define EK_AES_DECIPHER 1
#endif

EKSDK_BEGIN_NAMESPACE

namespace {

std::atomic<int> widestDecipherAllowed { EkAesDecipher::Vaes };

#ifdef EK_AES_DECIPHER

using namespace EkFold;

#define EK_AES_TARGET __attribute__((target("aes,pclmul,sse4.1")))
#define EK_VAES_TARGET __attribute__((target("aes,pclmul,sse4.1,avx2,vaes")))

EK_VAES_TARGET void broadcastKeys(const unsigned char keys[11][16], unsigned char pairKeys[11][32])
{
    for (int round = 0; round < 11; ++round) {
        _mm256_store_si256(reinterpret_cast<__m256i *>(pairKeys[round]),
            _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i *>(keys[round]))));
    }
}

EK_AES_TARGET void inverseMixColumns(const unsigned char roundKeys[11][16], unsigned char keys[11][16])
{
    // The equivalent inverse cipher: the round keys backwards, the inner ones through InvMixColumns.
    std::memcpy(keys[0], roundKeys[10], 16);
    for (int round = 1; round < 10; ++round) {
        const __m128i key = _mm_loadu_si128(reinterpret_cast<const __m128i *>(roundKeys[10 - round]));
        _mm_store_si128(reinterpret_cast<__m128i *>(keys[round]), _mm_aesimc_si128(key));
    }
    std::memcpy(keys[10], roundKeys[0], 16);
}

EK_AES_TARGET inline __m128i decryptBlock(__m128i block, const __m128i keys[11])
{
    block = _mm_xor_si128(block, keys[0]);
    for (int round = 1; round < 10; ++round)
        block = _mm_aesdec_si128(block, keys[round]);
    return _mm_aesdeclast_si128(block, keys[10]);
}

// The CRC of what a step leaves over (whole blocks, shorter than a step): into the folded registers
// where a step was folded, else from crc on its own. Read before it is deciphered in place.
EK_AES_TARGET inline quint32 crcOfRest(bool folded, __m128i joined, const unsigned char *in, int length, quint32 crc)
{
    return folded ? ~foldTail(joined, in, length) : EkChecksum::crc32(reinterpret_cast<const char *>(in), length, crc);
}

// Eight blocks a step on 128-bit registers; with the CRC, each step's 128 bytes are folded (64 bytes
// at a time, four registers) between reading them and writing their plain text.
template <bool WithCrc>
EK_AES_TARGET void decipherAesNi(const unsigned char keyBytes[11][16], const unsigned char *iv,
    const unsigned char *in, int length, unsigned char *out, quint32 *crc)
{
    constexpr int blocks = 8;
    constexpr int step = 16 * blocks;
    // Read from memory as the instructions' operands: held in registers, they leave too few for the
    // eight blocks, and the compiler then deciphers them two at a time.
    const __m128i *keys = reinterpret_cast<const __m128i *>(keyBytes);
    __m128i previous = load(iv);
    const bool folding = WithCrc && length >= step;
    __m128i x1 = _mm_setzero_si128(), x2 = x1, x3 = x1, x4 = x1;
    if (folding) {
        x1 = startWith(load(in), ~*crc);
        x2 = load(in + 16), x3 = load(in + 32), x4 = load(in + 48);
    }
    const __m128i fourBlocks = pair(constants.fourBlocks);
    for (bool first = true; length >= step; in += step, out += step, length -= step, first = false) {
        __m128i state[blocks];
        for (int i = 0; i < blocks; ++i)
            state[i] = _mm_xor_si128(load(in + 16 * i), keys[0]);
        if (WithCrc) {
            if (!first) {
                x1 = fold(x1, fourBlocks, load(in));
                x2 = fold(x2, fourBlocks, load(in + 16));
                x3 = fold(x3, fourBlocks, load(in + 32));
                x4 = fold(x4, fourBlocks, load(in + 48));
            }
            x1 = fold(x1, fourBlocks, load(in + 64));
            x2 = fold(x2, fourBlocks, load(in + 80));
            x3 = fold(x3, fourBlocks, load(in + 96));
            x4 = fold(x4, fourBlocks, load(in + 112));
        }
        for (int round = 1; round < 10; ++round) {
            for (int i = 0; i < blocks; ++i)
                state[i] = _mm_aesdec_si128(state[i], keys[round]);
        }
        for (int i = 0; i < blocks; ++i)
            state[i] = _mm_aesdeclast_si128(state[i], keys[10]);
        // In place, each cipher block is read as the next one's chain before its plain text is written.
        __m128i chain = previous;
        for (int i = 0; i < blocks; ++i) {
            const __m128i cipher = load(in + 16 * i);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 16 * i), _mm_xor_si128(state[i], chain));
            chain = cipher;
        }
        previous = chain;
    }
    if (WithCrc)
        *crc = crcOfRest(folding, joinFour(x1, x2, x3, x4), in, length, *crc);
    for (; length >= 16; in += 16, out += 16, length -= 16) {
        const __m128i cipher = load(in);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_xor_si128(decryptBlock(cipher, keys), previous));
        previous = cipher;
    }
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

// Sixteen blocks a step on 256-bit registers, two an instruction.
EK_VAES_TARGET void decipherVaes(const unsigned char keyBytes[11][16], const unsigned char pairKeys[11][32],
    const unsigned char *iv, const unsigned char *in, int length, unsigned char *out)
{
    constexpr int pairs = 8;
    constexpr int step = 32 * pairs;
    // Read from memory, as for AES-NI.
    const __m256i *keys = reinterpret_cast<const __m256i *>(pairKeys);
    __m128i previous = load(iv);
    for (; length >= step; in += step, out += step, length -= step) {
        __m256i blocks[pairs];
        for (int i = 0; i < pairs; ++i)
            blocks[i] = _mm256_xor_si256(loadPair(in + 32 * i), keys[0]);
        // The pairs of blocks each pair chains to, all read before any plain text is written (in
        // place).
        __m256i chains[pairs];
        chains[0] = chainOf(previous, loadPair(in));
        for (int i = 1; i < pairs; ++i)
            chains[i] = loadPair(in + 32 * i - 16);
        previous = load(in + step - 16);
        for (int round = 1; round < 10; ++round) {
            for (int i = 0; i < pairs; ++i)
                blocks[i] = _mm256_aesdec_epi128(blocks[i], keys[round]);
        }
        for (int i = 0; i < pairs; ++i)
            blocks[i] = _mm256_xor_si256(_mm256_aesdeclast_epi128(blocks[i], keys[10]), chains[i]);
        for (int i = 0; i < pairs; ++i)
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + 32 * i), blocks[i]);
    }
    for (; length >= 32; in += 32, out += 32, length -= 32) {
        const __m256i cipher = loadPair(in);
        const __m256i chain = chainOf(previous, cipher);
        previous = _mm256_extracti128_si256(cipher, 1);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out), _mm256_xor_si256(decryptPair(cipher, keys), chain));
    }
    if (length >= 16) {
        const __m128i cipher = load(in);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out),
            _mm_xor_si128(decryptBlock(cipher, reinterpret_cast<const __m128i *>(keyBytes)), previous));
    }
}

bool hasAesNi()
{
    static const bool can = __builtin_cpu_supports("aes") && __builtin_cpu_supports("pclmul")
        && __builtin_cpu_supports("sse4.1");
    return can;
}

bool hasVaes()
{
    static const bool can = [] {
        // VAES: leaf 7, ECX bit 9 (the compiler's feature list lacks it); AVX2 as the compiler checks
        // it, with the system saving the 256-bit registers.
        unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
        const bool vaes = __get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) && (ecx & (1u << 9)) != 0;
        return vaes && hasAesNi() && __builtin_cpu_supports("avx2");
    }();
    return can;
}

#else

bool hasAesNi()
{
    return false;
}

bool hasVaes()
{
    return false;
}

#endif

bool hasPath(EkAesDecipher::Path path)
{
    switch (path) {
    case EkAesDecipher::None:
        return true;
    case EkAesDecipher::AesNi:
        return hasAesNi();
    case EkAesDecipher::Vaes:
        return hasVaes();
    }
    return false;
}

// The path to take for path asked: the widest the processor has that is no wider.
EkAesDecipher::Path usable(EkAesDecipher::Path path)
{
    for (int way = path; way > EkAesDecipher::None; --way) {
        if (hasPath(EkAesDecipher::Path(way)))
            return EkAesDecipher::Path(way);
    }
    return EkAesDecipher::None;
}

} // namespace

EkAesDecipher::Path EkAesDecipher::path()
{
    return usable(Path(widestDecipherAllowed.load(std::memory_order_relaxed)));
}

QVector<EkAesDecipher::Path> EkAesDecipher::availablePaths()
{
    QVector<Path> paths;
    for (Path path : { None, AesNi, Vaes }) {
        if (hasPath(path))
            paths << path;
    }
    return paths;
}

void EkAesDecipher::limitPath(Path widest)
{
    widestDecipherAllowed = widest;
}

const char *EkAesDecipher::pathName(Path path)
{
    switch (path) {
    case AesNi: return "AES-NI with the 128-bit fold";
    case Vaes: return "VAES, then the widest fold";
    default: return "OpenSSL, then the CRC";
    }
}

EkAesDecipher::EkAesDecipher(const unsigned char roundKeys[11][16])
{
    std::memset(m_keys, 0, sizeof m_keys);
    std::memset(m_pairKeys, 0, sizeof m_pairKeys);
#ifdef EK_AES_DECIPHER
    if (hasAesNi())
        inverseMixColumns(roundKeys, m_keys);
    if (hasVaes())
        broadcastKeys(m_keys, m_pairKeys);
#else
    Q_UNUSED(roundKeys)
#endif
}

void EkAesDecipher::decipher(const unsigned char *iv, const unsigned char *in, int length, unsigned char *out) const
{
    decipher(iv, in, length, out, path());
}

void EkAesDecipher::decipher(
    const unsigned char *iv, const unsigned char *in, int length, unsigned char *out, Path path) const
{
    const int whole = length - length % 16;
#ifdef EK_AES_DECIPHER
    if (whole <= 0)
        return;
    switch (usable(path)) {
    case Vaes:
        decipherVaes(m_keys, m_pairKeys, iv, in, whole, out);
        break;
    case AesNi:
        decipherAesNi<false>(m_keys, iv, in, whole, out, nullptr);
        break;
    case None:
        break;
    }
#else
    Q_UNUSED(iv);
    Q_UNUSED(in);
    Q_UNUSED(whole);
    Q_UNUSED(out);
    Q_UNUSED(path);
#endif
}

quint32 EkAesDecipher::decipherWithCrc(
    const unsigned char *iv, const unsigned char *in, int length, unsigned char *out, quint32 crc) const
{
    return decipherWithCrc(iv, in, length, out, crc, path());
}

quint32 EkAesDecipher::decipherWithCrc(
    const unsigned char *iv, const unsigned char *in, int length, unsigned char *out, quint32 crc, Path path) const
{
    const int whole = qMax(length - length % 16, 0);
    const char *rest = reinterpret_cast<const char *>(in) + whole;
    const int restSize = qMax(length, 0) - whole;
#ifdef EK_AES_DECIPHER
    switch (usable(path)) {
    case Vaes:
        // The folds on wide registers run about as fast as the decipher, and their products
        // compete with its rounds: a pass of their own first.
        crc = EkChecksum::crc32(reinterpret_cast<const char *>(in), whole + restSize, crc);
        decipherVaes(m_keys, m_pairKeys, iv, in, whole, out);
        return crc;
    case AesNi:
        decipherAesNi<true>(m_keys, iv, in, whole, out, &crc);
        return EkChecksum::crc32(rest, restSize, crc);
    case None:
        break;
    }
#else
    Q_UNUSED(iv);
    Q_UNUSED(out);
    Q_UNUSED(path);
#endif
    return EkChecksum::crc32(reinterpret_cast<const char *>(in), whole + restSize, crc);
}

EKSDK_END_NAMESPACE
