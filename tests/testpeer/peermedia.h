#pragma once

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

class PeerCaptureSink;
class PeerDispatcher;
class PeerToneSource;

// Calls, voice clips and remote-desktop help in the test peer: the facades by name ("EkCall",
// "EkAudioTools", "EkVnc", "Protocol_audio"), EkCallArgs as {"contact","cmd"}, and "PeerMedia",
// which gives the session a tone for a microphone, a buffer for a loudspeaker and the settings
// of config.ini.
class PeerMedia : public QObject
{
    Q_OBJECT
public:
    explicit PeerMedia(QObject *parent = nullptr);

    static void registerWith(PeerDispatcher &dispatcher);

    // Every capture from now on hears a tone of hz for seconds (0: without end).
    Q_INVOKABLE bool injectTone(double hz, double seconds);
    // Every playback from now on goes into a buffer, emptied now; sinkReached(bytes) comes once
    // notifyBytes have been played (0: never).
    Q_INVOKABLE bool captureSink(int notifyBytes);
    // {"bytes", "rms", "dominantHz"} of what was played, without its first skipBytes.
    Q_INVOKABLE QJsonObject sinkStats(int skipBytes);
    // Writes group/key of config.ini; a JSON array is stored as a list.
    Q_INVOKABLE bool setConfig(const QString &group, const QString &key, const QVariant &value);
    // The size of a file, -1 when it does not exist.
    Q_INVOKABLE qint64 fileSize(const QString &path);

signals:
    void sourceFinished(qint64 bytes);
    void sinkReached(qint64 bytes);

private:
    QPointer<PeerToneSource> m_source;
    PeerCaptureSink *m_sink = nullptr;
};
