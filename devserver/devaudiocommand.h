#pragma once

#include "devcommand.h"

#include <QSet>
#include <QtGlobal>

// Command 5, voice-call signalling and audio over UDP: passed on to the receiver's UDP endpoints
// with the sender set to the account that sent the datagram, never the one the packet names.
class DevAudioCommand : public DevCommand
{
public:
    quint8 command() const override;
    void handle(const DevRequest &request) override;

private:
    // (sender, receiver, audio type) already logged: audio is logged once per codec and direction.
    QSet<QString> m_audioSeen;
};
