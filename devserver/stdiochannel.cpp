/*
 * Collects stdin bytes in a buffer, signals each complete line, and writes JSON answers to stdout
 * under one process-wide lock.
 */
#include "stdiochannel.h"

#include <QJsonDocument>
#include <QMutex>
#include <QMutexLocker>

#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace {
QMutex g_writeMutex;
}

StdioChannel::StdioChannel(QObject *parent)
    : QObject(parent)
    , m_notifier(STDIN_FILENO, QSocketNotifier::Read)
{
    connect(&m_notifier, &QSocketNotifier::activated, this, &StdioChannel::readAvailable);
}

void StdioChannel::writeLine(const QJsonObject &object)
{
    const QByteArray line = QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
    QMutexLocker locker(&g_writeMutex);
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
}

void StdioChannel::readAvailable()
{
    char chunk[4096];
    ssize_t count;
    do {
        count = ::read(STDIN_FILENO, chunk, sizeof chunk);
    } while (count < 0 && errno == EINTR);

    if (count > 0) {
        m_buffer.append(chunk, int(count));
        emitLines();
        return;
    }
    // At end of input the descriptor stays readable, so an enabled notifier would keep firing.
    m_notifier.setEnabled(false);
    // Completes a last line that came without a newline, so it is delivered before closed().
    if (!m_buffer.isEmpty())
        m_buffer.append('\n');
    emitLines();
    emit closed();
}

void StdioChannel::emitLines()
{
    int end;
    // Text after the last newline waits for the next read: "a\nb" emits "a" and keeps "b".
    while ((end = m_buffer.indexOf('\n')) >= 0) {
        const QByteArray line = m_buffer.left(end).trimmed();
        m_buffer.remove(0, end + 1);
        if (!line.isEmpty())
            emit lineReceived(line);
    }
}
