#pragma once

#include "eksdk_global.h"
#include "ekcontact.h"

#include <QObject>

EKSDK_BEGIN_NAMESPACE

class EkCall;
class Protocol_audio;

// The private half of EkCall: the contact of the current or last call and the relay of the call
// handler's signals.
class EkCallPrivate : public QObject
{
    Q_OBJECT
public:
    explicit EkCallPrivate(EkCall *q);
    ~EkCallPrivate() override;

    static Protocol_audio *handler();

    EkContact contact;

public slots:
    void onRecvAudioCmd(uint iEkid, uchar iType);
    void onCallResult(int code);
    void onAudioError(int state);

private:
    EkCall *q;
};

EKSDK_END_NAMESPACE
