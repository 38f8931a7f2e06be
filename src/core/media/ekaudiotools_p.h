#pragma once

#include "eksdk_global.h"

#include <QObject>

EKSDK_BEGIN_NAMESPACE

class AudioInputProcess;
class AudioOutputProcess;
class EkAudioTools;

// The private half of EkAudioTools: the recorder and the player.
class EkAudioToolsPrivate : public QObject
{
    Q_OBJECT
public:
    explicit EkAudioToolsPrivate(EkAudioTools *q);

    AudioInputProcess *recorder;
    AudioOutputProcess *player;

signals:
    void sigPlayFinish();

private:
    EkAudioTools *q;
};

EKSDK_END_NAMESPACE
