/*
 * Turns calls on a public facade into commands to the voice call handler, and relays the handler's
 * signals as the facade's own. The handler is looked up whenever it is needed; without one,
 * commands such as agree do nothing and queries give a neutral value. The state kept here is the
 * contact, set by an outgoing call or an incoming invitation, to which agree, refuse and stop are
 * addressed.
 */
#include "ekcall.h"

#include "caudiomanager.h"
#include "ekcall_p.h"
#include "ekglobal.h"
#include "eklog.h"
#include "protocol_audio.h"
#include "sdkcore.h"

EKSDK_BEGIN_NAMESPACE

EkCallPrivate::EkCallPrivate(EkCall *q)
    : q(q)
{
    // The signals are connected only here, so the handler must already exist when EkCall is first
    // built for its events to be relayed.
    if (Protocol_audio *audio = handler()) {
        connect(audio, &Protocol_audio::recvAudioCmd, this, &EkCallPrivate::onRecvAudioCmd);
        connect(audio, &Protocol_audio::callResult, this, &EkCallPrivate::onCallResult);
        connect(audio, &Protocol_audio::audioError, this, &EkCallPrivate::onAudioError);
    }
}

EkCallPrivate::~EkCallPrivate()
{
    if (Protocol_audio *audio = handler())
        disconnect(audio, nullptr, this, nullptr);
}

Protocol_audio *EkCallPrivate::handler()
{
    return Core::getInstance()->protocol<Protocol_audio>(Protocol::Audio);
}

void EkCallPrivate::onRecvAudioCmd(uint iEkid, uchar iType)
{
    // Stored before the signal goes out, so a receiver can call agree() or getContact() at once
    // and reach the inviter.
    if (iType == Protocol_audio::CmdInvite)
        contact = EkContact(iEkid);
    emit q->onGetCallMessage(EkCallArgs(q, EkContact(iEkid), iType));
}

void EkCallPrivate::onCallResult(int code)
{
    emit q->callResult(code);
}

void EkCallPrivate::onAudioError(int)
{
    emit q->onError(EkCall::ErrorNoSoundDevice);
}

EkCall::EkCall()
    : d(new EkCallPrivate(this))
{
}

EkCall::~EkCall()
{
    delete d;
}

int EkCall::call(EkContact contact)
{
    if (EkGlobal::getInstance()->getLoginStatus() != 1) {
        emit onError(ErrorNotLoggedIn);
        return CallNotLoggedIn;
    }
    Protocol_audio *audio = EkCallPrivate::handler();
    if (!audio)
        return CallNotLoggedIn;
    if (audio->getAudioStatus() == Protocol_audio::StatusIdle) {
        // The contact changes only when a new call starts; an attempt at a second contact during a
        // call leaves it alone, so stop() still reaches the right peer.
        d->contact = contact;
        audio->sendPray(contact.ekid);
        return CallStarted;
    }
    if (d->contact.ekid != contact.ekid) {
        EkLog_Warning(QStringLiteral("eksdk"), QStringLiteral("call contact while another call has already exist."));
        return CallOtherContact;
    }
    // Same contact, call not idle: counted as started, nothing sent again.
    return CallStarted;
}

void EkCall::agree()
{
    if (Protocol_audio *audio = EkCallPrivate::handler())
        audio->sendAgree(d->contact.ekid);
}

void EkCall::refuse()
{
    if (Protocol_audio *audio = EkCallPrivate::handler())
        audio->sendRefuse(d->contact.ekid);
}

void EkCall::stop(bool incoming)
{
    if (Protocol_audio *audio = EkCallPrivate::handler())
        audio->sendHangup(d->contact.ekid, incoming);
}

EkContact EkCall::getContact()
{
    return d->contact;
}

int EkCall::getRoleType()
{
    Protocol_audio *audio = EkCallPrivate::handler();
    return audio ? audio->getRoleType() : Protocol_audio::RoleNone;
}

int EkCall::getAudioStatus()
{
    Protocol_audio *audio = EkCallPrivate::handler();
    return audio ? audio->getAudioStatus() : Protocol_audio::StatusIdle;
}

void EkCall::setCodecType(int codecType)
{
    if (Protocol_audio *audio = EkCallPrivate::handler())
        audio->setCodecType(codecType);
}

int EkCall::getCodecType()
{
    Protocol_audio *audio = EkCallPrivate::handler();
    return audio ? audio->getCodecType() : 0;
}

void EkCall::setMute(bool mute)
{
    if (Protocol_audio *audio = EkCallPrivate::handler())
        audio->audioManager()->setMute(mute);
}

bool EkCall::isMute()
{
    Protocol_audio *audio = EkCallPrivate::handler();
    return audio && audio->audioManager()->isMute();
}

EKSDK_END_NAMESPACE
