/*
 * Checks the AES-128-CBC cipher and the CRC-32 code against known vectors, OpenSSL and a portable
 * CRC. The key and IV are written to the configuration before any cipher exists, and later tests
 * count on those values. Tests of processor-specific code take their rows from the paths available
 * on the machine and fill buffers from fixed seeds, so a failure can be repeated. The limit on the
 * decipher path is shared by the whole process, so a test that lowers it must raise it again
 * before the next one runs.
 */
#include "caes.h"
#include "ekchecksum.h"
#include "ekpackager.h"
#include "ekaesdecipher.h"
#include "ektest.h"
#include "sdkdatamanager.h"

#include <QScopeGuard>
#include <QSettings>

#include <cstring>

#include <openssl/evp.h>

using namespace EKSDK_NAMESPACE;

namespace {
QByteArray hex(const char *text) { return QByteArray::fromHex(text); }

// Copies 16 bytes without checking the size, so the array must hold at least that many.
CAes::Block blockOf(const QByteArray &bytes)
{
    CAes::Block block;
    memcpy(block.bytes, bytes.constData(), 16);
    return block;
}

QByteArray bytesOf(const CAes::Block &block) { return QByteArray(reinterpret_cast<const char *>(block.bytes), 16); }
} // namespace

class TestCAes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void fips197Block();
    void cbcVectors();
    void roundTrip_data();
    void roundTrip();
    void padding_data();
    void padding();
    void equalPayloadsGiveEqualCipherTexts();
    void crcCheckValue();
    void aesDecipherMatchesOpenSslAndZlib_data();
    void aesDecipherMatchesOpenSslAndZlib();
    void decryptWithCrcMatchesDecryptAndChecksum_data();
    void decryptWithCrcMatchesDecryptAndChecksum();
    void checksumMatchesZlib_data();
    void checksumMatchesZlib();
    void keyAndIvFromConfiguration();
    void framesOfAnyIvAreEachAFreshChain();
    void keyOfSetting_data();
    void keyOfSetting();
};

// Qt Test calls this once before all the other tests, so the values are in place before the first
// cipher is built. The settings object writes them out when it is destroyed at the end of the
// function.
void TestCAes::initTestCase()
{
    // The cipher settings are read once per process, at the first cipher built.
    QSettings config(DataManager::getConfigureFileDir(), QSettings::IniFormat);
    // The key is given as 16 plain characters, but the IV as 32 hex digits, which stand for the
    // bytes 0 to 15.
    config.setValue(QStringLiteral("cipher/key"), QStringLiteral("0123456789abcdef"));
    config.setValue(QStringLiteral("cipher/iv"), QStringLiteral("000102030405060708090a0b0c0d0e0f"));
}

void TestCAes::fips197Block()
{
    CAes aes;
    aes.makeKeys(blockOf(hex("000102030405060708090a0b0c0d0e0f")));
    CAes::Block block = blockOf(hex("00112233445566778899aabbccddeeff"));
    // The block is enciphered where it lies, so the deciphering below starts from the result and
    // must lead back to the plain text.
    aes.blockEnc(&block);
    QCOMPARE(bytesOf(block).toHex(), QByteArray("69c4e0d86a7b0430d8cdb78070b4c55a"));
    aes.blockDec(&block);
    QCOMPARE(bytesOf(block).toHex(), QByteArray("00112233445566778899aabbccddeeff"));

    // AES-128 has 11 round keys, numbered 0 to 10. Reading the last one after blockDec also shows
    // that deciphering left the enciphering schedule as it was.
    CAes::Block last;
    aes.getRndKeys(10, &last);
    QCOMPARE(bytesOf(last).toHex(), QByteArray("13111d7fe3944a17f307a78b4d2b30c5"));
}

