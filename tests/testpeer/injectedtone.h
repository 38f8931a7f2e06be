#pragma once

#include "caudiodevices.h"
#include "peertonesource.h"

// A tone as the program's microphone while this lives (see PeerToneSource); then the microphone is
// given back, and the tone goes once what reads it has let it go.
class InjectedTone
{
public:
    InjectedTone(double hz, double seconds, QObject *owner)
        : m_tone(new PeerToneSource(hz, seconds, owner))
    {
        EKSDK_NAMESPACE::CAudioDevices::setInput(m_tone);
    }
    ~InjectedTone()
    {
        EKSDK_NAMESPACE::CAudioDevices::setInput(nullptr);
        m_tone->deleteLater();
    }
    InjectedTone(const InjectedTone &) = delete;
    InjectedTone &operator=(const InjectedTone &) = delete;

    PeerToneSource *tone() const { return m_tone; }

private:
    PeerToneSource *m_tone;
};
