#include "ekchecksum.h"

#include <zlib.h>

#include <atomic>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define EK_CHECKSUM_FOLDING 1
#endif

EKSDK_BEGIN_NAMESPACE

namespace {

#ifdef EK_CHECKSUM_FOLDING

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

struct FoldConstants
{
    alignas(16) quint64 sixteenBlocks[2] = { reflectedPowerOfX(16 * 128 + 32), reflectedPowerOfX(16 * 128 - 32) };
    alignas(16) quint64 eightBlocks[2] = { reflectedPowerOfX(8 * 128 + 32), reflectedPowerOfX(8 * 128 - 32) };
    alignas(16) quint64 fourBlocks[2] = { 0x0154442bd4ULL, 0x01c6e41596ULL };
    alignas(16) quint64 twoBlocks[2] = { reflectedPowerOfX(2 * 128 + 32), reflectedPowerOfX(2 * 128 - 32) };
    alignas(16) quint64 oneBlock[2] = { 0x01751997d0ULL, 0x00ccaa009eULL };
    alignas(16) quint64 toSixtyFour[2] = { 0x0163cd6124ULL, 0 };
    alignas(16) quint64 barrett[2] = { 0x01db710641ULL, 0x01f7011641ULL };
};

#define EK_FOLDING_TARGET __attribute__((target("pclmul,sse4.1")))

EK_FOLDING_TARGET inline __m128i load(const unsigned char *at)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
}

// value times the two halves of constants, added to next.
EK_FOLDING_TARGET inline __m128i fold(__m128i value, __m128i constants, __m128i next)
{
    const __m128i low = _mm_clmulepi64_si128(value, constants, 0x00);
    const __m128i high = _mm_clmulepi64_si128(value, constants, 0x11);
    return _mm_xor_si128(_mm_xor_si128(high, low), next);
}

// Folds 16-byte blocks into x, then reduces its 128 bits to the CRC (Barrett). Size is a multiple
// of 16.
EK_FOLDING_TARGET quint32 foldTail(__m128i x1, const unsigned char *bytes, qint64 size)
{
    static const FoldConstants k;

    __m128i constants = _mm_load_si128(reinterpret_cast<const __m128i *>(k.oneBlock));
    for (; size >= 16; bytes += 16, size -= 16)
        x1 = fold(x1, constants, load(bytes));

    // 128 bits to 64, then the Barrett reduction to 32.
    const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);
    __m128i x2 = _mm_clmulepi64_si128(x1, constants, 0x10);
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), x2);
    constants = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(k.toSixtyFour));
    x2 = _mm_srli_si128(x1, 4);
    x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, low32), constants, 0x00), x2);
    constants = _mm_load_si128(reinterpret_cast<const __m128i *>(k.barrett));
    x2 = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), constants, 0x10);
    x2 = _mm_clmulepi64_si128(_mm_and_si128(x2, low32), constants, 0x00);
    return quint32(_mm_extract_epi32(_mm_xor_si128(x1, x2), 1));
}

// Size is a multiple of 16 and at least 64; crc is the running value before its final inversion.
EK_FOLDING_TARGET quint32 foldedCrc(const unsigned char *bytes, qint64 size, quint32 crc)
{
    static const FoldConstants k;

    __m128i x1 = _mm_xor_si128(load(bytes), _mm_cvtsi32_si128(int(crc)));
    __m128i x2 = load(bytes + 16), x3 = load(bytes + 32), x4 = load(bytes + 48);
    bytes += 64;
    size -= 64;
    __m128i constants = _mm_load_si128(reinterpret_cast<const __m128i *>(k.fourBlocks));
    for (; size >= 64; bytes += 64, size -= 64) {
        x1 = fold(x1, constants, load(bytes));
        x2 = fold(x2, constants, load(bytes + 16));
        x3 = fold(x3, constants, load(bytes + 32));
        x4 = fold(x4, constants, load(bytes + 48));
    }
    constants = _mm_load_si128(reinterpret_cast<const __m128i *>(k.oneBlock));
    x1 = fold(x1, constants, x2);
    x1 = fold(x1, constants, x3);
    x1 = fold(x1, constants, x4);
    return foldTail(x1, bytes, size);
}

// The same over 512-bit registers: four of them, 256 bytes a step, each 128-bit lane folded over
// 2048 bits. Size is a multiple of 16 and at least 256.
#define EK_WIDE_FOLDING_TARGET __attribute__((target("pclmul,sse4.1,avx512f,avx512vl,vpclmulqdq")))

