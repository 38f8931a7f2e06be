#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QTimer>

// A microphone for the test peer: a sine tone with speech-like loudness changes, produced in real
// time (20 ms pieces) while the device is open, for a given length or without end; announces the end of a finite tone.
class PeerToneSource : public QIODevice
{
    Q_OBJECT
public:
    // seconds 0: without end.
    PeerToneSource(double hz, double seconds, QObject *parent = nullptr);

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return m_pending.size() + QIODevice::bytesAvailable(); }
    bool open(OpenMode mode) override;
    void close() override;

    qint64 produced() const { return m_produced; }

signals:
    // The whole finite tone has been produced and read.
    void finished(qint64 bytes);

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    void produce();

    double m_hz;
    qint64 m_total; // bytes; 0 without end
    qint64 m_produced = 0;
    QByteArray m_pending;
    QTimer m_clock;
};
