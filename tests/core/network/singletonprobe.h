#pragma once

#include "eksingleton.h"

#include <atomic>

// Singletons known to two binaries: the test program and the side library, both built with
// hidden symbols, each with its own copy of the template code.
class SingletonProbe : public EkSingleton<SingletonProbe>
{
public:
    static std::atomic<int> &constructions()
    {
        static std::atomic<int> count{0};
        return count;
    }
    SingletonProbe() { ++constructions(); }
    int value = 0;
};

class SingletonProbeCreatedBySide : public EkSingleton<SingletonProbeCreatedBySide>
{
};

extern "C" {
Q_DECL_EXPORT void *sideProbeInstance();
Q_DECL_EXPORT void *sideProbeCreatedBySideInstance();
Q_DECL_EXPORT void *sideDataManagerInstance();
}
