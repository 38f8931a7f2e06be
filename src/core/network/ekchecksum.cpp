/*
 * Computes CRC-32 by the widest folding the processor offers and leaves short texts and odd tails
 * to zlib. crc32 picks a path, hands the largest multiple of 16 bytes to a folding function and
 * passes the remainder to crc32Portable. Each folding function runs four registers in parallel,
 * joins them into one 128-bit value and lets foldTail reduce it. Processor checks are cached in
 * function statics, and the limit set by limitPath is the only state that changes afterwards.
 */
#include "ekchecksum.h"

#include <zlib.h>

#include <atomic>

#include "ekchecksum_p.h"

EKSDK_BEGIN_NAMESPACE

namespace {

#ifdef EK_CHECKSUM_FOLDING

using namespace EkFold;

// Size is a multiple of 16 and at least 64; crc is the running value before its final inversion.
EK_FOLDING_TARGET quint32 foldedCrc(const unsigned char *bytes, qint64 size, quint32 crc)
{
    // The running CRC is XORed into the first four bytes only, which equals starting the CRC
    // register with that value.
    __m128i x1 = startWith(load(bytes), crc);
    __m128i x2 = load(bytes + 16), x3 = load(bytes + 32), x4 = load(bytes + 48);
    bytes += 64;
    size -= 64;
    const __m128i fourBlocks = pair(constants.fourBlocks);
    // Each register advances 64 bytes, or four 128-bit blocks, hence the fourBlocks factors. With
    // 208 bytes, 64 are loaded first, two rounds take 128 and the last 16 go to foldTail.
    for (; size >= 64; bytes += 64, size -= 64) {
        x1 = fold(x1, fourBlocks, load(bytes));
        x2 = fold(x2, fourBlocks, load(bytes + 16));
        x3 = fold(x3, fourBlocks, load(bytes + 32));
        x4 = fold(x4, fourBlocks, load(bytes + 48));
    }
    return foldTail(joinFour(x1, x2, x3, x4), bytes, size);
}

// The same over 512-bit registers: four of them, 256 bytes a step, each 128-bit lane folded over
// 2048 bits. Size is a multiple of 16 and at least 256.
#define EK_WIDE_FOLDING_TARGET __attribute__((target("pclmul,sse4.1,avx512f,avx512vl,vpclmulqdq")))

EK_WIDE_FOLDING_TARGET inline __m512i loadWide(const unsigned char *at)
{
    return _mm512_loadu_si512(at);
}

EK_WIDE_FOLDING_TARGET inline __m512i foldWide(__m512i value, __m512i factors, __m512i next)
{
    // 0x00 multiplies the low 64-bit halves of each lane and 0x11 the high halves; the lanes never
    // mix.
    const __m512i low = _mm512_clmulepi64_epi128(value, factors, 0x00);
    const __m512i high = _mm512_clmulepi64_epi128(value, factors, 0x11);
    return _mm512_ternarylogic_epi64(low, high, next, 0x96); // low ^ high ^ next
}

EK_WIDE_FOLDING_TARGET inline __m512i pairWide(const quint64 (&values)[2])
{
    // Every lane moves the same distance, so all four get the same pair of factors.
    return _mm512_broadcast_i32x4(pair(values));
}

EK_WIDE_FOLDING_TARGET quint32 foldedCrcWide(const unsigned char *bytes, qint64 size, quint32 crc)
{
    // Zero extension matters: the CRC must reach only the lowest lane, and a plain cast would
    // leave the upper lanes undefined.
    __m512i x1 = _mm512_xor_si512(loadWide(bytes), _mm512_zextsi128_si512(_mm_cvtsi32_si128(int(crc))));
    __m512i x2 = loadWide(bytes + 64), x3 = loadWide(bytes + 128), x4 = loadWide(bytes + 192);
    bytes += 256;
    size -= 256;
    const __m512i sixteenBlocks = pairWide(constants.sixteenBlocks);
    // A step is 256 bytes, sixteen blocks. The factors must match this distance; changing the
    // number of registers means changing both.
    for (; size >= 256; bytes += 256, size -= 256) {
        x1 = foldWide(x1, sixteenBlocks, loadWide(bytes));
        x2 = foldWide(x2, sixteenBlocks, loadWide(bytes + 64));
        x3 = foldWide(x3, sixteenBlocks, loadWide(bytes + 128));
        x4 = foldWide(x4, sixteenBlocks, loadWide(bytes + 192));
    }
    // Four registers into one (64 bytes apart), then its four lanes into one (16 bytes apart).
    const __m512i fourBlocks = pairWide(constants.fourBlocks);
    // x1 holds the earliest bytes, so the others are folded in text order, each exactly 64 bytes
    // further on.
    x1 = foldWide(x1, fourBlocks, x2);
    x1 = foldWide(x1, fourBlocks, x3);
    x1 = foldWide(x1, fourBlocks, x4);
    const __m128i lane = joinFour(_mm512_extracti32x4_epi32(x1, 0), _mm512_extracti32x4_epi32(x1, 1),
        _mm512_extracti32x4_epi32(x1, 2), _mm512_extracti32x4_epi32(x1, 3));
    // At most 240 bytes are left here, fifteen single blocks.
    return foldTail(lane, bytes, size);
}

// The same over 256-bit registers (VPCLMULQDQ without AVX-512): four of them, 128 bytes a step,
// each lane folded over 1024 bits. Size is a multiple of 16 and at least 128.
EK_YMM_FOLDING_TARGET quint32 foldedCrcYmm(const unsigned char *bytes, qint64 size, quint32 crc)
{
    __m256i x1 = startWithYmm(loadYmm(bytes), crc);
    __m256i x2 = loadYmm(bytes + 32), x3 = loadYmm(bytes + 64), x4 = loadYmm(bytes + 96);
    bytes += 128;
    size -= 128;
    const __m256i eightBlocks = pairYmm(constants.eightBlocks);
    // For 352 bytes, 128 are loaded first, one round takes 128 and the remaining 96 go to foldTail
    // as six blocks.
    for (; size >= 128; bytes += 128, size -= 128) {
        x1 = foldYmm(x1, eightBlocks, loadYmm(bytes));
        x2 = foldYmm(x2, eightBlocks, loadYmm(bytes + 32));
        x3 = foldYmm(x3, eightBlocks, loadYmm(bytes + 64));
        x4 = foldYmm(x4, eightBlocks, loadYmm(bytes + 96));
    }
    return foldTail(joinFourYmm(x1, x2, x3, x4), bytes, size);
}

bool canFoldWide()
{
    // Must name every instruction set in EK_WIDE_FOLDING_TARGET: running the function on a
    // processor that lacks one raises an illegal instruction. The answer is worked out once and
    // kept.
    static const bool can = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl")
        && __builtin_cpu_supports("vpclmulqdq") && __builtin_cpu_supports("pclmul")
        && __builtin_cpu_supports("sse4.1");
    return can;
}

bool canFoldYmm()
{
    // Asked separately from canFoldWide, because crc32 also comes to the 256-bit fold from the
    // 512-bit path when the text is too short for that.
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
    // Without EK_CHECKSUM_FOLDING the folding paths end here too, so only Plain is available.
    default:
        return false;
    }
}