void TestCAes::cbcVectors()
{
    const QByteArray key = hex("2b7e151628aed2a6abf7158809cf4f3c");
    const QByteArray plain = hex("6bc1bee22e409f96e93d7e117393172a" "ae2d8a571e03ac9c9eb76fac45af8e51"
                                 "30c81c46a35ce411e5fbc1191a0a52ef" "f69f2445df4f9b17ad2b417be66c3710");
    const QByteArray expected = hex("7649abac8119b246cee98e9b12e9197d" "5086cb9b507219ee95db113a917678b2"
                                    "73bed6b8e3c1743b7116e69e22229516" "3ff1caa1681fac09120eca307586e1a7");
    CAes aes;
    // The array from hex is gone after this statement, so the calls below depend on the cipher
    // having kept its own copy of the IV.
    aes.aesSetIV(reinterpret_cast<const unsigned char *>(hex("000102030405060708090a0b0c0d0e0f").constData()));
    // One byte longer than the 64 bytes of plain text and filled with 'x', so that the clearing of
    // the rest of the buffer can be seen.
    QByteArray cipher(plain.size() + 1, 'x');
    aes.aesEncrypt(reinterpret_cast<const unsigned char *>(plain.constData()), plain.size(),
                   reinterpret_cast<const unsigned char *>(key.constData()),
                   reinterpret_cast<unsigned char *>(cipher.data()), cipher.size());
    QCOMPARE(cipher.left(plain.size()).toHex(), expected.toHex());
    QCOMPARE(cipher.at(plain.size()), '\0'); // the whole output buffer is cleared first

    QByteArray back(plain.size(), Qt::Uninitialized);
    // The IV isn't set again: enciphering must not have moved it on, or the first block would come
    // out wrong. In CBC, only that block depends on the IV when deciphering.
    aes.aesDecrypt(reinterpret_cast<const unsigned char *>(expected.constData()), expected.size(),
                   reinterpret_cast<const unsigned char *>(key.constData()),
                   reinterpret_cast<unsigned char *>(back.data()));
    QCOMPARE(back.toHex(), plain.toHex());
}

void TestCAes::roundTrip_data()
{
    QTest::addColumn<int>("size");
    for (int size : {1, 15, 16, 17, 31, 32, 1000, 32000})
        QTest::addRow("%d bytes", size) << size;
}

