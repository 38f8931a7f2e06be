#pragma once

#include "eksdk_global.h"

class QIODevice;

EKSDK_BEGIN_NAMESPACE

// Devices that stand in for the default microphone and loudspeaker in this process: every call
// and voice clip started afterwards captures from the source and plays into the sink (16-bit
// signed little-endian mono PCM at 8000 Hz). Tests and machines without sound hardware use them;
// null restores the default device. The caller keeps ownership; a destroyed device is forgotten.
class EKSDK_PRIVATE_EXPORT CAudioDevices
{
public:
    static void setInput(QIODevice *source);
    static QIODevice *input();
    static void setOutput(QIODevice *sink);
    static QIODevice *output();
};

EKSDK_END_NAMESPACE
