#pragma once

// The file link's protocol with nothing around it: a sender and a receiver on two threads of this
// process, plain loopback sockets, 32000-byte chunks each framed as the service frames them
// (EkPackager: AES-128-CBC and CRC-32) with its JSON header in front (the file message form, a
// 16-bit length before each part), and for an upload one framed answer per chunk that the sender
// reads and parses. No queue, no events, no timers, no progress reports: what the protocol itself
// costs on this machine, the limit the program's transfers are measured against. A file stored
// under its MD5 name is only stored when its bytes hash to that name, so the receiver of such an
// upload hashes every byte it writes, on a thread of its own beside the receiving one, and checks
// the digest at the end.
#include "benchsupport.h"
#include "devmd5.h"
#include "ekpackager.h"
#include "ekwirereader.h"
#include "ekwirewriter.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <condition_variable>
#include <mutex>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <time.h>
#include <unistd.h>

namespace FileProtocolAnchor {

const int kChunk = 32000;
const int kUploadData = 4; // the file link's action numbers
const int kDownloadData = 6;

struct Figures
{
    double megabytesPerSecond = 0;
    double clientCpuMs = 0; // the client side's thread (the sender of an upload, the receiver of a download)
    double serverCpuMs = 0; // the other side's threads (with the receiver's hashing)
    bool complete = false;
};

inline double threadCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

inline int listenLoopback(quint16 *port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), length) != 0 || ::listen(fd, 1) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        ::close(fd);
        return -1;
    }
    *port = ntohs(address.sin_port);
    return fd;
}

inline int connectLoopback(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

inline bool sendAll(int fd, const QByteArray &bytes)
{
    for (qint64 sent = 0; sent < bytes.size();) {
        const ssize_t n = ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += n;
    }
    return true;
}

// One file message: the JSON header and the data, each after its 16-bit length, framed.
inline QByteArray framedMessage(EKSDK_NAMESPACE::EkPackager &packager, const QByteArray &json, const QByteArray &data)
{
    EKSDK_NAMESPACE::EkWireWriter writer;
    writer.text16(json).text16(data);
    return packager.pack(writer.packet());
}

inline QByteArray chunkHeader(int action, qint64 packId, qint64 startPos, int size, bool last)
{
    return QStringLiteral("{\"action\":%1,\"cid\":\"anchor\",\"packid\":%2,\"startPos\":%3,\"packageSize\":%4,"
                          "\"finish\":%5}")
        .arg(action)
        .arg(packId)
        .arg(startPos)
        .arg(size)
        .arg(last ? 0 : 1)
        .toLatin1();
}

// Frames cut from what a socket delivers; each message's header parsed as JSON.
class MessageReader
{
public:
    // False at the end of the connection or on an error.
    bool fill(int fd)
    {
        const ssize_t n = ::recv(fd, m_buffer.data(), size_t(m_buffer.size()), 0);
        if (n <= 0)
            return false;
        m_packager.appendData(QByteArray::fromRawData(m_buffer.constData(), int(n)));
        return true;
    }
    // The next whole message: false when none is complete yet.
    bool next(QJsonObject *header, QByteArray *data)
    {
        while (m_packager.recvLength() > 0) {
            const QByteArray payload = m_packager.unpack();
            if (payload.isNull())
                return false;
            if (payload.isEmpty())
                continue;
            EKSDK_NAMESPACE::EkWireReader reader(payload);
            *header = QJsonDocument::fromJson(reader.text16()).object();
            *data = reader.text16();
            return true;
        }
        return false;
    }

private:
    EKSDK_NAMESPACE::EkPackager m_packager;
    QByteArray m_buffer = QByteArray(256 * 1024, Qt::Uninitialized);
};

// Hashes what it is given, in order, on a thread of its own; handed a megabyte at a time.
class BackgroundMd5
{
public:
    BackgroundMd5()
        : m_thread([this] { run(); })
    {
    }
    ~BackgroundMd5()
    {
        if (m_thread.joinable())
            hexDigest();
    }
    void add(const QByteArray &chunk)
    {
        m_gathered.append(chunk);
        m_gatheredBytes += chunk.size();
        if (m_gatheredBytes >= kHandOver)
            handOver(false);
    }
    // Waits for the thread to hash everything added.
    QString hexDigest()
    {
        handOver(true);
        m_thread.join();
        return QString::fromLatin1(m_hash.result().toHex());
    }
    double cpuMs() const { return m_cpuMs; }

private:
    static const int kHandOver = 1024 * 1024;

    void handOver(bool last)
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_queue.append(m_gathered);
            m_done = last;
        }
        m_gathered.clear();
        m_gatheredBytes = 0;
        m_wake.notify_one();
    }
    void run()
    {
        const double start = threadCpuMs();
        for (bool done = false; !done;) {
            QList<QByteArray> chunks;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_wake.wait(lock, [this] { return !m_queue.isEmpty() || m_done; });
                chunks.swap(m_queue);
                done = m_done;
            }
            for (const QByteArray &chunk : qAsConst(chunks))
                m_hash.addData(chunk);
        }
        m_cpuMs = threadCpuMs() - start;
    }

    DevMd5 m_hash;
    QList<QByteArray> m_gathered;
    qint64 m_gatheredBytes = 0;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    QList<QByteArray> m_queue;
    bool m_done = false;
    double m_cpuMs = 0;
    std::thread m_thread;
};

