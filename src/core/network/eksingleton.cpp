#include "eksingleton.h"
#include "eksingletonteardown.h"

#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

struct Registry
{
    std::recursive_mutex mutex;
    std::unordered_map<std::string, void *> instances;
    std::vector<std::pair<void *, EkSingletonRegistry::Deleter>> creationOrder;
    std::vector<void (*)()> teardownHooks;

    ~Registry()
    {
        runTeardownHooks();
        std::lock_guard<std::recursive_mutex> lock(mutex);
        // Newest first; a destructor that asks for another singleton may append to the list.
        while (!creationOrder.empty()) {
            auto entry = creationOrder.back();
            creationOrder.pop_back();
            entry.second(entry.first);
        }
        instances.clear();
    }

    // Without the lock: a hook may wait for a thread that is just asking for an instance.
    void runTeardownHooks()
    {
        for (;;) {
            void (*hook)() = nullptr;
            {
                std::lock_guard<std::recursive_mutex> lock(mutex);
                if (teardownHooks.empty())
                    return;
                hook = teardownHooks.back();
                teardownHooks.pop_back();
            }
            hook();
        }
    }
};

Registry &registry()
{
    static Registry theRegistry;
    return theRegistry;
}

} // namespace

void *EkSingletonRegistry::instance(const char *typeKey, Factory factory, Deleter deleter)
{
    Registry &reg = registry();
    std::lock_guard<std::recursive_mutex> lock(reg.mutex);
    auto found = reg.instances.find(typeKey);
    if (found != reg.instances.end())
        return found->second;
    // Held while constructing: a constructor may ask for other singletons (same thread, recursive),
    // and a second thread asking for the same type waits for the finished object.
    void *object = factory();
    reg.instances.emplace(typeKey, object);
    reg.creationOrder.emplace_back(object, deleter);
    return object;
}

void EkSingletonRegistry::beforeTeardown(void (*hook)())
{
    Registry &reg = registry();
    std::lock_guard<std::recursive_mutex> lock(reg.mutex);
    reg.teardownHooks.push_back(hook);
}
