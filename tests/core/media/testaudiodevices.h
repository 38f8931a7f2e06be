#pragma once

#include <QByteArray>
#include <QIODevice>

// A microphone stand-in: bytes fed in become readable at once and are announced by readyRead.
class ChunkSource : public QIODevice
{
    Q_OBJECT
public:
    explicit ChunkSource(QObject *parent = nullptr)
        : QIODevice(parent)
    {
    }

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return m_data.size() + QIODevice::bytesAvailable(); }

    // Feeds the bytes in pieces of at most chunk bytes, one readyRead each.
    void feed(const QByteArray &bytes, int chunk = 1 << 20)
    {
        for (int offset = 0; offset < bytes.size(); offset += chunk) {
            m_data.append(bytes.mid(offset, chunk));
            emit readyRead();
        }
    }

    int opened = 0;

    bool open(OpenMode mode) override
    {
        ++opened;
        return QIODevice::open(mode);
    }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 count = qMin<qint64>(maxSize, m_data.size());
        std::copy(m_data.constData(), m_data.constData() + count, data);
        m_data.remove(0, int(count));
        return count;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_data;
};

// A loudspeaker stand-in: keeps everything written to it, across opens.
class CaptureSink : public QIODevice
{
    Q_OBJECT
public:
    explicit CaptureSink(QObject *parent = nullptr)
        : QIODevice(parent)
    {
    }

    bool isSequential() const override { return true; }

    QByteArray captured;
    int writes = 0;
    // Takes at most this much per write, as a full device does (0: everything).
    int maxWrite = 0;

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override
    {
        const qint64 taken = maxWrite > 0 ? qMin<qint64>(size, maxWrite) : size;
        captured.append(data, int(taken));
        ++writes;
        return taken;
    }
};
