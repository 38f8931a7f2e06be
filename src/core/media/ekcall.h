#pragma once

#include "eksdk_global.h"
#include "ekcallargs.h"
#include "ekcontact.h"
#include "ekobject.h"
#include "eksingleton.h"

#include <QObject>

EKSDK_BEGIN_NAMESPACE

class EkCallPrivate;

// Two-party voice calls: place, answer, refuse and end them; everything that happens on the call
// arrives as a signal on the main thread.
class EKSDK_EXPORT EkCall : public QObject, public EkObject, public EkSingleton<EkCall>
{
    Q_OBJECT
    friend class EkSingleton<EkCall>;
    friend class EkCallPrivate;

public:
    // call() results.
    enum CallReturn { CallStarted = 0, CallOtherContact = 1, CallNotLoggedIn = 2 };
    // onError() codes.
    enum ErrorCode { ErrorNotLoggedIn = 1, ErrorNoSoundDevice = 2 };

    ~EkCall() override;

    // 0 invitation sent (or this contact's call already under way: nothing sent), 1 a call with
    // another contact exists, 2 not logged in (onError(1) too).
    Q_INVOKABLE int call(EkContact contact);
    Q_INVOKABLE void agree();
    Q_INVOKABLE void refuse();
    // incoming: the other side placed the call.
    Q_INVOKABLE void stop(bool incoming);
    // The contact of the current or last call.
    Q_INVOKABLE EkContact getContact();
    // 0 caller, 1 callee, 2 none.
    Q_INVOKABLE int getRoleType();
    // 0 talking, 1 idle, 2 calling, 3 ringing.
    Q_INVOKABLE int getAudioStatus();
    // CAudioManager::CodecType: 0x01000000 G.729A, 0x02000000 Speex.
    Q_INVOKABLE void setCodecType(int codecType);
    Q_INVOKABLE int getCodecType();
    // While set, the microphone is replaced by silence: the peer hears nothing.
    Q_INVOKABLE void setMute(bool mute);
    Q_INVOKABLE bool isMute();

signals:
    void onGetCallMessage(EkCallArgs arg);
    // 1 never acknowledged, 2 no answer, 3 the peer is off line, 4 the peer is busy.
    void callResult(int code);
    // 1 call() while not logged in; 2 the call goes on without sound (no usable sound device).
    void onError(int code);

private:
    EkCall();

    EkCallPrivate *d;
};

EKSDK_END_NAMESPACE
