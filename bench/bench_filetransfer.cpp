// File-transfer throughput on loopback: upload and download of one file through the file server
// of the stand-in (ekvo-devserver, a process of its own) with the library's per-transfer stack,
// beside a plain loopback copy of the same bytes (QTcpSocket on a thread of its own to QTcpServer,
// file to file, read into a fixed buffer) and the frame alone (pack and unpack of 32000-byte
// chunks), all in the same run; for the fastest transfer each way, the CPU time the stand-in and
// this process (the client alone: the stand-in is a process of its own) spent during it, per MiB
// beside OpenSSL's AES-128-CBC encipher and decipher per MiB on 32000-byte chunks; an upload also
// apart from the MD5 check of its file that comes first. The file is named as the program names a
// chosen file (EkUtils::getFileMd5), once, before the rounds. The anchor, in the same rounds: the
// same protocol with nothing around it (fileprotocolanchor.h), each way, with its client side's CPU;
// its upload receiver checks the MD5 name as the file server does, and once more without the check.
// Usage: bench_filetransfer [megabytes] [upload|download] (default 100 MiB, everything). With a
// direction, only the program's transfers that way run (for a profiler; a download's file is put
// into the stand-in's store first).
#include "benchsupport.h"
#include "caes.h"
#include "devfilestore.h"
#include "devserverprocess.h"
#include "devserversettings.h"
#include "ekfiletrans.h"
#include "ekfiletransitem.h"
#include "ekglobal.h"
#include "ekmetatypes.h"
#include "ekpackager.h"
#include "ekutils.h"
#include "fileprotocolanchor.h"
#include "sdkdatamanager.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <cstdlib>
#include <functional>

#include <openssl/evp.h>
#include <sys/resource.h>
#include <time.h>

using namespace EKSDK_NAMESPACE;
using namespace BenchSupport;