void TestCAes::roundTrip()
{
    QFETCH(int, size);
    QByteArray plain(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        plain[i] = char(i * 7 + 3);
    CAes aes;
    const QByteArray cipher = aes.EncryptArray(plain);
    // Padding always adds 1 to 16 bytes, so a full last block brings another one: 15 bytes give
    // 16, 16 give 32, and 1000 give 1008.
    QCOMPARE(cipher.size(), (size / 16 + 1) * 16);
    QCOMPARE(aes.Decrypt(cipher), plain);
}

// Each row is one block of plain text whose last byte is read as the pad count. A count from 1 to
// 16 removes that many bytes, one above the size empties the result, and zero or a negative count
// removes nothing.
void TestCAes::padding_data()
{
    QTest::addColumn<QByteArray>("lastBlock");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<bool>("expectEmpty");
    const QByteArray text = "abcdefghijklmno";
    QTest::newRow("pad 1") << text + char(1) << text << false;
    QTest::newRow("pad 16 removes the block") << QByteArray(16, char(16)) << QByteArray() << true;
    QTest::newRow("pad above size") << text + char(40) << QByteArray() << true;
    QTest::newRow("pad 0 keeps everything") << text + char(0) << text + char(0) << false;
    // As a signed char, 0x80 is -128, hence a negative count.
    QTest::newRow("negative pad keeps everything") << text + char(0x80) << text + char(0x80) << false;
}

void TestCAes::padding()
{
    QFETCH(QByteArray, lastBlock);
    QFETCH(QByteArray, expected);
    QFETCH(bool, expectEmpty);
    CAes aes;
    const QByteArray key = CAes::configuredKey();
    QByteArray cipher(16, Qt::Uninitialized);
    // aesEncrypt adds no padding of its own, so 16 bytes stay 16 and the crafted last byte reaches
    // Decrypt as the pad count. The key must be the configured one, because that is what Decrypt
    // uses.
    aes.aesEncrypt(reinterpret_cast<const unsigned char *>(lastBlock.constData()), 16,
                   reinterpret_cast<const unsigned char *>(key.constData()),
                   reinterpret_cast<unsigned char *>(cipher.data()), 16);
    const QByteArray plain = aes.Decrypt(cipher);
    QCOMPARE(plain, expected);
    QCOMPARE(plain.isEmpty(), expectEmpty);
    // Comparing byte arrays treats null and empty as equal, so this needs its own check: null is
    // the answer to empty input, while a block that is all padding gives an empty array.
    QVERIFY(!plain.isNull());
}

void TestCAes::equalPayloadsGiveEqualCipherTexts()
{
    CAes aes;
    // Both calls go through one cipher object, so the second message must start again from the IV
    // and not continue the chain of the first.
    QCOMPARE(aes.EncryptArray("same text, twice"), aes.EncryptArray("same text, twice"));
    // Empty input gives null instead of a block of pure padding.
    QVERIFY(aes.EncryptArray(QByteArray()).isNull());
    QVERIFY(aes.Decrypt(QByteArray()).isNull());
    QCOMPARE(aes.Encrypt(QStringLiteral("中文")), aes.EncryptArray(QStringLiteral("中文").toUtf8()));
}

void TestCAes::crcCheckValue()
{
    // This is the well-known check value of CRC-32 for these nine digits.
    QCOMPARE(EkPackager::getChecksum("123456789"), 0xCBF43926UL);
    QCOMPARE(EkPackager::getChecksum(QByteArray()), 0UL);
}

void TestCAes::checksumMatchesZlib_data()
{
    QTest::addColumn<int>("path");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("offset");
    // Every path this processor has; the lengths around each fold's step (16, 64, 128 and 256 bytes).
    for (EkChecksum::Path path : EkChecksum::availablePaths()) {
        for (int size : {0, 1, 15, 16, 63, 64, 65, 79, 80, 127, 128, 129, 143, 191, 192, 255, 256, 257, 271, 319,
                         383, 384, 511, 512, 527, 1000, 4095, 4096, 4111, 32000, 32021, 65537})
            for (int offset : {0, 1, 7, 16, 33, 63})
                QTest::addRow("%s, %d bytes at %d", EkChecksum::pathName(path), size, offset) << int(path) << size << offset;
    }
}

// Every CRC path agrees with zlib's for every length and alignment, also when continued, and the
// one chosen is the widest the processor has.
void TestCAes::checksumMatchesZlib()
{
    QFETCH(int, path);
    QFETCH(int, size);
    QFETCH(int, offset);
    // The list runs from the narrowest path to the widest, and the default must be its last entry.
    QCOMPARE(EkChecksum::path(), EkChecksum::availablePaths().last());
    // The extra bytes in front let the data start at different alignments.
    QByteArray bytes(size + offset, Qt::Uninitialized);
    // A xorshift generator with a fixed seed; the seed must not be zero, because the state would
    // then stay zero.
    quint32 state = 2463534242u;
    for (char &byte : bytes) {
        state ^= state << 13, state ^= state >> 17, state ^= state << 5;
        byte = char(state);
    }
    const char *data = bytes.constData() + offset;
    const auto way = EkChecksum::Path(path);
    const quint32 expected = EkChecksum::crc32Portable(data, size);
    QCOMPARE(EkChecksum::crc32(data, size, 0, way), expected);
    // The CRC of the first half becomes the start value for the second, and the result must equal
    // that of a single run. With 257 bytes the parts are 128 and 129, so the second also starts at
    // another alignment.
    const int half = size / 2;
    QCOMPARE(EkChecksum::crc32(data + half, size - half, EkChecksum::crc32(data, half, 0, way), way), expected);
    QCOMPARE(EkChecksum::crc32(data, size), expected);
}

void TestCAes::aesDecipherMatchesOpenSslAndZlib_data()
{
    QTest::addColumn<int>("path");
    QTest::addColumn<int>("blocks");
    QTest::addColumn<int>("offset");
    QTest::addColumn<bool>("inPlace");
    // Every path this processor has, around their steps (eight and sixteen blocks), where the fold
    // starts (one step) and the blocks left after the steps.
    for (EkAesDecipher::Path path : EkAesDecipher::availablePaths()) {
        // None uses no AES instructions, so there is nothing to compare with OpenSSL here.
        if (path == EkAesDecipher::None)
            continue;
        for (int blocks : {0, 1, 2, 3, 4, 7, 8, 9, 15, 16, 17, 18, 23, 24, 31, 32, 33, 47, 2000, 2001, 4094, 4096})
            for (int offset : {0, 1, 16, 33})
                for (bool inPlace : {false, true})
                    QTest::addRow("%s, %d blocks at %d%s", EkAesDecipher::pathName(path), blocks, offset,
                        inPlace ? ", in place" : "")
                        << int(path) << blocks << offset << inPlace;
    }
}

// The processor's decryption gives what OpenSSL's AES-128-CBC gives, for keys and IVs of any
// bytes, and the CRC it folds as it goes what zlib gives for the cipher text (continued from a
// CRC of any value, with bytes past the whole blocks too).
void TestCAes::aesDecipherMatchesOpenSslAndZlib()
{
    // This must come before the QFETCH lines: if None is the only path, the data function adds no
    // rows and there is nothing to fetch.
    if (EkAesDecipher::availablePaths().size() < 2)
        QSKIP("this processor has no AES instructions: the packets go through OpenSSL");
    QFETCH(int, path);
    QFETCH(int, blocks);
    QFETCH(int, offset);
    QFETCH(bool, inPlace);
    const auto way = EkAesDecipher::Path(path);
    QCOMPARE(EkAesDecipher::path(), EkAesDecipher::availablePaths().last());
    // The seed depends on the row, so key, IV and cipher text change with block count and offset
    // but are the same on every run.
    quint32 state = 88172645u + quint32(blocks * 7 + offset);
    auto next = [&state] {
        state ^= state << 13, state ^= state >> 17, state ^= state << 5;
        return char(state);
    };
    // These bytes count towards the CRC but are not deciphered, since they don't fill a block.
    const int extra = 5;
    // For 3 blocks at offset 33 the buffer has 48 + 33 + 5 = 86 bytes.
    QByteArray key(16, Qt::Uninitialized), iv(16, Qt::Uninitialized), cipher(blocks * 16 + offset + extra, Qt::Uninitialized);
    for (QByteArray *bytes : { &key, &iv, &cipher })
        for (char &byte : *bytes)
            byte = next();
    const quint32 startCrc = quint32(quint8(next())) << 24 | quint32(quint8(next()));
    const auto *k = reinterpret_cast<const unsigned char *>(key.constData());
    const auto *v = reinterpret_cast<const unsigned char *>(iv.constData());
    const auto *in = reinterpret_cast<const unsigned char *>(cipher.constData()) + offset;
    // OpenSSL may write up to one block more than its input, so there is room for one; the array
    // is cut to size afterwards.
    QByteArray expected(blocks * 16 + 16, '\0');
    EVP_CIPHER_CTX *context = EVP_CIPHER_CTX_new();
    int written = 0;
    QVERIFY(EVP_DecryptInit_ex(context, EVP_aes_128_cbc(), nullptr, k, v) == 1);
    // With padding on, OpenSSL would hold back the last block until a final call, and no such call
    // is made.
    EVP_CIPHER_CTX_set_padding(context, 0);
    QVERIFY(EVP_DecryptUpdate(context, reinterpret_cast<unsigned char *>(expected.data()), &written, in, blocks * 16) == 1);
    EVP_CIPHER_CTX_free(context);
    expected.truncate(blocks * 16);
    const char *cipherText = cipher.constData() + offset;
    // Covers the whole blocks and the 5 bytes after them, continued from the same start value that
    // the tested path gets.
    const quint32 expectedCrc = EkChecksum::crc32Portable(cipherText, blocks * 16 + extra, startCrc);

    CAes schedule;
    // The decipher takes ready-made round keys, so they are copied out of the CAes key schedule,
    // all 11 of them.
    schedule.makeKeys(blockOf(key));
    unsigned char roundKeys[11][16];
    for (int round = 0; round <= 10; ++round) {
        CAes::Block roundKey;
        schedule.getRndKeys(round, &roundKey);
        std::memcpy(roundKeys[round], roundKey.bytes, 16);
    }
    const EkAesDecipher decipher(roundKeys);
    for (bool withCrc : {false, true}) {
        // In place, plain begins as a copy of the cipher text, and asking for its writable data
        // separates the two, so cipher stays intact for the comparison at the end.
        QByteArray plain = inPlace ? cipher : QByteArray(cipher.size(), '\x55');
        auto *out = reinterpret_cast<unsigned char *>(plain.data()) + offset;
        const unsigned char *from = inPlace ? out : in;
        // With the CRC the length includes the 5 extra bytes; without it only whole blocks are
        // passed. In place, the path must take each block into the CRC before plain text
        // overwrites it.
        if (withCrc)
            QCOMPARE(decipher.decipherWithCrc(v, from, blocks * 16 + extra, out, startCrc, way), expectedCrc);
        else
            decipher.decipher(v, from, blocks * 16, out, way);
        QCOMPARE(plain.mid(offset, blocks * 16).toHex(), expected.toHex());
        // Nothing written past the whole blocks.
        QCOMPARE(plain.right(extra), inPlace ? cipher.right(extra) : QByteArray(extra, '\x55'));
    }
}

void TestCAes::decryptWithCrcMatchesDecryptAndChecksum_data()
{
    QTest::addColumn<int>("path");
    QTest::addColumn<int>("size");
    // None is kept here, so the way through OpenSSL has to give the same results as the
    // processor's paths.
    for (EkAesDecipher::Path path : EkAesDecipher::availablePaths())
        for (int size : {0, 1, 15, 16, 17, 127, 128, 255, 256, 1000, 32000, EkPackager::maxPayloadSize()})
            QTest::addRow("%s, %d bytes", EkAesDecipher::pathName(path), size) << int(path) << size;
}

// What the packager uses for a frame: the plain text Decrypt gives and the frame's checksum.
void TestCAes::decryptWithCrcMatchesDecryptAndChecksum()
{
    QFETCH(int, path);
    QFETCH(int, size);
    QByteArray plain(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        plain[i] = char(i * 37 + size);
    CAes aes;
    const QByteArray cipher = aes.EncryptArray(plain);
    // The limit holds for the whole process. It is raised again right after the one call under
    // test and before the comparisons, because a failing QCOMPARE leaves the function at once.
    EkAesDecipher::limitPath(EkAesDecipher::Path(path));
    // Starts at 1 so that an untouched value is noticed: for empty input the expected checksum is
    // 0.
    quint32 crc = 1;
    const QByteArray opened = aes.decryptWithCrc(cipher.constData(), cipher.size(), &crc);
    EkAesDecipher::limitPath(EkAesDecipher::Vaes);
    QCOMPARE(opened, aes.Decrypt(cipher));
    QCOMPARE(opened.isNull(), cipher.isEmpty());
    QCOMPARE(opened, plain);
    // The checksum is taken over the cipher text, not over the plain text.
    QCOMPARE(crc, quint32(EkPackager::getChecksum(cipher)));
}

void TestCAes::keyAndIvFromConfiguration()
{
    QCOMPARE(CAes::configuredKey(), QByteArray("0123456789abcdef"));
    QCOMPARE(CAes::configuredIv().toHex(), QByteArray("000102030405060708090a0b0c0d0e0f"));
    QCOMPARE(CAes::builtInKey().size(), 16);
    QCOMPARE(CAes::builtInIv().size(), 16);
    QVERIFY(!CAes::builtInIv().contains('\0'));

    CAes aes;
    QCOMPARE(bytesOf(aes.aesGetIV()), CAes::configuredIv());
    // One block with the configured key and IV, checked against an independent CBC step.
    CAes reference;
    reference.makeKeys(blockOf("0123456789abcdef"));
    // Padding done by hand: 15 bytes of text leave one free, so the pad byte is 1.
    CAes::Block block = blockOf(QByteArray("fifteen bytes..") + char(1));
    // The first CBC step mixes the plain text with the IV. Byte i of the configured IV is simply
    // i, so the pad byte becomes 1 xor 15 = 14.
    for (int i = 0; i < 16; ++i)
        block.bytes[i] ^= uchar(i);
    reference.blockEnc(&block);
    QCOMPARE(aes.EncryptArray("fifteen bytes.."), bytesOf(block));
}

// A key setting other than 16 printable ASCII characters names no key (the built-in one serves):
// Latin-1 conversion would turn other characters into "?".
void TestCAes::keyOfSetting_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("key");
    QTest::newRow("ascii") << "0123456789abcdef" << QByteArray("0123456789abcdef");
    // Blank and tilde are the first and last printable ASCII characters, so this row covers both
    // ends of the range.
    QTest::newRow("blank and signs") << " !~{}0123456789a" << QByteArray(" !~{}0123456789a");
    // This row and the next two have exactly 16 characters, so only their content can rule them
    // out; the last two rows have 15 and 17 characters and fail by length alone.
    QTest::newRow("chinese") << QString::fromUtf8("密钥0123456789abcd") << QByteArray();
    QTest::newRow("accented") << QString::fromUtf8("0123456789abcdé") + "f" << QByteArray();
    QTest::newRow("control") << QString("0123456789abcde\t") << QByteArray();
    QTest::newRow("short") << "0123456789abcde" << QByteArray();
    QTest::newRow("long") << "0123456789abcdef0" << QByteArray();
}

void TestCAes::keyOfSetting()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, key);
    QCOMPARE(CAes::keyOfSetting(text), key);
}

