/*
 * Keeps watch on the session by sending heartbeats from a timer and counting those without a
 * reply. Each timeout takes one of three paths: counting down to a re-login, waiting for or
 * sending the next heartbeat, or reporting the loss. m_reconnecting picks the first path and is
 * cleared in parse alone, by a reply that arrives while the log-in state is 1.
 */
#include "protocol_heart.h"

#include "ekglobal.h"
#include "ektimings.h"
#include "ekwirewriter.h"
#include "eklog.h"
#include "sdkcore.h"
#include "sdkdatamanager.h"

#include <QTimer>

EKSDK_BEGIN_NAMESPACE

Protocol_heart::Protocol_heart(QObject *parent)
    : QObject(parent)
    , m_timer(new QTimer)
{
    connect(m_timer, &QTimer::timeout, this, &Protocol_heart::slot_onTimeout);
}

Protocol_heart::~Protocol_heart()
{
    // The timer was created without a parent, so it has to be deleted here.
    m_timer->stop();
    delete m_timer;
}

QByteArray Protocol_heart::heartRequest()
{
    DataManager *data = DataManager::getInstance();
    bool isNumber = false;
    // Text that does not convert, such as "12a" or an empty one, is sent as 0.
    const uint orgId = data->orgIdText.get().toUInt(&isNumber, 10);
    return EkWireWriter(QStringLiteral("Protocol_heart"), QStringLiteral("sendHeart"))
        .u8(Heart)
        .u32(data->user.get().getEkid())
        .u32(isNumber ? orgId : 0)
        .text8(data->createUuid().toLatin1())
        .packet();
}

void Protocol_heart::sendHeart()
{
    const QByteArray packet = heartRequest();
    Core *core = Core::getInstance();
    core->sendUdp(packet);
    core->sendTcp(packet);
}

void Protocol_heart::startHeart()
{
    sendHeart();
    m_ticks = 0;
    m_timer->start(EkTimings::ms(EkTimings::HeartbeatTick));
}

void Protocol_heart::stopHeart()
{
    m_timer->stop();
    m_ticks = 0;
}

void Protocol_heart::setReloginFlag(ReloginFlag flag)
{
    m_reloginFlag = flag;
}

Protocol_heart::ReloginFlag Protocol_heart::getReloginFlag() const
{
    return ReloginFlag(m_reloginFlag.load());
}

int Protocol_heart::getReloginStatus(int &countdown) const
{
    countdown = m_countdown;
    return m_reconnecting;
}

int Protocol_heart::getUnanswered() const
{
    return m_unanswered;
}

bool Protocol_heart::isActive() const
{
    return m_timer->isActive();
}

void Protocol_heart::slot_onTimeout()
{
    const int oldTicks = m_ticks++;
    if (m_reconnecting == 1) {
        const int countdown = --m_countdown;
        EkLog_Debug(QStringLiteral("eksdk"), QStringLiteral("重连倒计时: %1").arg(countdown));
        if (countdown <= 0)
            reInitLogin();
        // The tick count wraps in this mode too, so it is below the period when normal heartbeats
        // resume.
        if (m_ticks >= EkTimings::HeartbeatPeriodTicks)
            m_ticks = 0;
        return;
    }
    if (m_unanswered < EkTimings::HeartbeatMisses) {
        // With a period of 7 and 3 misses, counting from zero, ticks 7, 14 and 21 send a heartbeat
        // and tick 22 reports the loss if no reply came.
        if (oldTicks < EkTimings::HeartbeatPeriodTicks - 1)
            return;
        sendHeart();
        ++m_unanswered;
        m_ticks = 0;
        return;
    }
    _onLost();
}

void Protocol_heart::_onLost()
{
    EkLog_Warning(QStringLiteral("eksdk"),
        QStringLiteral("%1 heartbeats unanswered: the session is lost%2")
            .arg(EkTimings::HeartbeatMisses)
            .arg(m_reloginFlag == ReloginOn ? QStringLiteral(", logging in again") : QString()));
    // Emitted before the flag is tested below, so a directly connected slot can still turn
    // re-login off for this loss.
    emit heartTimeout();
    if (m_reloginFlag == ReloginOn) {
        m_reconnecting = 1;
        DataManager::getInstance()->loginState = 0;
        m_countdown = EkTimings::ReloginCountdownTicks;
    } else {
        m_timer->stop();
        m_ticks = 0;
    }
}

void Protocol_heart::reInitLogin()
{
    EkLog_Warning(QStringLiteral("eksdk"), QStringLiteral("re-login after a lost session"));
    m_countdown = EkTimings::ReloginCountdownTicks;
    Core::getInstance()->recreateSocket(-1);
    DataManager::getInstance()->clearSubServer();
    EkGlobal::getInstance()->reLogin_online();
}

void Protocol_heart::reconnectNow()
{
    if (m_reloginFlag != ReloginOn)
        return;
    // The clock is not started here; if it is stopped, no further attempt follows this one.
    m_reconnecting = 1;
    m_unanswered = 0;
    DataManager::getInstance()->loginState = 0;
    reInitLogin();
}

bool Protocol_heart::parse(QByteArray packet)
{
    if (!Protocol::parse(packet))
        return false;
    m_unanswered = 0;
    // A loss sets the state to 0, so a late reply clears the count but does not end re-login mode
    // until the state is 1 again.
    if (DataManager::getInstance()->loginState == 1) {
        m_reconnecting = 0;
        m_countdown = -1;
    }
    return true;
}

EKSDK_END_NAMESPACE
