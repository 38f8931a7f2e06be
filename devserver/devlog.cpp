/*
 * Sends each log line to the sink if one is set, else to the thread's held bytes while a batch is
 * open, else straight to stderr. One mutex guards the sink and stderr; batch depth and held bytes
 * are per thread.
 */
#include "devlog.h"

#include <QMutex>
#include <QMutexLocker>

#include <cstdio>

namespace {
QMutex g_mutex;
DevLog::Sink g_sink;
thread_local int t_batchDepth = 0;
thread_local QByteArray t_held;

void writeToStderr(const QByteArray &bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}
} // namespace

void DevLog::write(const QString &line)
{
    QMutexLocker locker(&g_mutex);
    if (g_sink) {
        // Runs with the non-recursive mutex held, so a sink must not log or call setSink itself.
        g_sink(line);
        return;
    }
    if (t_batchDepth > 0) {
        t_held += line.toUtf8() + '\n';
        return;
    }
    writeToStderr(line.toUtf8() + '\n');
}

DevLog::Batch::Batch()
{
    ++t_batchDepth;
}

DevLog::Batch::~Batch()
{
    if (--t_batchDepth > 0 || t_held.isEmpty())
        return;
    QMutexLocker locker(&g_mutex);
    writeToStderr(t_held);
    t_held.clear();
}

void DevLog::setSink(Sink sink)
{
    QMutexLocker locker(&g_mutex);
    g_sink = std::move(sink);
}

QString DevLog::packet(const QString &verb, const QString &origin, const QByteArray &payload)
{
    const int command = payload.isEmpty() ? -1 : quint8(payload.at(0));
    return QStringLiteral("%1 %2 cmd=%3 len=%4").arg(verb, origin).arg(command).arg(payload.size());
}
