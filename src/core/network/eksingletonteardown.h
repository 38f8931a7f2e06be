#pragma once

#include "eksdk_global.h"

namespace EkSingletonRegistry {
// Runs at exit before any instance of the registry (eksingleton.h) is destroyed, the newest hook
// first: for what must stop while every instance still stands, such as a thread that reads them.
EKSDK_EXPORT void beforeTeardown(void (*hook)());
} // namespace EkSingletonRegistry
