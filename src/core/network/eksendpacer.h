#pragma once

#include "eksdk_global.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>

EKSDK_BEGIN_NAMESPACE

// Paces a socket's send ticks: at most one per SendTick, and none while nothing waits to be sent,
// so that an idle client does not wake. It lives on the socket's thread; the socket queues from any
// thread and wakes it under the queue's lock, and ends each tick saying whether more is waiting.
// A request the user waits for (a log-in, the directory after it) wakes it at once: it leaves with
// what is queued before it, and the ticks after it keep their pace.
class EKSDK_PRIVATE_EXPORT EkSendPacer : public QObject
{
    Q_OBJECT
public:
    explicit EkSendPacer(std::function<void()> tick);

    // Any thread, with the queue's lock held, after something was queued: an idle pacer ticks
    // again, once a tick's time has passed since the last one; atOnce, at once whatever the time
    // since the last tick, also when a tick is already timed to come.
    void wake(bool atOnce = false);
    // The socket's thread, at the end of a tick, with the queue's lock held: more is waiting (a
    // tick follows), or the pacer goes idle until the next wake().
    void tickDone(bool more);
    bool idle() const { return m_idle; }
    // A tick is timed to come.
    bool ticking() const { return m_timer.isActive(); }
    // The socket's thread, once its socket has handed it over for good: no tick runs any more
    // (the socket may be gone before the deferred deletion comes), and the pacer is freed later.
    void retire();

private:
    void _arm(bool atOnce);
    void _tick();

    std::function<void()> m_tick;
    QTimer m_timer;
    QElapsedTimer m_sinceTick;
    // Guarded by the socket's queue lock.
    bool m_idle = true;
};

EKSDK_END_NAMESPACE
