/*
 * Returns this library's singleton addresses as untyped pointers, so another binary can compare
 * them.
 */
#include "sdkdatamanager.h"
#include "singletonprobe.h"

void *sideProbeInstance()
{
    return SingletonProbe::getInstance();
}

void *sideProbeCreatedBySideInstance()
{
    return SingletonProbeCreatedBySide::getInstance();
}

void *sideDataManagerInstance()
{
    return EKSDK_NAMESPACE::DataManager::getInstance();
}
