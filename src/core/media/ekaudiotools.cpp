/*
 * Forwards voice-clip recording and playback to one recorder and one player, both created by the
 * private object. Results come straight back as return codes, while the end of playback travels in
 * two hops, from player to private object to facade, so users connect only to EkAudioTools.
 */
#include "ekaudiotools.h"

#include "audioinputprocess.h"
#include "audiooutputprocess.h"
#include "ekaudiotools_p.h"

EKSDK_BEGIN_NAMESPACE

EkAudioToolsPrivate::EkAudioToolsPrivate(EkAudioTools *q)
    : recorder(new AudioInputProcess(this))
    , player(new AudioOutputProcess(this))
    , q(q)
{
    connect(player, &AudioOutputProcess::sigPlayFinish, this, &EkAudioToolsPrivate::sigPlayFinish);
}

EkAudioTools::EkAudioTools()
    : d(new EkAudioToolsPrivate(this))
{
    connect(d, &EkAudioToolsPrivate::sigPlayFinish, this, &EkAudioTools::sigPlayFinish);
}

EkAudioTools::~EkAudioTools()
{
    delete d;
}

int EkAudioTools::startRecord(const QString &file)
{
    return d->recorder->startRecord(file);
}

void EkAudioTools::stopRecord()
{
    d->recorder->stopRecord();
}

int EkAudioTools::startPlay(const QString &file)
{
    return d->player->startPlay(file);
}

void EkAudioTools::stopPlay()
{
    d->player->stopPlay();
}

EKSDK_END_NAMESPACE
