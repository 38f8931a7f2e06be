/*
 * Enciphers and deciphers frames with AES-128 in CBC mode and does the padding itself. A key takes
 * effect in makeKeys, which fills the round keys, sets up the OpenSSL contexts and, where
 * available, an EkAesDecipher. Every CBC frame starts from m_iv: enciphering runs through
 * CbcChain, deciphering through EkAesDecipher or, without it, through CbcChain too. These calls
 * change the contexts and the current key without a lock, so one object must not serve two threads
 * at once.
 */
#include "caes.h"

#include "ekaesdecipher.h"
#include "ekchecksum.h"

#include "eklog.h"
#include "sdkdatamanager.h"

#include <openssl/evp.h>

#include <cstring>

EKSDK_BEGIN_NAMESPACE

namespace {

// The service's built-in key and IV; both ends of every connection share them.
const char kBuiltInKey[] = "EkvoEnterprise16";
const unsigned char kBuiltInIv[16] = {0x45, 0x6b, 0x76, 0x6f, 0x21, 0x49, 0x56, 0x31,
                                      0x9a, 0x3c, 0x5e, 0x7f, 0x11, 0x22, 0xc4, 0xd8};

// The S-box of FIPS-197, for the key expansion that getRndKeys shows; the cipher itself runs in
// OpenSSL.
struct SBox
{
    quint8 bytes[256];

    SBox()
    {
        auto rotl8 = [](quint8 byte, int bits) { return quint8((byte << bits) | (byte >> (8 - bits))); };
        quint8 p = 1, q = 1;
        // Each step multiplies p by 3 and divides q by 3, so q stays the inverse of p; after 255
        // steps p has passed every nonzero byte and is 1 again. The first step gives p = 03, q =
        // f6.
        do {
            p = quint8(p ^ (p << 1) ^ ((p & 0x80) ? 0x1b : 0));
            q ^= quint8(q << 1);
            q ^= quint8(q << 2);
            q ^= quint8(q << 4);
            if (q & 0x80)
                q ^= 0x09;
            // The affine step on the inverse: f6 gives 7b, the entry for 03.
            bytes[p] = quint8(q ^ rotl8(q, 1) ^ rotl8(q, 2) ^ rotl8(q, 3) ^ rotl8(q, 4) ^ 0x63);
        } while (p != 1);
        // 0 has no inverse and p never reaches it, so its entry is the affine constant alone.
        bytes[0] = 0x63;
    }
};

const SBox &sbox()
{
    static const SBox theBox;
    return theBox;
}

inline quint8 xtime(quint8 byte) { return quint8((byte << 1) ^ ((byte & 0x80) ? 0x1b : 0)); }

void cipherFailed(const char *step)
{
    EkLog_Warning(QStringLiteral("eksdk"), QStringLiteral("CAes: %1 failed").arg(QLatin1String(step)));
}

EVP_CIPHER_CTX *newContext(const EVP_CIPHER *cipher, bool encrypt, const unsigned char *key, const unsigned char *iv)
{
    // With padding off, an update over whole blocks returns all of them and no final call is
    // needed. After a failure the context is still returned, possibly null, which runBlocks and
    // CbcChain::run test for.
    EVP_CIPHER_CTX *context = EVP_CIPHER_CTX_new();
    if (!context || EVP_CipherInit_ex(context, cipher, nullptr, key, iv, encrypt ? 1 : 0) != 1)
        cipherFailed("EVP_CipherInit_ex");
    else
        EVP_CIPHER_CTX_set_padding(context, 0); // the padding is ours
    return context;
}

// Runs whole blocks through a keyed ECB context.
void runBlocks(EVP_CIPHER_CTX *context, const unsigned char *in, int length, unsigned char *out)
{
    // Bytes past the last whole block are left out: a length of 40 gives 32.
    const int whole = length - length % 16;
    if (!context || whole <= 0)
        return;
    int written = 0;
    if (EVP_CipherUpdate(context, out, &written, in, whole) != 1)
        cipherFailed("EVP_CipherUpdate");
}

void xorInto(unsigned char *into, const unsigned char *a, const unsigned char *b)
{
    for (int i = 0; i < 16; ++i)
        into[i] ^= quint8(a[i] ^ b[i]);
}

// A CBC context set up once and kept: a new chain (a frame's, from the IV) goes on from the
// block the context chained last, its first block corrected by that block and the IV, which
// gives what a context started from the IV gives. Starting the context again for every frame
// (EVP_CipherInit_ex) had OpenSSL look the cipher up and take its locks each time.
struct CbcChain
{
    EVP_CIPHER_CTX *context = nullptr;
    bool encrypt = true;
    // The block the context's chain stands on now.
    unsigned char chained[16] = {};

