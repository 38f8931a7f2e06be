#pragma once

#include <QAudio>
#include <QObject>

class QAudioOutput;
class QFile;

// A tone file beside the program (ring.wav, call.wav), played from its first byte as raw 8000 Hz
// mono signed 8-bit samples, again and again up to a number of plays. Without a sound device, or
// without the file, it stays silent and everything else goes on.
class TonePlayer : public QObject
{
    Q_OBJECT

public:
    explicit TonePlayer(const QString &fileName, QObject *parent = nullptr);
    ~TonePlayer() override;

    // Starts the tone for that many plays unless it plays already.
    void start(int plays);
    // Stops the output and releases the file.
    void stop();
    bool isPlaying() const;
    int playsLeft() const { return m_playsLeft; }
    QString filePath() const;

private slots:
    void slot_onAudioStateChanged(QAudio::State state);

private:
    QString m_fileName;
    QAudioOutput *m_output = nullptr;
    QFile *m_file = nullptr;
    int m_playsLeft = 0;
};
