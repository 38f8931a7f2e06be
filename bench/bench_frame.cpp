// Frame throughput: pack (encipher + CRC) and unpack (check + decipher) in payload MB/s, beside
// OpenSSL's AES-128-CBC over the same payloads with the same key and IV.
#include "benchsupport.h"
#include "caes.h"
#include "ekchecksum.h"
#include "ekpackager.h"
#include "ekaesdecipher.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <algorithm>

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
    qint64 cpu = threadCpuNs();
    for (int i = 0; i < rounds; ++i) {
        EVP_EncryptInit_ex(context, EVP_aes_128_cbc(), nullptr, k, v);
        EVP_EncryptUpdate(context, reinterpret_cast<unsigned char *>(cipher.data()), &written,
                          reinterpret_cast<const unsigned char *>(payload.constData()), size);
        EVP_EncryptFinal_ex(context, reinterpret_cast<unsigned char *>(cipher.data()) + written, &tail);
    }
    FrameFigures figures;
    figures.pack = megabytesPerSecond(qint64(rounds) * size, timer.nsecsElapsed());
    figures.packCpu = megabytesPerSecond(qint64(rounds) * size, threadCpuNs() - cpu);
    const int cipherSize = written + tail;
    timer.restart();
    cpu = threadCpuNs();
    for (int i = 0; i < rounds; ++i) {
        EVP_DecryptInit_ex(context, EVP_aes_128_cbc(), nullptr, k, v);
        EVP_DecryptUpdate(context, reinterpret_cast<unsigned char *>(plain.data()), &written,
                          reinterpret_cast<const unsigned char *>(cipher.constData()), cipherSize);
        EVP_DecryptFinal_ex(context, reinterpret_cast<unsigned char *>(plain.data()) + written, &tail);
    }
    figures.unpack = megabytesPerSecond(qint64(rounds) * size, timer.nsecsElapsed());
    figures.unpackCpu = megabytesPerSecond(qint64(rounds) * size, threadCpuNs() - cpu);
    EVP_CIPHER_CTX_free(context);
    return figures;
}

FrameFigures best(const FrameFigures &a, const FrameFigures &b)
{
    return { qMax(a.pack, b.pack), qMax(a.unpack, b.unpack), qMax(a.packCpu, b.packCpu),
        qMax(a.unpackCpu, b.unpackCpu) };
}

QString spread(QList<double> ratios)
{
    std::sort(ratios.begin(), ratios.end());
    return QString::asprintf("%.0f / %.0f / %.0f %%", 100 * ratios.first(), 100 * ratios.at(ratios.size() / 2),
        100 * ratios.last());
}

} // namespace

// Rounds (default 3) take turns: the frame, then OpenSSL, each over 256 MiB of payload; each
// decipher path the processor has in turn (the narrower ones too, as a processor without the wider
// ones takes them). The table gives the best of each; below it the ratio of each round (min /
// median / max), by wall time and by the thread's CPU time. A second argument (512, 256, 128 or 0)
// keeps the CRC to folds no wider where it is a pass of its own (packing, and unpacking through
// OpenSSL).
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const int rounds = BenchSupport::intArgument(argc, argv, 1, 3);
    if (argc > 2) {
        const int bits = BenchSupport::intArgument(argc, argv, 2, 512);
        EkChecksum::limitPath(bits >= 512 ? EkChecksum::Fold512
                : bits >= 256              ? EkChecksum::Fold256
                : bits >= 128              ? EkChecksum::Fold128
                                           : EkChecksum::Plain);
    }
    QStringList paths;
    for (EkChecksum::Path path : EkChecksum::availablePaths())
        paths << QString::fromLatin1(EkChecksum::pathName(path));
    out << "CRC alone: " << EkChecksum::pathName(EkChecksum::path()) << " (this processor has: "
        << paths.join(QStringLiteral(", ")) << ")\n";
    for (EkAesDecipher::Path decipher : EkAesDecipher::availablePaths()) {
        EkAesDecipher::limitPath(decipher);
        out << "\nunpacking: " << EkAesDecipher::pathName(decipher) << "\n";
        out << "payload   frame pack   openssl enc   pack/enc   frame unpack   openssl dec   unpack/dec"
               "   (MB/s of payload, best of " << rounds << ")\n";
        QStringList perRound;
        for (int size : {1024, 32000}) {
            FrameFigures frame, openssl;
            QList<double> packWall, packCpu, unpackWall, unpackCpu;
            for (int round = 0; round < rounds; ++round) {
                const FrameFigures f = measureFrame(payloadOf(size), int(kBytesPerRun / size));
                const FrameFigures o = measureOpenSsl(size);
                frame = best(frame, f);
                openssl = best(openssl, o);
                packWall << f.pack / o.pack;
                packCpu << f.packCpu / o.packCpu;
                unpackWall << f.unpack / o.unpack;
                unpackCpu << f.unpackCpu / o.unpackCpu;
            }
            out << QString::asprintf("%7d   %10.1f   %11.1f   %7.0f%%   %12.1f   %11.1f   %9.0f%%\n", size,
                frame.pack, openssl.pack, 100 * frame.pack / openssl.pack, frame.unpack, openssl.unpack,
                100 * frame.unpack / openssl.unpack);
            perRound << QStringLiteral("%1 B: pack / enc %2 by wall time, %3 by CPU time; unpack / dec %4 by wall time, "
                                       "%5 by CPU time (best CPU rates: unpack %6, dec %7 MB/s)")
                            .arg(size)
                            .arg(spread(packWall), spread(packCpu), spread(unpackWall), spread(unpackCpu))
                            .arg(frame.unpackCpu, 0, 'f', 1)
                            .arg(openssl.unpackCpu, 0, 'f', 1);
        }
        out << "per round, min / median / max:\n" << perRound.join(QLatin1Char('\n')) << "\n";
    }
    return 0;
}