    // chained and the context's IV must begin as the same block, since run works out its
    // corrections from chained.
    void start(const unsigned char *key, bool encrypting)
    {
        encrypt = encrypting;
        std::memset(chained, 0, sizeof chained);
        context = newContext(EVP_aes_128_cbc(), encrypt, key, chained);
    }

    void release()
    {
        EVP_CIPHER_CTX_free(context);
        context = nullptr;
    }

    void run(const unsigned char *iv, const unsigned char *in, int length, unsigned char *out)
    {
        const int whole = length - length % 16;
        if (!context || whole <= 0)
            return;
        // The context XORs the first block with chained where the frame needs iv. XORing both into
        // the first plain block, before enciphering or after deciphering, cancels the one and puts
        // in the other. Later blocks depend only on the cipher text before them and need no
        // correction.
        const bool sameChain = std::memcmp(iv, chained, 16) == 0;
        unsigned char next[16];
        int written = 0;
        bool done = true;
        if (encrypt) {
            if (sameChain) {
                done = EVP_CipherUpdate(context, out, &written, in, whole) == 1;
            } else {
                unsigned char first[16];
                std::memcpy(first, in, 16);
                xorInto(first, iv, chained);
                done = EVP_CipherUpdate(context, out, &written, first, 16) == 1
                    && (whole == 16 || EVP_CipherUpdate(context, out + 16, &written, in + 16, whole - 16) == 1);
            }
            // CBC goes on from the last cipher block: the output when enciphering, the input when
            // deciphering.
            std::memcpy(next, out + whole - 16, 16);
        } else {
            // Taken before the blocks are deciphered: in and out may be the same bytes.
            std::memcpy(next, in + whole - 16, 16);
            done = EVP_CipherUpdate(context, out, &written, in, whole) == 1;
            if (!sameChain)
                xorInto(out, iv, chained);
        }
        if (done) {
            std::memcpy(chained, next, 16);
            return;
        }
        cipherFailed("EVP_CipherUpdate");
        // Where a failed update left the chain is not known: it starts again from a known block,
        // so that the next frame is not the one that pays for this one.
        std::memset(chained, 0, sizeof chained);
        // Null cipher and key and -1 for the direction keep what is set; only the IV is replaced.
        if (EVP_CipherInit_ex(context, nullptr, nullptr, nullptr, chained, -1) != 1)
            cipherFailed("EVP_CipherInit_ex");
    }
};

} // namespace

struct CAes::Contexts
{
    CbcChain cbcEncrypt;
    CbcChain cbcDecrypt;
    EVP_CIPHER_CTX *ecbEncrypt = nullptr;
    EVP_CIPHER_CTX *ecbDecrypt = nullptr;
    int setUps = 0;

    // Frees the old contexts before making four new ones. setUps grows only here, so it stands
    // still while frames reuse the contexts.
    void rekey(const unsigned char *key)
    {
        release();
        cbcEncrypt.start(key, true);
        cbcDecrypt.start(key, false);
        ecbEncrypt = newContext(EVP_aes_128_ecb(), true, key, nullptr);
        ecbDecrypt = newContext(EVP_aes_128_ecb(), false, key, nullptr);
        setUps += 4;
    }

    void release()
    {
        cbcEncrypt.release();
        cbcDecrypt.release();
        for (EVP_CIPHER_CTX **context : { &ecbEncrypt, &ecbDecrypt }) {
            EVP_CIPHER_CTX_free(*context);
            *context = nullptr;
        }
    }
};

namespace {

struct CipherSettings
{
    QByteArray key;
    QByteArray iv;
};

CipherSettings readCipherSettings()
{
    // Key and IV fall back separately: an unusable one leaves its built-in value and does not
    // affect the other.
    CipherSettings settings{CAes::builtInKey(), CAes::builtInIv()};
    const QString keyText = DataManager::getValue(QStringLiteral("key"), QStringLiteral("cipher")).toString();
    const QByteArray key = CAes::keyOfSetting(keyText);
    const QByteArray iv = QByteArray::fromHex(
        DataManager::getValue(QStringLiteral("iv"), QStringLiteral("cipher")).toString().toLatin1());
    if (!key.isEmpty())
        settings.key = key;
    else if (!keyText.isEmpty())
        EkLog_Warning(QStringLiteral("eksdk"), QStringLiteral("CAes::readCipherSettings: cipher/key must hold 16 ASCII characters; the built-in key is used"));
    if (iv.size() == 16)
        settings.iv = iv;
    else if (!iv.isEmpty())
        EkLog_Warning(QStringLiteral("eksdk"), QStringLiteral("CAes::readCipherSettings: cipher/iv must hold 32 hexadecimal digits; the built-in IV is used"));
    return settings;
}

const CipherSettings &cipherSettings()
{
    // Read once, at the first use; a setting changed later has no effect while the program runs.
    static const CipherSettings settings = readCipherSettings();
    return settings;
}

} // namespace

