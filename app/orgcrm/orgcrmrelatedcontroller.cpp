/*
 * Ties the service's answers to their slots, finds the register's tables for the rest of the
 * class, and supplies what the other methods build on: merges on task threads whose end comes back
 * to the GUI thread, the re-upload timer, and selects bound to the signed-in account. Whether the
 * loop may run is kept in m_upLoadOn, apart from the timer: openUpLoadTimer() permits it,
 * wakeUpLoad() starts the timer only while permitted, and a pass that finds nothing waiting stops
 * the timer but leaves the permission.
 */
#include "orgcrmrelatedcontroller.h"

#include "cdatabase.h"
#include "datamanager.h"
#include "ekasynctask.h"
#include "ekasynctaskmanager.h"
#include "ekenterprise.h"
#include "ektimings.h"
#include "orgcrmlabeltablemodel.h"
#include "orgcrmlabelusertablemodel.h"
#include "orgcrmmsgenclosuretablemodel.h"
#include "orgcrmmsgrecordtablemodel.h"
#include "orgcrmmsgreviewtablemodel.h"
#include "orgcrmmsgwarntablemodel.h"
#include "orgcrmshareusertablemodel.h"
#include "orgcrmusertablemodel.h"
#include "sqlconnections.h"

#include <QTimer>
#include <QUuid>

namespace {

const QString LogModule = QStringLiteral("OrgCrmRelatedController");

// The register's table of that name, as its model class.
template<typename Model>
Model *registerTable(const char *name)
{
    // qobject_cast gives null for a null model and for a model of another class, so callers must
    // test the result before use.
    return qobject_cast<Model *>(CDatabase::getInstance()->getModel(QString::fromLatin1(name)));
}

} // namespace

OrgCrmRelatedController::OrgCrmRelatedController(QObject *parent)
    : QObject(parent)
    , m_pEnterprise(EKSDK_NAMESPACE::EkEnterprise::getInstance())
    , m_pUpLoadTimer(new QTimer(this))
{
    using Enterprise = EKSDK_NAMESPACE::EkEnterprise;
    connect(m_pEnterprise, &Enterprise::recvOrgCrmUserResult, this, &OrgCrmRelatedController::slot_onRecvOrgCrmUserResult);
    connect(m_pEnterprise, &Enterprise::recvOrgCrmUserInfo, this, &OrgCrmRelatedController::slot_onRecvOrgCrmUserInfo);
    connect(m_pEnterprise, &Enterprise::recvOrgShareCrmUserResult, this,
        &OrgCrmRelatedController::slot_onRecvOrgShareCrmUserResult);
    connect(m_pEnterprise, &Enterprise::recvOrgShareCrmUserInfo, this,
        &OrgCrmRelatedController::slot_onRecvOrgShareCrmUserInfo);
    connect(m_pEnterprise, &Enterprise::recvOrgCrmLabelResult, this, &OrgCrmRelatedController::slot_onRecvOrgCrmLabelResult);
    connect(m_pEnterprise, &Enterprise::recvOrgCrmLabelInfo, this, &OrgCrmRelatedController::slot_onRecvOrgCrmLabelInfo);
    connect(m_pEnterprise, &Enterprise::recvOrgCrmUserLabelResult, this,
        &OrgCrmRelatedController::slot_onRecvOrgCrmUserLabelResult);
    connect(m_pEnterprise, &Enterprise::recvOrgCrmUserLabelInfo, this,
        &OrgCrmRelatedController::slot_onRecvOrgCrmUserLabelInfo);
    connect(m_pEnterprise, &Enterprise::recvOrgCrmSearchUserInfo, this,
        &OrgCrmRelatedController::slot_onRecvOrgCrmSearchUserInfo);
    connect(m_pEnterprise, &Enterprise::recvPushSystemNotifications, this,
        &OrgCrmRelatedController::slot_onRecvCustomerNotices);
    m_pUpLoadTimer->setInterval(EKSDK_NAMESPACE::EkTimings::ms(UpLoadIntervalMs));
    connect(m_pUpLoadTimer, &QTimer::timeout, this, &OrgCrmRelatedController::slot_onTimeout);
    connectVisitRecords();
}

OrgCrmRelatedController::~OrgCrmRelatedController()
{
    if (m_pUpLoadTimer) {
        m_pUpLoadTimer->stop();
        delete m_pUpLoadTimer;
        m_pUpLoadTimer = nullptr;
    }
}

OrgCrmUserTableModel *OrgCrmRelatedController::customerTable()
{
    return registerTable<OrgCrmUserTableModel>("orgcrmuser");
}

OrgCrmLabelTableModel *OrgCrmRelatedController::labelTable()
{
    return registerTable<OrgCrmLabelTableModel>("orgcrmlabel");
}

