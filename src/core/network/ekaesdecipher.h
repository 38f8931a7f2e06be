#pragma once

#include "eksdk_global.h"

#include <QVector>
#include <QtGlobal>

EKSDK_BEGIN_NAMESPACE

// AES-128 CBC decryption of the packets with the processor's AES instructions, and the CRC-32 of
// the cipher text (the frame's checksum) with it: with AES-NI folded in the same pass, from the
// registers each block is read into (the carry-less products fill the gaps of the rounds' chains);
// with VAES in a pass of the wide folds, which run about as fast as the decipher and gain nothing
// from sharing its units. Where the processor has neither way (path() is None), nothing here runs
// and the packets go through OpenSSL.
class EKSDK_PRIVATE_EXPORT EkAesDecipher
{
public:
    // Narrowest first: none; AES-NI on 128-bit registers, eight blocks a step, with the 128-bit
    // fold; VAES on 256-bit registers, two blocks an instruction and sixteen a step, with the
    // widest fold (EkChecksum). The widest the processor has is chosen at run time.
    enum Path { None, AesNi, Vaes };

    // The path taken, checked once, at run time (within limitPath).
    static Path path();
    // The paths this processor has, None first.
    static QVector<Path> availablePaths();
    // No path wider than widest is taken from now on (a bench measures the narrower ones).
    static void limitPath(Path widest);
    static const char *pathName(Path path);

    // The decryption keys of the eleven round keys of the key schedule (16 bytes each, as FIPS-197
    // gives them). Only where some path is available.
    explicit EkAesDecipher(const unsigned char roundKeys[11][16]);

    // CBC over length bytes (whole blocks) from in to out, which may be the same place; the chain
    // starts from iv. Through path(), or the path given where the processor has it.
    void decipher(const unsigned char *iv, const unsigned char *in, int length, unsigned char *out) const;
    void decipher(const unsigned char *iv, const unsigned char *in, int length, unsigned char *out, Path path) const;
    // The same, and the CRC-32 (zlib's) of the length bytes of cipher text, continued from crc.
    quint32 decipherWithCrc(
        const unsigned char *iv, const unsigned char *in, int length, unsigned char *out, quint32 crc) const;
    quint32 decipherWithCrc(const unsigned char *iv, const unsigned char *in, int length, unsigned char *out,
        quint32 crc, Path path) const;

private:
    alignas(16) unsigned char m_keys[11][16];
    // The same, each twice, for two blocks an instruction.
    alignas(32) unsigned char m_pairKeys[11][32];
};

EKSDK_END_NAMESPACE
