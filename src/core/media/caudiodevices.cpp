/*
 * Keeps one process-wide pair of device pointers, with one mutex guarding each read and write of
 * either.
 */
#include "caudiodevices.h"

#include <QIODevice>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>

EKSDK_BEGIN_NAMESPACE

namespace {
struct Injected
{
    QMutex mutex;
    QPointer<QIODevice> input;
    QPointer<QIODevice> output;
};

Injected &injected()
{
    // Built on first use, so static initialisation order does not matter; C++ guarantees a single
    // construction even with concurrent callers.
    static Injected devices;
    return devices;
}
} // namespace

void CAudioDevices::setInput(QIODevice *source)
{
    QMutexLocker locker(&injected().mutex);
    injected().input = source;
}

QIODevice *CAudioDevices::input()
{
    QMutexLocker locker(&injected().mutex);
    return injected().input.data();
}

void CAudioDevices::setOutput(QIODevice *sink)
{
    QMutexLocker locker(&injected().mutex);
    injected().output = sink;
}

QIODevice *CAudioDevices::output()
{
    QMutexLocker locker(&injected().mutex);
    return injected().output.data();
}

EKSDK_END_NAMESPACE
