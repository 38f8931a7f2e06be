#pragma once

#include <QByteArray>
#include <QIODevice>

// A loudspeaker for the test peer: keeps all it is given, across opens; tells once when a
// wanted amount has come.
class PeerCaptureSink : public QIODevice
{
    Q_OBJECT
public:
    explicit PeerCaptureSink(QObject *parent = nullptr);

    bool isSequential() const override { return true; }

    const QByteArray &captured() const { return m_captured; }
    // Forgets what came; reached() fires again when notifyBytes (0: never) have come.
    void restart(qint64 notifyBytes);

signals:
    void reached(qint64 bytes);

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override;

private:
    QByteArray m_captured;
    qint64 m_notifyBytes = 0;
};