EK_WIDE_FOLDING_TARGET inline __m512i loadWide(const unsigned char *at)
{
    return _mm512_loadu_si512(at);
}

EK_WIDE_FOLDING_TARGET inline __m512i foldWide(__m512i value, __m512i constants, __m512i next)
{
    const __m512i low = _mm512_clmulepi64_epi128(value, constants, 0x00);
    const __m512i high = _mm512_clmulepi64_epi128(value, constants, 0x11);
    return _mm512_ternarylogic_epi64(low, high, next, 0x96); // low ^ high ^ next
}

EK_WIDE_FOLDING_TARGET quint32 foldedCrcWide(const unsigned char *bytes, qint64 size, quint32 crc)
{
    static const FoldConstants k;

    __m512i x1 = _mm512_xor_si512(loadWide(bytes), _mm512_zextsi128_si512(_mm_cvtsi32_si128(int(crc))));
    __m512i x2 = loadWide(bytes + 64), x3 = loadWide(bytes + 128), x4 = loadWide(bytes + 192);
    bytes += 256;
    size -= 256;
    __m512i constants = _mm512_broadcast_i32x4(_mm_load_si128(reinterpret_cast<const __m128i *>(k.sixteenBlocks)));
    for (; size >= 256; bytes += 256, size -= 256) {
        x1 = foldWide(x1, constants, loadWide(bytes));
        x2 = foldWide(x2, constants, loadWide(bytes + 64));
        x3 = foldWide(x3, constants, loadWide(bytes + 128));
        x4 = foldWide(x4, constants, loadWide(bytes + 192));
    }
    // Four registers into one (64 bytes apart), then its four lanes into one (16 bytes apart).
    constants = _mm512_broadcast_i32x4(_mm_load_si128(reinterpret_cast<const __m128i *>(k.fourBlocks)));
    x1 = foldWide(x1, constants, x2);
    x1 = foldWide(x1, constants, x3);
    x1 = foldWide(x1, constants, x4);
    const __m128i oneBlock = _mm_load_si128(reinterpret_cast<const __m128i *>(k.oneBlock));
    __m128i lane = _mm512_extracti32x4_epi32(x1, 0);
    lane = fold(lane, oneBlock, _mm512_extracti32x4_epi32(x1, 1));
    lane = fold(lane, oneBlock, _mm512_extracti32x4_epi32(x1, 2));
    lane = fold(lane, oneBlock, _mm512_extracti32x4_epi32(x1, 3));
    return foldTail(lane, bytes, size);
}

// The same over 256-bit registers (VPCLMULQDQ without AVX-512): four of them, 128 bytes a step,
// each lane folded over 1024 bits. Size is a multiple of 16 and at least 128.
#define EK_YMM_FOLDING_TARGET __attribute__((target("pclmul,sse4.1,avx2,vpclmulqdq")))

EK_YMM_FOLDING_TARGET inline __m256i loadYmm(const unsigned char *at)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(at));
}

EK_YMM_FOLDING_TARGET inline __m256i foldYmm(__m256i value, __m256i constants, __m256i next)
{
    const __m256i low = _mm256_clmulepi64_epi128(value, constants, 0x00);
    const __m256i high = _mm256_clmulepi64_epi128(value, constants, 0x11);
    return _mm256_xor_si256(_mm256_xor_si256(high, low), next);
}

EK_YMM_FOLDING_TARGET quint32 foldedCrcYmm(const unsigned char *bytes, qint64 size, quint32 crc)
{
    static const FoldConstants k;

    const __m256i start = _mm256_inserti128_si256(_mm256_setzero_si256(), _mm_cvtsi32_si128(int(crc)), 0);
    __m256i x1 = _mm256_xor_si256(loadYmm(bytes), start);
    __m256i x2 = loadYmm(bytes + 32), x3 = loadYmm(bytes + 64), x4 = loadYmm(bytes + 96);
    bytes += 128;
    size -= 128;
    __m256i constants = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i *>(k.eightBlocks)));
    for (; size >= 128; bytes += 128, size -= 128) {
        x1 = foldYmm(x1, constants, loadYmm(bytes));
        x2 = foldYmm(x2, constants, loadYmm(bytes + 32));
        x3 = foldYmm(x3, constants, loadYmm(bytes + 64));
        x4 = foldYmm(x4, constants, loadYmm(bytes + 96));
    }
    // Four registers into one (32 bytes apart), then its two lanes into one.
    constants = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i *>(k.twoBlocks)));
    x1 = foldYmm(x1, constants, x2);
    x1 = foldYmm(x1, constants, x3);
    x1 = foldYmm(x1, constants, x4);
    const __m128i oneBlock = _mm_load_si128(reinterpret_cast<const __m128i *>(k.oneBlock));
    const __m128i lane = fold(_mm256_extracti128_si256(x1, 0), oneBlock, _mm256_extracti128_si256(x1, 1));
    return foldTail(lane, bytes, size);
}