namespace {

const int kChunk = 32000;
const int kRounds = 3;
const qint64 kMaxBuffered = 4 * 1024 * 1024;
const int kTransferTimeoutMs = 300000;

bool writeSource(const QString &path, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray block(1 << 20, Qt::Uninitialized);
    quint32 state = 12345;
    for (qint64 written = 0; written < size; written += block.size()) {
        block.resize(int(qMin<qint64>(1 << 20, size - written)));
        for (char &byte : block) {
            state = state * 1664525u + 1013904223u;
            byte = char(state >> 24);
        }
        if (file.write(block) != block.size())
            return false;
    }
    return true;
}

// User and system CPU time of this process so far, in milliseconds.
double ownCpuMs()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval &time) { return double(time.tv_sec) * 1e3 + double(time.tv_usec) / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

double threadCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

struct CipherCost
{
    double encipherMsPerMiB = 0;
    double decipherMsPerMiB = 0;
};

// OpenSSL's AES-128-CBC alone with the frame's key on chunks of the transfers' size: CPU ms per MiB.
CipherCost measureOpenSslCost(qint64 bytes)
{
    const QByteArray payload = payloadOf(kChunk);
    const QByteArray key = CAes::configuredKey();
    const QByteArray iv = CAes::configuredIv();
    const auto *k = reinterpret_cast<const unsigned char *>(key.constData());
    const auto *v = reinterpret_cast<const unsigned char *>(iv.constData());
    const int rounds = int(qMax<qint64>(1, bytes / kChunk));
    QByteArray cipher(kChunk + 16, Qt::Uninitialized);
    QByteArray plain(kChunk + 32, Qt::Uninitialized);
    auto *cipherBytes = reinterpret_cast<unsigned char *>(cipher.data());
    auto *plainBytes = reinterpret_cast<unsigned char *>(plain.data());
    EVP_CIPHER_CTX *context = EVP_CIPHER_CTX_new();
    int written = 0, tail = 0;
    const double mebibytes = double(rounds) * kChunk / (1024.0 * 1024.0);
    CipherCost cost;
    double start = threadCpuMs();
    for (int i = 0; i < rounds; ++i) {
        EVP_EncryptInit_ex(context, EVP_aes_128_cbc(), nullptr, k, v);
        EVP_EncryptUpdate(
            context, cipherBytes, &written, reinterpret_cast<const unsigned char *>(payload.constData()), kChunk);
        EVP_EncryptFinal_ex(context, cipherBytes + written, &tail);
    }
    cost.encipherMsPerMiB = (threadCpuMs() - start) / mebibytes;
    const int cipherSize = written + tail;
    start = threadCpuMs();
    for (int i = 0; i < rounds; ++i) {
        EVP_DecryptInit_ex(context, EVP_aes_128_cbc(), nullptr, k, v);
        EVP_DecryptUpdate(context, plainBytes, &written, cipherBytes, cipherSize);
        EVP_DecryptFinal_ex(context, plainBytes + written, &tail);
    }
    cost.decipherMsPerMiB = (threadCpuMs() - start) / mebibytes;
    EVP_CIPHER_CTX_free(context);
    return cost;
}

QString md5Of(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QCryptographicHash hash(QCryptographicHash::Md5);
    hash.addData(&file);
    return QString::fromLatin1(hash.result().toHex());
}

// Reads the file in chunks and writes them to a loopback connection, as fast as it drains.
class CopySender : public QObject
{
public:
    CopySender(const QString &path, quint16 port)
        : m_file(path)
        , m_port(port)
    {
    }
    void start()
    {
        m_socket = new QTcpSocket(this);
        connect(m_socket, &QTcpSocket::connected, this, &CopySender::pump);
        connect(m_socket, &QTcpSocket::bytesWritten, this, &CopySender::pump);
        m_file.open(QIODevice::ReadOnly);
        m_socket->connectToHost(QHostAddress::LocalHost, m_port);
    }

private:
    void pump()
    {
        while (!m_file.atEnd() && m_socket->bytesToWrite() < kMaxBuffered)
            m_socket->write(m_file.read(kChunk));
        if (m_file.atEnd() && m_socket->bytesToWrite() == 0)
            m_socket->disconnectFromHost();
    }

    QFile m_file;
    quint16 m_port;
    QTcpSocket *m_socket = nullptr;
};

// The baseline: the same bytes from file to file over a loopback TCP connection, the sender on a
// thread of its own like a transfer session.
double measureLoopbackCopy(const QString &source, const QString &target, qint64 size)
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    QFile out(target);
    out.open(QIODevice::WriteOnly | QIODevice::Truncate);
    qint64 received = 0;
    QEventLoop loop;
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        QTcpSocket *socket = server.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, [&, socket] {
            qint64 read = 0;
            while ((read = socket->read(buffer.data(), buffer.size())) > 0) {
                out.write(buffer.constData(), read);
                received += read;
            }
            if (received >= size)
                loop.quit();
        });
    });
    QThread thread;
    CopySender sender(source, server.serverPort());
    sender.moveToThread(&thread);
    QElapsedTimer timer;
    timer.start();
    thread.start();
    QMetaObject::invokeMethod(
        &sender, [&sender] { sender.start(); }, Qt::QueuedConnection);
    QTimer::singleShot(kTransferTimeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    out.close();
    const qint64 elapsed = timer.nsecsElapsed();
    QMetaObject::invokeMethod(
        &sender, [&sender] { sender.moveToThread(QCoreApplication::instance()->thread()); },
        Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();
    return received == size ? megabytesPerSecond(size, elapsed) : 0;
}

// Runs one transfer of the facade to its final report; the record of that report. Where given,
// *checkedMs gets the time until the transfer left its preparation (an upload hashing its file).
EkFileTransItem runTransfer(const std::function<int()> &start, double *checkedMs = nullptr)
{
    EkFileTrans *facade = EkFileTrans::getInstance();
    EkFileTransItem last;
    QEventLoop loop;
    QElapsedTimer clock;
    int id = -1;
    const QMetaObject::Connection connection
        = QObject::connect(facade, &EkFileTrans::onTransStatusChanged, &loop, [&](const EkFileTransItem &item) {
              if (item.transId != id)
                  return;
              last = item;
              if (checkedMs && *checkedMs < 0 && item.status != StatusPreparing)
                  *checkedMs = double(clock.nsecsElapsed()) / 1e6;
              if (isFinalStatus(item.status))
                  loop.quit();
          });
    if (checkedMs)
        *checkedMs = -1;
    clock.start();
    id = start();
    if (id >= 0) {
        QTimer::singleShot(kTransferTimeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
        facade->remove(id);
    }
    QObject::disconnect(connection);
    return last;
}

// A transfer's wall time beside the CPU time the stand-in and this process spent meanwhile.
struct Spent
{
    double wallMs = 0;
    double checkedMs = 0;
    double standInMs = 0;
    double clientMs = 0;
};

QString spentText(const Spent &spent, qint64 size, const CipherCost &openssl)
{
    const double mebibytes = double(size) / (1024.0 * 1024.0);
    const double clientPerMiB = spent.clientMs / mebibytes;
    const QString checked = spent.checkedMs > 0
        ? QStringLiteral(" (%1 ms of it checking the file against its MD5 name)").arg(spent.checkedMs, 0, 'f', 0)
        : QString();
    return QStringLiteral("%1 ms%4, stand-in CPU %2 ms, client CPU %3 ms = %5 ms/MiB"
                          " (%6 x OpenSSL encipher, %7 x decipher)")
        .arg(spent.wallMs, 0, 'f', 0)
        .arg(spent.standInMs, 0, 'f', 0)
        .arg(spent.clientMs, 0, 'f', 0)
        .arg(checked)
        .arg(clientPerMiB, 0, 'f', 2)
        .arg(clientPerMiB / qMax(openssl.encipherMsPerMiB, 1e-6), 0, 'f', 2)
        .arg(clientPerMiB / qMax(openssl.decipherMsPerMiB, 1e-6), 0, 'f', 2);
}

double best(const QList<double> &figures)
{
    return figures.isEmpty() ? 0 : *std::max_element(figures.begin(), figures.end());
}

} // namespace

int main(int argc, char *argv[])
{
    QTemporaryDir folder;
    useTemporaryHome(folder.path() + QStringLiteral("/home"));
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const qint64 megabytes = argc > 1 ? std::atoll(argv[1]) : 100;
    const qint64 size = megabytes * 1024 * 1024;
    const QString only = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    const bool runUploads = only.isEmpty() || only == QStringLiteral("upload");
    const bool runDownloads = only.isEmpty() || only == QStringLiteral("download");
    const bool runBaselines = only.isEmpty();

    DevServerProcess standIn;
    if (!standIn.start({}, 1.0, 60000)) {
        out << "stand-in: " << standIn.errorText() << Qt::endl;
        return 1;
    }
    const DevFileStore store(standIn.dataFolder());

    EkGlobal::getInstance()->initGlobalContext(QStringLiteral("bench"));
    ekRegisterMetaType<EkFileTransItem>("EkFileTransItem");
    // The session a signed-in client has: what the transfers read of it.
    DataManager *session = DataManager::getInstance();
    EkUser user;
    user.setEkid(10001);
    session->user = user;
    session->orgIdText = QStringLiteral("1001");
    session->orgPassword = DevServerSettings().seedPassword;
    session->fileServerHost = QStringLiteral("127.0.0.1");
    session->fileServerPort = standIn.port(QStringLiteral("file"));
    session->loginState = 1;

    const QString source = folder.path() + QStringLiteral("/source.bin");
    if (!writeSource(source, size)) {
        out << "cannot write " << source << Qt::endl;
        return 1;
    }
    // Named as the program names a file the user chose; the uploads' checks come after.
    QElapsedTimer naming;
    naming.start();
    const QString md5 = EkUtils::getFileMd5(source);
    const double namingMs = double(naming.nsecsElapsed()) / 1e6;
    if (md5 != md5Of(source)) {
        out << "the file's name is not its MD5" << Qt::endl;
        return 1;
    }
    const QString stored = store.completePath(1001, md5);
    const QString target = folder.path() + QStringLiteral("/download.bin");

    QList<double> copy, upload, uploadSent, download, anchorUpload, anchorUnchecked, anchorDownload;
    Spent fastestUpload, fastestDownload;
    FileProtocolAnchor::Figures fastestAnchorUpload, fastestAnchorUnchecked, fastestAnchorDownload;
    const QString anchorTarget = folder.path() + QStringLiteral("/anchor.bin");
    auto anchorRound = [&](bool up, const QString &name, QList<double> &figures, FileProtocolAnchor::Figures &fastest) {
        const FileProtocolAnchor::Figures anchor = FileProtocolAnchor::transfer(source, anchorTarget, size, up, name);
        figures.append(anchor.complete ? anchor.megabytesPerSecond : 0);
        if (figures.last() >= best(figures))
            fastest = anchor;
        return anchor.complete && md5Of(anchorTarget) == md5;
    };
    const qint64 standInPid = standIn.process().processId();
    auto spentOn = [&](const std::function<EkFileTransItem(double *)> &transfer, EkFileTransItem *item) {
        const double standInBefore = cpuMs(standInPid), clientBefore = ownCpuMs();
        QElapsedTimer clock;
        clock.start();
        double checkedMs = 0;
        *item = transfer(&checkedMs);
        return Spent { double(clock.nsecsElapsed()) / 1e6, checkedMs, cpuMs(standInPid) - standInBefore,
            ownCpuMs() - clientBefore };
    };
    bool intact = true;
    auto uploadRound = [&] {
        QFile::remove(stored);
        EkFileTransItem item;
        const Spent up = spentOn(
            [&](double *checkedMs) {
                return runTransfer(
                    [&] {
                        return EkFileTrans::getInstance()->uploadFile(source, md5, QUuid::createUuid().toString(), 2);
                    },
                    checkedMs);
            },
            &item);
        const bool uploaded = item.status == StatusFinished;
        upload.append(uploaded ? megabytesPerSecond(size, qint64(up.wallMs * 1e6)) : 0);
        uploadSent.append(uploaded ? megabytesPerSecond(size, qint64((up.wallMs - up.checkedMs) * 1e6)) : 0);
        if (upload.last() >= best(upload))
            fastestUpload = up;
        return md5Of(stored) == md5;
    };
    auto downloadRound = [&] {
        QFile::remove(target);
        EkFileTransItem item;
        const Spent down = spentOn(
            [&](double *) {
                return runTransfer([&] {
                    return EkFileTrans::getInstance()->downloadFile(
                        false, md5, target, QUuid::createUuid().toString(), 2);
                });
            },
            &item);
        download.append(item.status == StatusFinished ? megabytesPerSecond(size, qint64(down.wallMs * 1e6)) : 0);
        if (download.last() >= best(download))
            fastestDownload = down;
        return md5Of(target) == md5;
    };
    if (!runUploads) {
        QDir().mkpath(QFileInfo(stored).absolutePath());
        intact = QFile::copy(source, stored);
    }
    for (int round = 0; round < kRounds; ++round) {
        if (runBaselines) {
            copy.append(measureLoopbackCopy(source, folder.path() + QStringLiteral("/copy.bin"), size));
            intact = anchorRound(true, md5, anchorUpload, fastestAnchorUpload) && intact;
            intact = anchorRound(true, QString(), anchorUnchecked, fastestAnchorUnchecked) && intact;
            intact = anchorRound(false, QString(), anchorDownload, fastestAnchorDownload) && intact;
        }
        if (runUploads)
            intact = uploadRound() && intact;
        if (runDownloads)
            intact = downloadRound() && intact;
    }
    // The frame alone over the same number of bytes in 32000-byte chunks.
    const FrameFigures frame = measureFrame(payloadOf(kChunk), int(size / kChunk));
    const CipherCost openssl = measureOpenSslCost(qMin<qint64>(size, 256LL * 1024 * 1024));

    out << "file of " << megabytes << " MiB, best of " << kRounds << " rounds, payload MB/s\n";
    out << QStringLiteral("%1 %2\n").arg(QStringLiteral("loopback copy (QTcpSocket)"), -34).arg(best(copy), 8, 'f', 0);
    out << QStringLiteral("%1 %2\n")
               .arg(QStringLiteral("upload through the stand-in"), -34)
               .arg(best(upload), 8, 'f', 0);
    out << QStringLiteral("%1 %2\n")
               .arg(QStringLiteral("  the same, after the MD5 check"), -34)
               .arg(best(uploadSent), 8, 'f', 0);
    out << QStringLiteral("%1 %2\n")
               .arg(QStringLiteral("download through the stand-in"), -34)
               .arg(best(download), 8, 'f', 0);
    out << QStringLiteral("%1 %2\n").arg(QStringLiteral("frame pack, 32000 B"), -34).arg(frame.pack, 8, 'f', 0);
    out << QStringLiteral("%1 %2\n").arg(QStringLiteral("frame unpack, 32000 B"), -34).arg(frame.unpack, 8, 'f', 0);
    out << QStringLiteral("upload / loopback copy: %1 (after the MD5 check: %3), download / loopback copy: %2\n")
               .arg(best(upload) / qMax(best(copy), 1.0), 0, 'f', 2)
               .arg(best(download) / qMax(best(copy), 1.0), 0, 'f', 2)
               .arg(best(uploadSent) / qMax(best(copy), 1.0), 0, 'f', 2);
    out << QStringLiteral("naming the file when chosen: %1 ms; OpenSSL CPU per MiB: encipher %2 ms, decipher %3 ms\n")
               .arg(namingMs, 0, 'f', 0)
               .arg(openssl.encipherMsPerMiB, 0, 'f', 2)
               .arg(openssl.decipherMsPerMiB, 0, 'f', 2);
    const double mebibytes = double(size) / (1024.0 * 1024.0);
    auto anchorLine = [&](const QString &what, const QList<double> &anchor, const QList<double> &program,
                          const FileProtocolAnchor::Figures &fastest, const Spent &programFastest) {
        const double anchorCpu = fastest.clientCpuMs / mebibytes;
        const double programCpu = programFastest.clientMs / mebibytes;
        return QStringLiteral("protocol anchor, %1: %2 MB/s; program time / anchor time %3; client CPU %4 ms/MiB "
                              "(%5 x OpenSSL encipher), program %6 ms/MiB (%7 x); server side %8 ms, "
                              "stand-in %9 ms\n")
            .arg(what)
            .arg(best(anchor), 0, 'f', 0)
            .arg(best(anchor) / qMax(best(program), 1e-6), 0, 'f', 2)
            .arg(anchorCpu, 0, 'f', 2)
            .arg(anchorCpu / qMax(openssl.encipherMsPerMiB, 1e-6), 0, 'f', 2)
            .arg(programCpu, 0, 'f', 2)
            .arg(programCpu / qMax(openssl.encipherMsPerMiB, 1e-6), 0, 'f', 2)
            .arg(fastest.serverCpuMs, 0, 'f', 0)
            .arg(programFastest.standInMs, 0, 'f', 0);
    };
    out << anchorLine(QStringLiteral("upload"), anchorUpload, upload, fastestAnchorUpload, fastestUpload);
    out << anchorLine(QStringLiteral("upload, receiver without the MD5 check"), anchorUnchecked, upload,
        fastestAnchorUnchecked, fastestUpload);
    out << anchorLine(QStringLiteral("download"), anchorDownload, download, fastestAnchorDownload, fastestDownload);
    out << "fastest upload: " << spentText(fastestUpload, size, openssl) << "\n";
    out << "fastest download: " << spentText(fastestDownload, size, openssl) << "\n";
    out << (intact ? "files intact (MD5 equal)" : "FILES DIFFER") << Qt::endl;
    return intact ? 0 : 1;
}
