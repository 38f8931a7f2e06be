#pragma once

#include "eksdk_global.h"
#include "ekobject.h"
#include "eksingleton.h"

#include <QObject>
#include <QString>

EKSDK_BEGIN_NAMESPACE

class EkAudioToolsPrivate;

// Voice clips for chat messages: one recorder and one player for the whole program. A clip file
// is the header 00 00 00 01 followed by 10-byte G.729A frames, 100 per second.
class EKSDK_EXPORT EkAudioTools : public QObject, public EkObject, public EkSingleton<EkAudioTools>
{
    Q_OBJECT
    friend class EkSingleton<EkAudioTools>;

public:
    ~EkAudioTools() override;

    // 0 recording, 1 already recording (nothing changes), 2 no usable input, 3 the file cannot be
    // written.
    Q_INVOKABLE int startRecord(const QString &file);
    Q_INVOKABLE void stopRecord();
    // 0 playing, 2 the output does not start, 3 the file cannot be opened, 4 no clip header. A clip
    // of the header alone plays nothing and finishes at once.
    Q_INVOKABLE int startPlay(const QString &file);
    // sigPlayFinish follows, also when nothing plays.
    Q_INVOKABLE void stopPlay();

signals:
    void sigPlayFinish();

private:
    EkAudioTools();

    EkAudioToolsPrivate *d;
};

EKSDK_END_NAMESPACE
