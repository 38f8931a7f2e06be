#include "caes.h"

#include "eklog.h"
#include "sdkdatamanager.h"

#include <QtEndian>
#include <cstring>

EKSDK_BEGIN_NAMESPACE

namespace {

// The service's built-in key and IV; both ends of every connection share them.
const char kBuiltInKey[] = "EkvoEnterprise16";
const unsigned char kBuiltInIv[16] = {0x45, 0x6b, 0x76, 0x6f, 0x21, 0x49, 0x56, 0x31,
                                      0x9a, 0x3c, 0x5e, 0x7f, 0x11, 0x22, 0xc4, 0xd8};

inline quint32 rotl(quint32 word, int bits) { return (word << bits) | (word >> (32 - bits)); }
inline quint8 rotl8(quint8 byte, int bits) { return quint8((byte << bits) | (byte >> (8 - bits))); }
inline quint8 xtime(quint8 byte) { return quint8((byte << 1) ^ ((byte & 0x80) ? 0x1b : 0)); }

quint8 gmul(quint8 a, quint8 b)
{
    quint8 product = 0;
    while (b) {
        if (b & 1)
            product ^= a;
        a = xtime(a);
        b >>= 1;
    }
    return product;
}

// S-boxes and the combined round tables, built once. Words are little-endian: byte k of a
// column word is row k of the state.
struct Tables
{
    quint8 sbox[256];
    quint8 sboxInv[256];
    quint32 te[4][256];
    quint32 td[4][256];