namespace {

// One CBC pass of OpenSSL from the IV, as a context set up for it alone gives it.
QByteArray freshChain(bool encrypt, const QByteArray &key, const QByteArray &iv, const QByteArray &in)
{
    QByteArray out(in.size() + 16, '\0');
    int written = 0;
    EVP_CIPHER_CTX *context = EVP_CIPHER_CTX_new();
    EVP_CipherInit_ex(context, EVP_aes_128_cbc(), nullptr, reinterpret_cast<const unsigned char *>(key.constData()),
        reinterpret_cast<const unsigned char *>(iv.constData()), encrypt ? 1 : 0);
    // Without padding, the update call gives out every block and no final call is needed, but the
    // input must be a multiple of 16 bytes.
    EVP_CIPHER_CTX_set_padding(context, 0);
    EVP_CipherUpdate(context, reinterpret_cast<unsigned char *>(out.data()), &written,
        reinterpret_cast<const unsigned char *>(in.constData()), in.size());
    EVP_CIPHER_CTX_free(context);
    out.truncate(in.size());
    return out;
}

} // namespace

// Frames of every size, one after another, under the IV and under another one, through the same
// cipher, enciphered where they lie or into another buffer: each is what a chain started from its
// IV gives, and no frame sets an OpenSSL context up.
void TestCAes::framesOfAnyIvAreEachAFreshChain()
{
    EkAesDecipher::limitPath(EkAesDecipher::None); // the CBC context deciphers too
    // Lifts the limit however the function ends, also when a failing QCOMPARE returns early, so
    // later tests get the widest path again.
    const auto widest = qScopeGuard([] { EkAesDecipher::limitPath(EkAesDecipher::availablePaths().last()); });
    CAes aes;
    const QByteArray key = CAes::configuredKey();
    const auto *k = reinterpret_cast<const unsigned char *>(key.constData());
    // Counted once the cipher exists; the comparison at the end shows that no frame added to it.
    const int setUps = aes.cipherSetUps();
    const QByteArray ivs[] = { CAes::configuredIv(), hex("f0e0d0c0b0a090807060504030201000") };
    quint32 state = 2463534242u;
    int frames = 0;
    // Long and short frames alternate, so anything left over from a long one would show in the
    // next. All sizes are whole blocks, since these calls add no padding.
    for (int size : { 16, 32000, 32, 16, 1008, 48, 32000, 16 }) {
        for (const QByteArray &iv : ivs) {
            QByteArray plain(size, Qt::Uninitialized);
            for (char &byte : plain) {
                state ^= state << 13, state ^= state >> 17, state ^= state << 5;
                byte = char(state);
            }
            // Set anew for every frame, because the IV alternates between the two values.
            aes.aesSetIV(reinterpret_cast<const unsigned char *>(iv.constData()));
            const QByteArray expected = freshChain(true, key, iv, plain);
            QByteArray inPlace = plain;
            aes.encipherInPlace(inPlace.data(), inPlace.size());
            QCOMPARE(inPlace.toHex(), expected.toHex());
            // The fill pattern shows up in the comparison if any part of the output isn't written.
            QByteArray apart(size, '\x55');
            aes.aesEncrypt(reinterpret_cast<const unsigned char *>(plain.constData()), size, k,
                reinterpret_cast<unsigned char *>(apart.data()), 0);
            QCOMPARE(apart.toHex(), expected.toHex());
            QByteArray back = expected;
            aes.aesDecrypt(reinterpret_cast<const unsigned char *>(back.constData()), size, k,
                reinterpret_cast<unsigned char *>(back.data()));
            QCOMPARE(back.toHex(), plain.toHex());
            ++frames;
        }
    }
    // 8 sizes under 2 IVs make 16 frames, each enciphered twice and deciphered once.
    QCOMPARE(frames, 16);
    QCOMPARE(aes.cipherSetUps(), setUps);
}

// The test class is declared in this source file, so the code that moc generates for it has to be
// included here.
EK_TEST_GUILESS_MAIN(TestCAes)
#include "tst_caes.moc"
