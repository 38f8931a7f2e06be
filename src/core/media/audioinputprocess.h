#pragma once

#include "cg729encoder.h"
#include "eksdk_global.h"

#include <QAudioFormat>
#include <QByteArray>
#include <QObject>
#include <QPointer>

class QAudioInput;
class QFile;
class QIODevice;

EKSDK_BEGIN_NAMESPACE

// Records a voice clip from the microphone (or the stand-in source of CAudioDevices) straight
// into a clip file: the header, then one G.729A frame per 80 captured samples, silence included.
class EKSDK_PRIVATE_EXPORT AudioInputProcess : public QObject
{
    Q_OBJECT
public:
    enum RecordResult { RecordStarted = 0, RecordBusy = 1, RecordNoInput = 2, RecordFileFailed = 3 };

    explicit AudioInputProcess(QObject *parent = nullptr);
    ~AudioInputProcess() override;

    int startRecord(const QString &file);
    // Codes what the input still holds, then closes the clip.
    void stopRecord();
    bool isRecording() const { return m_recording; }

private slots:
    void _onReadyRead();

private:
    bool _initInput();
    bool _startInput();
    void _cleanUp();
    qint64 _bytesReady() const;

    QAudioFormat m_format;
    QAudioInput *m_input = nullptr;
    QPointer<QIODevice> m_device;
    QFile *m_file = nullptr;
    bool m_recording = false;
    bool m_openedSource = false;
    // Captured bytes short of a whole frame, carried into the next read.
    QByteArray m_pending;
    // Voice activity detection off: every 10 ms yields a frame.
    CG729Encoder m_encoder{0};
};

EKSDK_END_NAMESPACE
