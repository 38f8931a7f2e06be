#pragma once

#include "eksdk_global.h"

EKSDK_BEGIN_NAMESPACE

// AES-128 CBC decryption over 256-bit registers, two blocks an instruction, for processors with
// VAES (and AVX2): about twice what OpenSSL's AES-NI loop does on them. Elsewhere the packets go
// through OpenSSL (available() is false and nothing here runs).
class EKSDK_PRIVATE_EXPORT EkWideDecipher
{
public:
    // Whether this processor has what it needs; checked once, at run time.
    static bool available();

    // The decryption keys of the eleven round keys of the key schedule (16 bytes each, as FIPS-197
    // gives them). Only where available().
    explicit EkWideDecipher(const unsigned char roundKeys[11][16]);

    // CBC over length bytes (whole blocks) from in to out, which may be the same place; the chain
    // starts from iv.
    void decipher(const unsigned char *iv, const unsigned char *in, int length, unsigned char *out) const;

private:
    alignas(16) unsigned char m_keys[11][16];
};

EKSDK_END_NAMESPACE