// Writes every arriving chunk at its position; with answers, frames one answer per chunk; with a
// hash, hands the chunks to it in order.
inline qint64 receiveChunks(int fd, int out, qint64 size, bool answer, BackgroundMd5 *hash = nullptr)
{
    MessageReader reader;
    EKSDK_NAMESPACE::EkPackager packager;
    qint64 received = 0;
    QJsonObject header;
    QByteArray data;
    while (received < size && reader.fill(fd)) {
        while (reader.next(&header, &data)) {
            const qint64 position = qint64(header.value(QStringLiteral("startPos")).toDouble());
            if (::pwrite(out, data.constData(), size_t(data.size()), position) != data.size())
                return received;
            received += data.size();
            if (answer) {
                const QByteArray text
                    = QStringLiteral("{\"action\":%1,\"cid\":\"anchor\",\"error\":0,\"startPos\":\"%2\"}")
                          .arg(kUploadData)
                          .arg(position + data.size())
                          .toLatin1();
                if (!sendAll(fd, framedMessage(packager, text, QByteArray())))
                    return received;
            }
            if (hash)
                hash->add(data);
        }
    }
    return received;
}

// Sends every chunk of the file; with answers, reads and parses them as they come, until the last.
inline bool sendChunks(int fd, int in, qint64 size, int action, bool answers)
{
    EKSDK_NAMESPACE::EkPackager packager;
    MessageReader reader;
    const qint64 chunks = (size + kChunk - 1) / kChunk;
    qint64 made = 0, answered = 0, position = 0;
    QByteArray pending;
    qint64 pendingSent = 0;
    QByteArray chunk(kChunk, Qt::Uninitialized);
    if (answers)
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    while (answers ? answered < chunks : (made < chunks || pendingSent < pending.size())) {
        if (pendingSent == pending.size() && made < chunks) {
            const int length = int(qMin<qint64>(kChunk, size - position));
            if (::pread(in, chunk.data(), size_t(length), position) != length)
                return false;
            ++made;
            pending = framedMessage(packager, chunkHeader(action, made, position, length, made == chunks),
                QByteArray::fromRawData(chunk.constData(), length));
            pendingSent = 0;
            position += length;
        }
        if (!answers) {
            if (!sendAll(fd, pending))
                return false;
            pendingSent = pending.size();
            continue;
        }
        pollfd watch { fd, short(POLLIN | (pendingSent < pending.size() ? POLLOUT : 0)), 0 };
        if (::poll(&watch, 1, 30000) <= 0)
            return false;
        if (watch.revents & POLLOUT) {
            const ssize_t n
                = ::send(fd, pending.constData() + pendingSent, size_t(pending.size() - pendingSent), MSG_NOSIGNAL);
            if (n < 0 && errno != EAGAIN)
                return false;
            pendingSent += qMax<ssize_t>(n, 0);
        }
        if (watch.revents & (POLLIN | POLLHUP | POLLERR)) {
            if (!reader.fill(fd))
                return false;
            QJsonObject header;
            QByteArray data;
            while (reader.next(&header, &data)) {
                if (header.value(QStringLiteral("error")).toInt() != 0)
                    return false;
                ++answered;
            }
        }
    }
    return true;
}

// One transfer of the file at source into target: an upload when the client sends (answers per
// chunk), a download when it receives (no answers). An upload under an MD5 name (md5Hex not empty)
// is complete only when the received bytes hash to it.
inline Figures transfer(
    const QString &source, const QString &target, qint64 size, bool upload, const QString &md5Hex = QString())
{
    Figures figures;
    quint16 port = 0;
    const int listener = listenLoopback(&port);
    const int in = ::open(QFile::encodeName(source).constData(), O_RDONLY);
    const int out = ::open(QFile::encodeName(target).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (listener < 0 || in < 0 || out < 0)
        return figures;
    bool serverDone = false;
    double clientStart = 0, clientEnd = 0, serverCpu = 0;
    QElapsedTimer clock;
    clock.start();
    std::thread server([&] {
        const int fd = ::accept(listener, nullptr, nullptr);
        const double start = threadCpuMs();
        if (upload && !md5Hex.isEmpty()) {
            BackgroundMd5 hash;
            serverDone = receiveChunks(fd, out, size, true, &hash) == size && hash.hexDigest() == md5Hex.toLower();
            serverCpu += hash.cpuMs();
        } else {
            serverDone
                = upload ? receiveChunks(fd, out, size, true) == size : sendChunks(fd, in, size, kDownloadData, false);
        }
        serverCpu += threadCpuMs() - start;
        ::close(fd);
    });
    const int fd = connectLoopback(port);
    clientStart = threadCpuMs();
    const bool clientDone
        = upload ? sendChunks(fd, in, size, kUploadData, true) : receiveChunks(fd, out, size, false) == size;
    clientEnd = threadCpuMs();
    ::close(fd);
    server.join();
    figures.megabytesPerSecond = BenchSupport::megabytesPerSecond(size, clock.nsecsElapsed());
    figures.clientCpuMs = clientEnd - clientStart;
    figures.serverCpuMs = serverCpu;
    figures.complete = clientDone && serverDone;
    ::close(listener);
    ::close(in);
    ::close(out);
    return figures;
}

} // namespace FileProtocolAnchor