bool canFoldWide()
{
    static const bool can = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl")
        && __builtin_cpu_supports("vpclmulqdq") && __builtin_cpu_supports("pclmul")
        && __builtin_cpu_supports("sse4.1");
    return can;
}

bool canFoldYmm()
{
    static const bool can = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("vpclmulqdq")
        && __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return can;
}

bool canFold()
{
    static const bool can = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return can;
}

#endif

bool available(EkChecksum::Path path)
{
    switch (path) {
    case EkChecksum::Plain:
        return true;
#ifdef EK_CHECKSUM_FOLDING
    case EkChecksum::Fold128:
        return canFold();
    case EkChecksum::Fold256:
        return canFoldYmm();
    case EkChecksum::Fold512:
        return canFoldWide();
#endif
    default:
        return false;
    }
}

std::atomic<int> widestAllowed { EkChecksum::Fold512 };

// The widest path the processor has, up to widest.
EkChecksum::Path widestAvailable(int widest)
{
    for (int path = widest; path > EkChecksum::Plain; --path) {
        if (available(EkChecksum::Path(path)))
            return EkChecksum::Path(path);
    }
    return EkChecksum::Plain;
}

} // namespace

quint32 EkChecksum::crc32Portable(const char *bytes, qint64 size, quint32 crc)
{
    const auto *at = reinterpret_cast<const Bytef *>(bytes);
    while (size > 0) {
        const uInt chunk = uInt(qMin<qint64>(size, 1 << 30));
        crc = quint32(::crc32(crc, at, chunk));
        at += chunk;
        size -= chunk;
    }
    return crc;
}

quint32 EkChecksum::crc32(const char *bytes, qint64 size, quint32 crc)
{
    return crc32(bytes, size, crc, path());
}

// Each fold takes what its step fits; a shorter text goes to the narrower one.
quint32 EkChecksum::crc32(const char *bytes, qint64 size, quint32 crc, Path path)
{
#ifdef EK_CHECKSUM_FOLDING
    if (size >= 64 && path != Plain && available(path)) {
        const qint64 folded = size - size % 16;
        const auto *at = reinterpret_cast<const unsigned char *>(bytes);
        if (path == Fold512 && folded >= 256)
            crc = ~foldedCrcWide(at, folded, ~crc);
        else if (path >= Fold256 && folded >= 128 && canFoldYmm())
            crc = ~foldedCrcYmm(at, folded, ~crc);
        else
            crc = ~foldedCrc(at, folded, ~crc);
        bytes += folded;
        size -= folded;
    }
#else
    Q_UNUSED(path)
#endif
    return crc32Portable(bytes, size, crc);
}

EkChecksum::Path EkChecksum::path()
{
    static const Path widest = widestAvailable(Fold512);
    const int allowed = widestAllowed.load(std::memory_order_relaxed);
    return widest <= allowed ? widest : widestAvailable(allowed);
}

QVector<EkChecksum::Path> EkChecksum::availablePaths()
{
    QVector<Path> paths;
    for (Path path : { Plain, Fold128, Fold256, Fold512 }) {
        if (available(path))
            paths << path;
    }
    return paths;
}

void EkChecksum::limitPath(Path widest)
{
    widestAllowed = widest;
}

const char *EkChecksum::pathName(Path path)
{
    switch (path) {
    case Fold128: return "128-bit fold (PCLMULQDQ)";
    case Fold256: return "256-bit fold (VPCLMULQDQ, AVX2)";
    case Fold512: return "512-bit fold (VPCLMULQDQ, AVX-512)";
    default: return "zlib";
    }
}

EKSDK_END_NAMESPACE
