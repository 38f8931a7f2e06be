#include "onlinestatcontroller.h"

#include "core.h"
#include "csystemtrayicon.h"

OnlineStatController::OnlineStatController(QObject *parent)
    : QObject(parent)
{
}

OnlineStatController::~OnlineStatController() = default;

int OnlineStatController::getOnlineStat()
{
    return m_onlineStat;
}

void OnlineStatController::setonlineStat(int stat)
{
    m_onlineStat = stat;
    emit onlinestatchange(stat);
    setSystemTrayIcon();
}

void OnlineStatController::setSystemTrayIcon()
{
    if (CSystemTrayIcon *tray = Core::getInstance()->getSystemTrayIcon())
        tray->showPresenceIcon();
}

int OnlineStatController::getShieldUser()
{
    return m_shieldUser;
}

void OnlineStatController::setShieldUser(int shield)
{
    m_shieldUser = shield;
}