QByteArray CAes::builtInKey()
{
    return QByteArray(kBuiltInKey, 16);
}

QByteArray CAes::keyOfSetting(const QString &text)
{
    // Exactly 16 characters, all printable ASCII, so that toLatin1 gives one byte for each and the
    // key is 16 bytes long.
    if (text.size() != 16)
        return QByteArray();
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            return QByteArray();
    }
    return text.toLatin1();
}

QByteArray CAes::builtInIv()
{
    return QByteArray(reinterpret_cast<const char *>(kBuiltInIv), 16);
}

QByteArray CAes::configuredKey()
{
    return cipherSettings().key;
}

QByteArray CAes::configuredIv()
{
    return cipherSettings().iv;
}

CAes::CAes()
    : m_contexts(new Contexts)
{
    const CipherSettings &settings = cipherSettings();
    std::memcpy(m_iv.bytes, settings.iv.constData(), 16);
    useKey(reinterpret_cast<const unsigned char *>(settings.key.constData()));
}

CAes::~CAes()
{
    // Contexts has no destructor that frees the OpenSSL contexts, so release must come before
    // delete.
    m_contexts->release();
    delete m_contexts;
    delete m_decipher;
}

void CAes::useKey(const unsigned char *key)
{
    Block block;
    std::memcpy(block.bytes, key, 16);
    makeKeys(block);
}

void CAes::makeKeys(const Block &key)
{
    m_key = key;
    m_roundKeys[0] = key;
    const quint8 *box = sbox().bytes;
    quint8 rcon = 0x01;
    for (int round = 1; round <= 10; ++round) {
        const unsigned char *previous = m_roundKeys[round - 1].bytes;
        unsigned char *next = m_roundKeys[round].bytes;
        // RotWord, SubWord and the round constant on the last word of the previous round key.
        const unsigned char word[4] = { quint8(box[previous[13]] ^ rcon), box[previous[14]], box[previous[15]],
            box[previous[12]] };
        // The first word uses the transformed one, the other three the word just written before
        // them, so i must rise.
        for (int i = 0; i < 16; ++i)
            next[i] = previous[i] ^ (i < 4 ? word[i] : next[i - 4]);
        // Runs 01, 02, 04 up to 80 in round 8, then 1b and 36 for the last two rounds.
        rcon = xtime(rcon);
    }
    m_contexts->rekey(key.bytes);
    if (EkAesDecipher::availablePaths().size() > 1) {
        unsigned char roundKeys[11][16];
        for (int round = 0; round <= 10; ++round) {
            Block roundKey;
            getRndKeys(round, &roundKey);
            std::memcpy(roundKeys[round], roundKey.bytes, 16);
        }
        // Built from the round keys, so a new key needs a new one.
        delete m_decipher;
        m_decipher = new EkAesDecipher(roundKeys);
    }
}

int CAes::cipherSetUps() const
{
    return m_contexts->setUps;
}

void CAes::getRndKeys(int round, Block *out) const
{
    // Round 0 is the key itself; outside 0 to 10 the block is left untouched.
    if (out && round >= 0 && round <= 10)
        *out = m_roundKeys[round];
}

void CAes::blockEnc(Block *block) const
{
    runBlocks(m_contexts->ecbEncrypt, block->bytes, 16, block->bytes);
}

void CAes::blockDec(Block *block) const
{
    runBlocks(m_contexts->ecbDecrypt, block->bytes, 16, block->bytes);
}

void CAes::aesSetIV(const unsigned char *iv)
{
    // No context is restarted here: CbcChain::run accounts for the changed IV at the next frame.
    std::memcpy(m_iv.bytes, iv, 16);
}

CAes::Block CAes::aesGetIV() const
{
    return m_iv;
}

