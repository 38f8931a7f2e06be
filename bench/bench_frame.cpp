// Frame throughput: pack (encipher + CRC) and unpack (check + decipher) in payload MB/s, beside
// OpenSSL's AES-128-CBC over the same payloads with the same key and IV.
#include "benchsupport.h"
#include "caes.h"
#include "ekpackager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <openssl/evp.h>

using namespace EKSDK_NAMESPACE;
using namespace BenchSupport;

namespace {

const qint64 kBytesPerRun = 256LL * 1024 * 1024;

FrameFigures measureOpenSsl(int size)
{
    const QByteArray payload = payloadOf(size);
    const QByteArray key = CAes::configuredKey();
    const QByteArray iv = CAes::configuredIv();
    const auto *k = reinterpret_cast<const unsigned char *>(key.constData());
    const auto *v = reinterpret_cast<const unsigned char *>(iv.constData());
    const int rounds = int(kBytesPerRun / size);
    QByteArray cipher(size + 16, Qt::Uninitialized);
    QByteArray plain(size + 32, Qt::Uninitialized);
    EVP_CIPHER_CTX *context = EVP_CIPHER_CTX_new();
    int written = 0, tail = 0;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < rounds; ++i) {
        EVP_EncryptInit_ex(context, EVP_aes_128_cbc(), nullptr, k, v);
        EVP_EncryptUpdate(context, reinterpret_cast<unsigned char *>(cipher.data()), &written,
                          reinterpret_cast<const unsigned char *>(payload.constData()), size);
        EVP_EncryptFinal_ex(context, reinterpret_cast<unsigned char *>(cipher.data()) + written, &tail);
    }
    FrameFigures figures;
    figures.pack = megabytesPerSecond(qint64(rounds) * size, timer.nsecsElapsed());
    const int cipherSize = written + tail;
    timer.restart();
    for (int i = 0; i < rounds; ++i) {
        EVP_DecryptInit_ex(context, EVP_aes_128_cbc(), nullptr, k, v);
        EVP_DecryptUpdate(context, reinterpret_cast<unsigned char *>(plain.data()), &written,
                          reinterpret_cast<const unsigned char *>(cipher.constData()), cipherSize);
        EVP_DecryptFinal_ex(context, reinterpret_cast<unsigned char *>(plain.data()) + written, &tail);
    }
    figures.unpack = megabytesPerSecond(qint64(rounds) * size, timer.nsecsElapsed());
    EVP_CIPHER_CTX_free(context);
    return figures;
}

FrameFigures best(const FrameFigures &a, const FrameFigures &b)
{
    return { qMax(a.pack, b.pack), qMax(a.unpack, b.unpack) };
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    out << "payload   frame pack   openssl enc   pack/enc   frame unpack   openssl dec   unpack/dec"
           "   (MB/s of payload, best of 3)\n";
    for (int size : {1024, 32000}) {
        FrameFigures frame, openssl;
        for (int round = 0; round < 3; ++round) {
            frame = best(frame, measureFrame(payloadOf(size), int(kBytesPerRun / size)));
            openssl = best(openssl, measureOpenSsl(size));
        }
        out << QString::asprintf("%7d   %10.1f   %11.1f   %7.0f%%   %12.1f   %11.1f   %9.0f%%\n", size, frame.pack,
                                 openssl.pack, 100 * frame.pack / openssl.pack, frame.unpack, openssl.unpack,
                                 100 * frame.unpack / openssl.unpack);
    }
    return 0;
}
