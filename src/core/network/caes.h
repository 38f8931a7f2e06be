#pragma once

#include "eksdk_global.h"

#include <QByteArray>
#include <QString>

EKSDK_BEGIN_NAMESPACE

class EkAesDecipher;

// The packet cipher: AES-128 in CBC mode with PKCS#7 padding, one key and one IV for the whole
// system. Every call starts the chain from the IV again, so equal payloads give equal cipher texts.
// The key (16 printable characters) and the IV (32 hexadecimal digits) are settings of config.ini,
// group "cipher", keys "key" and "iv"; their defaults are the service's built-in values.
class EKSDK_PRIVATE_EXPORT CAes
{
public:
    struct Block
    {
        unsigned char bytes[16];
        unsigned char *data() { return bytes; }
        const unsigned char *data() const { return bytes; }
    };

    CAes();
    virtual ~CAes();
    CAes(const CAes &) = delete;
    CAes &operator=(const CAes &) = delete;

    QByteArray EncryptArray(const QByteArray &plain);
    // CBC over size bytes (whole blocks, already padded) where they lie, the chain from the IV.
    void encipherInPlace(char *bytes, int size);
    QByteArray Encrypt(const QString &text);
    QByteArray Decrypt(const QByteArray &cipher);
    // The same over size bytes read where they lie.
    QByteArray Decrypt(const char *cipher, int size);
    // The same, and the CRC-32 of the size bytes of cipher text in *crc: computed in the pass that
    // deciphers them where the processor has AES instructions (a frame's checksum).
    QByteArray decryptWithCrc(const char *cipher, int size, quint32 *crc);

    // CBC over whole blocks; aesEncrypt first clears outSize bytes of the output.
    void aesEncrypt(const unsigned char *in, int length, const unsigned char *key, unsigned char *out, int outSize);
    void aesDecrypt(const unsigned char *in, int length, const unsigned char *key, unsigned char *out);

    void makeKeys(const Block &key);
    // How many OpenSSL contexts were set up (each key's four: CBC and ECB, each way); a frame,
    // whatever its IV, sets none up.
    int cipherSetUps() const;
    void getRndKeys(int round, Block *out) const;
    void blockEnc(Block *block) const;
    void blockDec(Block *block) const;

    void aesSetIV(const unsigned char *iv);
    Block aesGetIV() const;

    // The configured key and IV (read once per process).
    static QByteArray configuredKey();
    static QByteArray configuredIv();
    // The built-in values, the defaults of the settings.
    static QByteArray builtInKey();
    // The key a cipher/key setting names: its 16 bytes when it holds exactly 16 printable ASCII
    // characters, else empty.
    static QByteArray keyOfSetting(const QString &text);
    static QByteArray builtInIv();

private:
    void useKey(const unsigned char *key);
    // The plain text without its padding.
    static QByteArray unpadded(QByteArray plain);

    Block m_key;
    Block m_iv;
    Block m_roundKeys[11];
    // OpenSSL's AES-128 (with the processor's AES instructions where there are any), keyed with
    // m_key: CBC for the packets, ECB for single blocks.
    struct Contexts;
    Contexts *m_contexts;
    // The packets' decryption with the processor's AES instructions; null where it has none.
    EkAesDecipher *m_decipher = nullptr;
};

EKSDK_END_NAMESPACE