void CAes::aesEncrypt(const unsigned char *in, int length, const unsigned char *key, unsigned char *out, int outSize)
{
    // Clears the space the cipher will not write, such as that after the last whole block. In
    // place this would wipe the input, so it is left out.
    if (outSize > 0 && in != out)
        std::memset(out, 0, size_t(outSize));
    // A different key stays the object's key, so later EncryptArray and Decrypt calls use it too.
    // Alternating between keys repeats the whole setup each time.
    if (std::memcmp(key, m_key.bytes, 16) != 0)
        useKey(key);
    m_contexts->cbcEncrypt.run(m_iv.bytes, in, length, out);
}

void CAes::aesDecrypt(const unsigned char *in, int length, const unsigned char *key, unsigned char *out)
{
    if (std::memcmp(key, m_key.bytes, 16) != 0)
        useKey(key);
    // Both ways start from m_iv, and cbcDecrypt tracks its own chain, so frames may alternate
    // between them.
    if (m_decipher && EkAesDecipher::path() != EkAesDecipher::None)
        m_decipher->decipher(m_iv.bytes, in, length, out);
    else
        m_contexts->cbcDecrypt.run(m_iv.bytes, in, length, out);
}

QByteArray CAes::EncryptArray(const QByteArray &plain)
{
    if (plain.isEmpty())
        return QByteArray();
    // The pad is 1 to 16 bytes, each holding the pad length: 20 bytes get 12 and make 32, while 32
    // get a full block and make 48.
    const int pad = 16 - plain.size() % 16;
    QByteArray cipher(plain.size() + pad, Qt::Uninitialized);
    unsigned char *bytes = reinterpret_cast<unsigned char *>(cipher.data());
    std::memcpy(bytes, plain.constData(), size_t(plain.size()));
    std::memset(bytes + plain.size(), pad, size_t(pad));
    aesEncrypt(bytes, cipher.size(), m_key.bytes, bytes, 0);
    return cipher;
}

void CAes::encipherInPlace(char *bytes, int size)
{
    // Adds no padding and uses the current key: the caller brings whole blocks, as a rest of less
    // than 16 bytes stays unenciphered.
    m_contexts->cbcEncrypt.run(
        m_iv.bytes, reinterpret_cast<const unsigned char *>(bytes), size, reinterpret_cast<unsigned char *>(bytes));
}

QByteArray CAes::Encrypt(const QString &text)
{
    return EncryptArray(text.toUtf8());
}

QByteArray CAes::Decrypt(const QByteArray &cipher)
{
    return Decrypt(cipher.constData(), cipher.size());
}

QByteArray CAes::Decrypt(const char *cipher, int size)
{
    if (size <= 0)
        return QByteArray();
    // A rest of less than 16 bytes is dropped. From 1 to 15 bytes the result is empty but not
    // null, unlike the null one for size 0.
    const int whole = size - size % 16;
    QByteArray plain(whole, Qt::Uninitialized);
    aesDecrypt(reinterpret_cast<const unsigned char *>(cipher), whole, m_key.bytes,
               reinterpret_cast<unsigned char *>(plain.data()));
    return unpadded(plain);
}

QByteArray CAes::decryptWithCrc(const char *cipher, int size, quint32 *crc)
{
    // Without the decipher, checksum and deciphering are two passes. The checksum is of the cipher
    // text in its full size, not only its whole blocks. crc is written on every path and must not
    // be null.
    if (!m_decipher || EkAesDecipher::path() == EkAesDecipher::None) {
        *crc = EkChecksum::crc32(cipher, qMax(size, 0));
        return Decrypt(cipher, size);
    }
    if (size <= 0) {
        *crc = 0;
        return QByteArray();
    }
    QByteArray plain(size - size % 16, Qt::Uninitialized);
    *crc = m_decipher->decipherWithCrc(m_iv.bytes, reinterpret_cast<const unsigned char *>(cipher), size,
        reinterpret_cast<unsigned char *>(plain.data()), 0);
    return unpadded(plain);
}

QByteArray CAes::unpadded(QByteArray plain)
{
    if (plain.isEmpty())
        return QByteArray("");
    // The pad length is read as a signed byte and not checked, as every peer expects.
    const int pad = static_cast<signed char>(plain.at(plain.size() - 1));
    // A last byte of 0c in 32 bytes leaves 20. A pad as long as the data or longer gives an empty
    // result; 0, or a byte from 80 up, which is negative here, removes nothing.
    if (pad >= plain.size())
        return QByteArray("");
    if (pad > 0)
        plain.chop(pad);
    return plain;
}

EKSDK_END_NAMESPACE