OrgCrmLabelUserTableModel *OrgCrmRelatedController::customerLabelTable()
{
    return registerTable<OrgCrmLabelUserTableModel>("orgcrmlabeluser");
}

OrgCrmShareUserTableModel *OrgCrmRelatedController::shareTable()
{
    return registerTable<OrgCrmShareUserTableModel>("orgcrmshareuser");
}

OrgCrmMsgRecordTableModel *OrgCrmRelatedController::visitTable()
{
    return registerTable<OrgCrmMsgRecordTableModel>("orgcrmmsg");
}

OrgCrmMsgWarnTableModel *OrgCrmRelatedController::reminderTable()
{
    return registerTable<OrgCrmMsgWarnTableModel>("orgcrmmsgwarn");
}

OrgCrmMsgReViewTableModel *OrgCrmRelatedController::commentTable()
{
    return registerTable<OrgCrmMsgReViewTableModel>("orgcrmmsgreview");
}

OrgCrmMsgEnClosureTableModel *OrgCrmRelatedController::attachmentTable()
{
    return registerTable<OrgCrmMsgEnClosureTableModel>("orgcrmmsgenclosure");
}

// Does not add the task to m_asyncTaskList; a caller that wants it counted must append the
// returned pointer, unless it is null. On the GUI thread there is time for that after the return:
// finished() comes from the task's thread and is queued until control is back in the event loop.
EKSDK_NAMESPACE::EkAsyncTask *OrgCrmRelatedController::startMerge(
    QObject *target, const char *method, const QVariant &value, void (OrgCrmRelatedController::*done)())
{
    // Without a target done runs at once, inside this call, so callers must have their state ready
    // before they call.
    if (!target) {
        (this->*done)();
        return nullptr;
    }
    EKSDK_NAMESPACE::EkAsyncTask *task = EKSDK_NAMESPACE::EkAsyncTaskManager::getInstance()->createEkAsyncTask(
        target, QLatin1String(method), true, Q_ARG(QVariant, *new QVariant(value)));
    // The task manager deletes the task as its finished() arrives: the task leaves the list here.
    connect(task, &QThread::finished, this, [this, task, done] {
        // Only the pointer value is compared. The removal comes before done, so that done and
        // announceVisitMerge() no longer find this merge in the list.
        m_asyncTaskList.removeOne(task);
        (this->*done)();
        // Fetched records merged before this merge ended are announced now.
        announceVisitMerge();
    });
    // Started after the connect, or a short merge could finish before anything listens.
    task->start();
    return task;
}

QString OrgCrmRelatedController::createNewPickId()
{
    return DataManager::getInstance()->createNewMsgId().toString().toUpper();
}

void OrgCrmRelatedController::openUpLoadTimer()
{
    // Set first, as wakeUpLoad() does nothing while it is false. The timer starts even when
    // nothing waits; the first pass finds that out and stops it.
    m_upLoadOn = true;
    wakeUpLoad();
}

void OrgCrmRelatedController::stopUpLoadTimer()
{
    // Cleared so that a change stored after this does not start the timer again through
    // wakeUpLoad().
    m_upLoadOn = false;
    if (m_pUpLoadTimer && m_pUpLoadTimer->isActive())
        m_pUpLoadTimer->stop();
}

void OrgCrmRelatedController::wakeUpLoad()
{
    // A running timer is left alone, since QTimer::start() would begin its interval anew: with
    // 6000 ms and a change every 5000 ms, no pass would run while the changes kept coming.
    if (m_upLoadOn && m_pUpLoadTimer && !m_pUpLoadTimer->isActive())
        m_pUpLoadTimer->start();
}

bool OrgCrmRelatedController::isUpLoadTimerActive() const
{
    return m_pUpLoadTimer && m_pUpLoadTimer->isActive();
}

void OrgCrmRelatedController::slot_onTimeout()
{
    // Nothing waits: no pass until a change is stored.
    if (uploadOrgCrmDataFromLocal() == 0)
        m_pUpLoadTimer->stop();
}

QSqlQuery OrgCrmRelatedController::select(const QString &sql, const QVariantList &values)
{
    DataManager *data = DataManager::getInstance();
    CDatabase *database = CDatabase::getInstance();
    QSqlQuery query(SqlConnections::forThread(database->openedFile()));
    // The statement's placeholders must follow this order: account, organisation, then the
    // caller's values, so a statement with one value of its own has three. A caller that only
    // loops on next() sees a failed statement as an empty result.
    SqlConnections::exec(
        query, sql, QVariantList { data->myselfText(), data->orgId() } + values, database->openedFile(), LogModule);
    return query;
}
