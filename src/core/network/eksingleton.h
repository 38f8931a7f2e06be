#pragma once

#include "eksdk_global.h"

#include <atomic>
#include <typeinfo>

namespace EkSingletonRegistry {
using Factory = void *(*)();
using Deleter = void (*)(void *);

// The one instance per process of the type named typeKey, created with factory on first use and
// destroyed with deleter at exit. Lives out of line in eksdk so that the library, the program and
// any other binary of the process share one instance even with hidden symbols.
EKSDK_EXPORT void *instance(const char *typeKey, Factory factory, Deleter deleter);
} // namespace EkSingletonRegistry

template <typename T>
class EkSingleton
{
public:
    static T *getInstance()
    {
        static std::atomic<T *> cached{nullptr};
        T *object = cached.load(std::memory_order_acquire);
        if (!object) {
            object = static_cast<T *>(EkSingletonRegistry::instance(typeid(T).name(), &create, &destroy));
            cached.store(object, std::memory_order_release);
        }
        return object;
    }

    virtual ~EkSingleton() = default;

private:
    static void *create() { return new T; }
    static void destroy(void *object) { delete static_cast<T *>(object); }
};