    Tables()
    {
        quint8 p = 1, q = 1;
        do {
            p = quint8(p ^ (p << 1) ^ ((p & 0x80) ? 0x1b : 0));
            q ^= quint8(q << 1);
            q ^= quint8(q << 2);
            q ^= quint8(q << 4);
            if (q & 0x80)
                q ^= 0x09;
            sbox[p] = quint8(q ^ rotl8(q, 1) ^ rotl8(q, 2) ^ rotl8(q, 3) ^ rotl8(q, 4) ^ 0x63);
        } while (p != 1);
        sbox[0] = 0x63;
        for (int i = 0; i < 256; ++i)
            sboxInv[sbox[i]] = quint8(i);
        for (int i = 0; i < 256; ++i) {
            const quint8 s = sbox[i];
            const quint32 enc = quint32(gmul(s, 2)) | quint32(s) << 8 | quint32(s) << 16 | quint32(gmul(s, 3)) << 24;
            const quint8 v = sboxInv[i];
            const quint32 dec = quint32(gmul(v, 14)) | quint32(gmul(v, 9)) << 8 | quint32(gmul(v, 13)) << 16
                                | quint32(gmul(v, 11)) << 24;
            for (int r = 0; r < 4; ++r) {
                te[r][i] = r ? rotl(enc, 8 * r) : enc;
                td[r][i] = r ? rotl(dec, 8 * r) : dec;
            }
        }
    }
};

const Tables &tables()
{
    static const Tables theTables;
    return theTables;
}

inline quint32 load(const unsigned char *bytes)
{
    quint32 word;
    std::memcpy(&word, bytes, 4);
    return qFromLittleEndian(word);
}

inline void store(unsigned char *bytes, quint32 word)
{
    word = qToLittleEndian(word);
    std::memcpy(bytes, &word, 4);
}

inline quint8 byteOf(quint32 word, int row) { return quint8(word >> (8 * row)); }

void encryptBlock(const Tables &t, const quint32 *rk, const unsigned char *in, unsigned char *out)
{
    quint32 s0 = load(in) ^ rk[0], s1 = load(in + 4) ^ rk[1], s2 = load(in + 8) ^ rk[2], s3 = load(in + 12) ^ rk[3];
    for (int round = 1; round < 10; ++round) {
        rk += 4;
        const quint32 t0 = t.te[0][byteOf(s0, 0)] ^ t.te[1][byteOf(s1, 1)] ^ t.te[2][byteOf(s2, 2)] ^ t.te[3][byteOf(s3, 3)] ^ rk[0];
        const quint32 t1 = t.te[0][byteOf(s1, 0)] ^ t.te[1][byteOf(s2, 1)] ^ t.te[2][byteOf(s3, 2)] ^ t.te[3][byteOf(s0, 3)] ^ rk[1];
        const quint32 t2 = t.te[0][byteOf(s2, 0)] ^ t.te[1][byteOf(s3, 1)] ^ t.te[2][byteOf(s0, 2)] ^ t.te[3][byteOf(s1, 3)] ^ rk[2];
        const quint32 t3 = t.te[0][byteOf(s3, 0)] ^ t.te[1][byteOf(s0, 1)] ^ t.te[2][byteOf(s1, 2)] ^ t.te[3][byteOf(s2, 3)] ^ rk[3];
        s0 = t0; s1 = t1; s2 = t2; s3 = t3;
    }
    rk += 4;
    const quint8 *sb = t.sbox;
    auto last = [sb](quint32 a, quint32 b, quint32 c, quint32 d) {
        return quint32(sb[byteOf(a, 0)]) | quint32(sb[byteOf(b, 1)]) << 8 | quint32(sb[byteOf(c, 2)]) << 16
               | quint32(sb[byteOf(d, 3)]) << 24;
    };
    store(out, last(s0, s1, s2, s3) ^ rk[0]);
    store(out + 4, last(s1, s2, s3, s0) ^ rk[1]);
    store(out + 8, last(s2, s3, s0, s1) ^ rk[2]);
    store(out + 12, last(s3, s0, s1, s2) ^ rk[3]);
}

void decryptBlock(const Tables &t, const quint32 *rk, const unsigned char *in, unsigned char *out)
{
    quint32 s0 = load(in) ^ rk[0], s1 = load(in + 4) ^ rk[1], s2 = load(in + 8) ^ rk[2], s3 = load(in + 12) ^ rk[3];
    for (int round = 1; round < 10; ++round) {
        rk += 4;
        const quint32 t0 = t.td[0][byteOf(s0, 0)] ^ t.td[1][byteOf(s3, 1)] ^ t.td[2][byteOf(s2, 2)] ^ t.td[3][byteOf(s1, 3)] ^ rk[0];
        const quint32 t1 = t.td[0][byteOf(s1, 0)] ^ t.td[1][byteOf(s0, 1)] ^ t.td[2][byteOf(s3, 2)] ^ t.td[3][byteOf(s2, 3)] ^ rk[1];
        const quint32 t2 = t.td[0][byteOf(s2, 0)] ^ t.td[1][byteOf(s1, 1)] ^ t.td[2][byteOf(s0, 2)] ^ t.td[3][byteOf(s3, 3)] ^ rk[2];
        const quint32 t3 = t.td[0][byteOf(s3, 0)] ^ t.td[1][byteOf(s2, 1)] ^ t.td[2][byteOf(s1, 2)] ^ t.td[3][byteOf(s0, 3)] ^ rk[3];
        s0 = t0; s1 = t1; s2 = t2; s3 = t3;
    }
    rk += 4;
    const quint8 *sb = t.sboxInv;
    auto last = [sb](quint32 a, quint32 b, quint32 c, quint32 d) {
        return quint32(sb[byteOf(a, 0)]) | quint32(sb[byteOf(b, 1)]) << 8 | quint32(sb[byteOf(c, 2)]) << 16
               | quint32(sb[byteOf(d, 3)]) << 24;
    };
    store(out, last(s0, s3, s2, s1) ^ rk[0]);
    store(out + 4, last(s1, s0, s3, s2) ^ rk[1]);
    store(out + 8, last(s2, s1, s0, s3) ^ rk[2]);
    store(out + 12, last(s3, s2, s1, s0) ^ rk[3]);
}

inline void xorBlock(unsigned char *target, const unsigned char *with)
{
    quint64 a[2], b[2];
    std::memcpy(a, target, 16);
    std::memcpy(b, with, 16);
    a[0] ^= b[0];
    a[1] ^= b[1];
    std::memcpy(target, a, 16);
}

struct CipherSettings
{
    QByteArray key;
    QByteArray iv;
};

CipherSettings readCipherSettings()
{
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
{
    const CipherSettings &settings = cipherSettings();
    std::memcpy(m_iv.bytes, settings.iv.constData(), 16);
    useKey(reinterpret_cast<const unsigned char *>(settings.key.constData()));
}

CAes::~CAes() = default;

void CAes::useKey(const unsigned char *key)
{
    Block block;
    std::memcpy(block.bytes, key, 16);
    makeKeys(block);
}

void CAes::makeKeys(const Block &key)
{
    const Tables &t = tables();
    m_key = key;
    for (int i = 0; i < 4; ++i)
        m_encKeys[i] = load(key.bytes + 4 * i);
    quint8 rcon = 0x01;
    for (int i = 4; i < 44; ++i) {
        quint32 temp = m_encKeys[i - 1];
        if (i % 4 == 0) {
            temp = (temp >> 8) | (temp << 24);
            temp = quint32(t.sbox[byteOf(temp, 0)]) | quint32(t.sbox[byteOf(temp, 1)]) << 8
                   | quint32(t.sbox[byteOf(temp, 2)]) << 16 | quint32(t.sbox[byteOf(temp, 3)]) << 24;
            temp ^= rcon;
            rcon = xtime(rcon);
        }
        m_encKeys[i] = m_encKeys[i - 4] ^ temp;
    }
    // Decryption round keys for the equivalent inverse cipher: reversed, with InvMixColumns
    // applied to the inner ones.
    for (int round = 0; round <= 10; ++round) {
        for (int c = 0; c < 4; ++c) {
            const quint32 word = m_encKeys[4 * (10 - round) + c];
            if (round == 0 || round == 10) {
                m_decKeys[4 * round + c] = word;
                continue;
            }
            m_decKeys[4 * round + c] = t.td[0][t.sbox[byteOf(word, 0)]] ^ t.td[1][t.sbox[byteOf(word, 1)]]
                                       ^ t.td[2][t.sbox[byteOf(word, 2)]] ^ t.td[3][t.sbox[byteOf(word, 3)]];
        }
    }
}

void CAes::getRndKeys(int round, Block *out) const
{
    if (!out || round < 0 || round > 10)
        return;
    for (int c = 0; c < 4; ++c)
        store(out->bytes + 4 * c, m_encKeys[4 * round + c]);
}

void CAes::blockEnc(Block *block) const
{
    encryptBlock(tables(), m_encKeys, block->bytes, block->bytes);
}

void CAes::blockDec(Block *block) const
{
    decryptBlock(tables(), m_decKeys, block->bytes, block->bytes);
}

void CAes::aesSetIV(const unsigned char *iv)
{
    std::memcpy(m_iv.bytes, iv, 16);
}

CAes::Block CAes::aesGetIV() const
{
    return m_iv;
}

void CAes::aesEncrypt(const unsigned char *in, int length, const unsigned char *key, unsigned char *out, int outSize)
{
    if (outSize > 0 && in != out)
        std::memset(out, 0, size_t(outSize));
    if (std::memcmp(key, m_key.bytes, 16) != 0)
        useKey(key);
    const Tables &t = tables();
    const unsigned char *previous = m_iv.bytes;
    unsigned char block[16];
    for (int offset = 0; offset + 16 <= length; offset += 16) {
        std::memcpy(block, in + offset, 16);
        xorBlock(block, previous);
        encryptBlock(t, m_encKeys, block, out + offset);
        previous = out + offset;
    }
}

void CAes::aesDecrypt(const unsigned char *in, int length, const unsigned char *key, unsigned char *out)
{
    if (std::memcmp(key, m_key.bytes, 16) != 0)
        useKey(key);
    const Tables &t = tables();
    unsigned char previous[16], current[16];
    std::memcpy(previous, m_iv.bytes, 16);
    for (int offset = 0; offset + 16 <= length; offset += 16) {
        std::memcpy(current, in + offset, 16);
        decryptBlock(t, m_decKeys, current, out + offset);
        xorBlock(out + offset, previous);
        std::memcpy(previous, current, 16);
    }
}

QByteArray CAes::EncryptArray(const QByteArray &plain)
{
    if (plain.isEmpty())
        return QByteArray();
    const int pad = 16 - plain.size() % 16;
    QByteArray cipher(plain.size() + pad, Qt::Uninitialized);
    unsigned char *bytes = reinterpret_cast<unsigned char *>(cipher.data());
    std::memcpy(bytes, plain.constData(), size_t(plain.size()));
    std::memset(bytes + plain.size(), pad, size_t(pad));
    aesEncrypt(bytes, cipher.size(), m_key.bytes, bytes, 0);
    return cipher;
}

QByteArray CAes::Encrypt(const QString &text)
{
    return EncryptArray(text.toUtf8());
}

QByteArray CAes::Decrypt(const QByteArray &cipher)
{
    if (cipher.isEmpty())
        return QByteArray();
    const int whole = cipher.size() - cipher.size() % 16;
    QByteArray plain(whole, Qt::Uninitialized);
    aesDecrypt(reinterpret_cast<const unsigned char *>(cipher.constData()), whole, m_key.bytes,
               reinterpret_cast<unsigned char *>(plain.data()));
    if (plain.isEmpty())
        return QByteArray("");
    // The pad length is read as a signed byte and not checked, as every peer expects.
    const int pad = static_cast<signed char>(plain.at(plain.size() - 1));
    if (pad >= plain.size())
        return QByteArray("");
    if (pad > 0)
        plain.chop(pad);
    return plain;
}

EKSDK_END_NAMESPACE