// Starts at the widest path, meaning no limit. Atomic because limitPath may be called while other
// threads compute checksums.
std::atomic<int> widestAllowed { EkChecksum::Fold512 };

// The widest path the processor has, up to widest.
EkChecksum::Path widestAvailable(int widest)
{
    // Relies on Path being numbered from narrow to wide. On a processor with only the 128-bit
    // fold, a start at Fold512 tries 3 and 2, then returns 1.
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
        // zlib takes a 32-bit length, so larger sizes are split: 3 GiB goes through in three
        // calls, each continuing from the last CRC. A size of zero returns crc unchanged.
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
    // Below 64 bytes even the narrowest fold cannot fill its four registers. A path the processor
    // lacks also skips folding and leaves the whole text to zlib.
    if (size >= 64 && path != Plain && available(path)) {
        const qint64 folded = size - size % 16;
        const auto *at = reinterpret_cast<const unsigned char *>(bytes);
        // With Fold512, 300 bytes give folded = 288 and take the wide fold, leaving 12 for zlib;
        // 200 bytes give 192, too few for it, and take the 256-bit fold if present. The inversions
        // convert between zlib's finished CRC and the raw value the folds use, so a start of 0
        // becomes 0xFFFFFFFF.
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
    // The limit is read on each call, so a change takes effect at once. A limit below the cached
    // widest path searches again from the limit downwards.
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
    // Affects only callers that let path() choose; the crc32 overload given an explicit path does
    // not consult it.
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
