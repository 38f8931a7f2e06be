/*
 * Collects all written bytes in one buffer and signals once when it reaches the size asked for.
 */
#include "peercapturesink.h"

PeerCaptureSink::PeerCaptureSink(QObject *parent)
    : QIODevice(parent)
{
}

void PeerCaptureSink::restart(qint64 notifyBytes)
{
    m_captured.clear();
    m_notifyBytes = notifyBytes;
}

qint64 PeerCaptureSink::writeData(const char *data, qint64 size)
{
    m_captured.append(data, int(size));
    if (m_notifyBytes > 0 && m_captured.size() >= m_notifyBytes) {
        // Cleared before the signal, so that a slot calling restart() keeps its new amount.
        m_notifyBytes = 0;
        emit reached(m_captured.size());
    }
    return size;
}
