/*
 * Turns wake-ups into spaced calls of the tick callback: wake() clears the idle flag and posts
 * _arm() to the pacer's thread to start the one-shot timer, and tickDone() restarts it or sets the
 * flag again.
 */
#include "eksendpacer.h"

#include "ektimings.h"

EKSDK_BEGIN_NAMESPACE

EkSendPacer::EkSendPacer(std::function<void()> tick)
    : m_tick(std::move(tick))
    , m_timer(this)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &EkSendPacer::_tick);
}

void EkSendPacer::wake(bool atOnce)
{
    if (!m_idle && !atOnce)
        return;
    m_idle = false;
    QMetaObject::invokeMethod(
        this, [this, atOnce] { _arm(atOnce); }, Qt::QueuedConnection);
}

void EkSendPacer::tickDone(bool more)
{
    if (more)
        m_timer.start(EkTimings::ms(EkTimings::SendTick));
    else
        m_idle = true;
}

void EkSendPacer::retire()
{
    m_timer.stop();
    // An _arm() still queued finds no callback and leaves the timer stopped.
    m_tick = nullptr;
    deleteLater();
}

void EkSendPacer::_arm(bool atOnce)
{
    if (!m_tick)
        return;
    if (atOnce) {
        m_timer.start(0);
        return;
    }
    if (m_timer.isActive())
        return;
    const int interval = EkTimings::ms(EkTimings::SendTick);
    // No tick yet counts as a full interval passed: the delay is 0.
    const qint64 since = m_sinceTick.isValid() ? m_sinceTick.elapsed() : interval;
    m_timer.start(int(qMax<qint64>(0, interval - since)));
}

void EkSendPacer::_tick()
{
    m_sinceTick.start();
    if (m_tick)
        m_tick();
}

EKSDK_END_NAMESPACE
