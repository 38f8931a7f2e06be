#include "onlinestatcontroller.h"

#include "cdatabase.h"
#include "core.h"
#include "csystemtrayicon.h"
#include "datamanager.h"
#include "ekenterprise.h"
#include "emptablemodel.h"
#include "orgarchcontroller.h"

namespace {
const int OffLine = 1;
}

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
    clearRecordIndex();
    OrgArchController::getInstance()->refreshOrgArch();
}

int OnlineStatController::getOnlineStatEkid(QString ekid)
{
    if (!ekid.isEmpty() && ekid == DataManager::getInstance()->myselfText())
        return 0;
    return m_onlineStats.value(ekid, OffLine);
}

void OnlineStatController::setOnlineStatEkid(QString ekid, int state)
{
    if (ekid == DataManager::getInstance()->myselfText() || !m_onlineStats.contains(ekid))
        return;
    m_onlineStats.insert(ekid, state);
}

void OnlineStatController::getUserStatus(QVariant list)
{
    EKSDK_NAMESPACE::EkEnterprise::getInstance()->getUserStatus(list);
}

void OnlineStatController::recordIndex(QString deptno, QModelIndex index)
{
    m_deptIndexes.insert(deptno, QPersistentModelIndex(index));
}

QModelIndex OnlineStatController::getIndexOfDept(QString deptno)
{
    return m_deptIndexes.value(deptno);
}

void OnlineStatController::clearRecordIndex()
{
    m_deptIndexes.clear();
}

void OnlineStatController::clearOneRecordIndex(QString deptno)
{
    m_deptIndexes.remove(deptno);
}

int OnlineStatController::getCurOnlineCount(QString deptno)
{
    auto *employees = qobject_cast<EmpTableModel *>(CDatabase::getInstance()->getModel(QStringLiteral("emp")));
    if (!employees)
        return -1;
    int online = 0;
    const QVariantList stored = employees->getEmp(DataManager::getInstance()->orgId().toInt(), deptno);
    for (const QVariant &employee : stored) {
        if (getOnlineStatEkid(employee.toMap().value(QStringLiteral("ekid")).toString()) == 0)
            ++online;
    }
    return online;
}
