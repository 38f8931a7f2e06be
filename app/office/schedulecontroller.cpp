/*
 * Carries schedules between the views and the SDK's EkSchedule. A list request leads to a reply, a
 * merge task on the table, a fresh read of both lists, and then the signals to the views. Edits
 * are booked in m_edits, and an answer that cannot yet be matched to its edit waits there until
 * the next list read ends, whether it succeeded or not. The lookups further down work on the lists
 * as last refreshed and do not ask the service.
 */
#include "schedulecontroller.h"

#include "cdatabase.h"
#include "datamanager.h"
#include "ekasynctaskmanager.h"
#include "ekjsonnumber.h"
#include "ekschedule.h"
#include "officedateranges.h"
#include "officedetails.h"
#include "schedulelistmodel.h"
#include "scheduletablemodel.h"
#include "workboardfeed.h"

#include <QDateTime>

using EKSDK_NAMESPACE::EkJsonNumber;

namespace {

QString key(const char *name)
{
    return QLatin1String(name);
}

// The fields of a single-schedule map. A key added here reaches getLastSchedule(),
// getOneSchedule() and getScheduleById() alike.
const QStringList kLastKeys { key("caption"), key("content"), key("createekid"), key("startdate"), key("enddate"),
    key("srclist"), key("userlist"), key("msgid"), key("editstatus"), key("important"), key("warn1"), key("warn2"),
    key("warn3") };

} // namespace

ScheduleController::ScheduleController(QObject *parent)
    : QObject(parent)
    , m_schedules(EKSDK_NAMESPACE::EkSchedule::getInstance())
    , m_scheModel(new ScheduleListModel)
    , m_finishedModel(new ScheduleListModel)
{
    using Schedules = EKSDK_NAMESPACE::EkSchedule;
    connect(m_schedules, &Schedules::recvSchedules, this, &ScheduleController::slot_onRecvSchedules);
    connect(m_schedules, &Schedules::manageResult, this, &ScheduleController::slot_onManageResult);
    m_edits.book().clearOnLinkLoss(this);
    connect(m_schedules, &Schedules::recvDetails, this, &ScheduleController::slot_onRecvDetails);
    connect(m_schedules, &Schedules::referResult, this, &ScheduleController::referResult);
}

// Both lists were created without a parent, so they are deleted here; m_schedules is a singleton
// this class does not own.
ScheduleController::~ScheduleController()
{
    delete m_scheModel;
    delete m_finishedModel;
}

// Gives null when the database has no such model or one of another type, so callers must check the
// result.
ScheduleTableModel *ScheduleController::table() const
{
    return qobject_cast<ScheduleTableModel *>(CDatabase::getInstance()->getModel(QStringLiteral("schedule")));
}

int ScheduleController::manageSchedules(QVariant variant)
{
    // The service decides who may change or delete a schedule; its answer comes as manageResult.
    const QVariantMap edit = variant.toMap();
    // Booked before it is sent, so that even an answer arriving during the call below would find
    // its request.
    const int request = m_edits.ask(edit);
    m_schedules->manageSchedules(OfficeDetails::withDayNumbers(edit));
    return request;
}

void ScheduleController::getSchedules(QString strOrgId)
{
    // Announces the read to m_edits before it is sent; listRead() closes it once the reply has
    // been handled.
    m_edits.listAsked();
    ScheduleTableModel *schedules = table();
    // The newest stored change goes along to show how far the table already reaches; without a
    // table 0.0 is sent.
    m_schedules->getSchedules(QVariantMap { { key("orgid"), strOrgId },
        { key("lastdate"), schedules ? schedules->getLastDate(strOrgId) : 0.0 } });
}

void ScheduleController::referDetails(QVariant variant)
{
    m_schedules->referDetails(variant);
}

void ScheduleController::referSchedule(QVariant variant)
{
    m_schedules->referSchedule(variant);
}

void ScheduleController::slot_onRecvSchedules(QVariant variant)
{
    const QVariantMap reply = variant.toMap();
    if (reply.value(key("result")).toInt() != 0) {
        // The answers waiting for this read are bound without it.
        for (const QVariantMap &answer : m_edits.listRead())
            emit manageResult(answer);
        return;
    }
    m_scheModel->setOrgId(reply.value(key("orgid")).toString());
    m_finishedModel->setOrgId(reply.value(key("orgid")).toString());
    ScheduleTableModel *schedules = table();
    // With no table there is nothing to merge, but the final step still runs so that waiting
    // answers are told.
    if (!schedules) {
        slot_onRecvSchedulesFinished();
        return;
    }
    // The task calls updateSchedule by name, so its name and its parameter types (int, QVariant)
    // must stay in step with this call. Q_ARG keeps only an address, so the values are placed on
    // the heap to outlive this function, which returns before the merge is done.
    EKSDK_NAMESPACE::EkAsyncTask *task = EKSDK_NAMESPACE::EkAsyncTaskManager::getInstance()->createEkAsyncTask(
        schedules, key("updateSchedule"), true, Q_ARG(int, *new int(EkJsonNumber::toInt(reply.value(key("orgid"))))),
        Q_ARG(QVariant, *new QVariant(reply.value(key("schelist")))));
    // Connected before the start, so that even a very short merge cannot finish unnoticed. The
    // slot runs in this object's thread, not in the task's.
    connect(task, &QThread::finished, this, &ScheduleController::slot_onRecvSchedulesFinished);
    m_merges.add(task);
    task->start();
}

void ScheduleController::slot_onRecvSchedulesFinished()
{
    // The order matters: the lists are read before the signal, so views find the new rows, and the
    // held answers come last, so their receivers can already look up the schedule they name.
    m_scheModel->refresh(0);
    m_finishedModel->refresh(1);
    emit refreshOwnSches();
    for (const QVariantMap &answer : m_edits.listRead())
        emit manageResult(answer);
}

void ScheduleController::slot_onManageResult(QVariant variant)
{
    QVariantMap answer = variant.toMap();
    const QString orgId = answer.value(key("orgid")).toString();
    // An answer that take() cannot bind is not passed on here; listRead() hands it out after the
    // read requested below.
    if (!m_edits.take(answer)) {
        // Whose new schedule it is shows in the list read again.
        getSchedules(orgId);
        return;
    }
    emit manageResult(answer);
    // A read follows a success, and also an answer with "unknownid", where something may have been
    // stored. A plain refusal, say result 1 without that key, changes nothing and needs none.
    if (answer.value(key("result")).toInt() == 0 || answer.contains(key("unknownid")))
        getSchedules(orgId);
}

void ScheduleController::refershModel()
{
    // The slot called next ends with listRead(), so this local refresh is announced like a read
    // from the service.
    m_edits.listAsked();
    slot_onRecvSchedulesFinished();
}

void ScheduleController::slot_onRecvDetails(QVariant variant)
{
    QVariantMap stored = variant.toMap();
    // Only the copy meant for the table gets "type"; the views receive the reply without it, and
    // without waiting for the storing.
    stored.insert(key("type"), 1);
    CSqlTableModel *workInfo = CDatabase::getInstance()->getModel(QStringLiteral("workinformation"));
    if (workInfo) {
        auto *task = new EKSDK_NAMESPACE::EkAsyncTask(
            workInfo, key("updateWorkInfo"), true, QGenericReturnArgument(), Q_ARG(QVariant, *new QVariant(stored)));
        connect(task, &QThread::finished, this, &ScheduleController::slot_onRecvDetailsFinished);
        m_merges.add(task);
        task->start();
    }
    emit recvDetails(OfficeDetails::shown(variant.toMap()));
}

void ScheduleController::slot_onRecvDetailsFinished()
{
    // Deletion is left to the event loop because the task is the sender of the signal being
    // handled. Called directly, the slot has no sender and does nothing.
    if (QThread *task = qobject_cast<QThread *>(sender()))
        task->deleteLater();
}

void ScheduleController::referAllDetails(QString date)
{
    const QDate day = OfficeDetails::day(date);
    if (!day.isValid())
        return;
    for (ScheduleListModel *model : { m_scheModel, m_finishedModel }) {
        const QList<QVariantMap> rows = OfficeDetails::rowsOnDay(model, day, ScheduleTableModel::MsgIdRole,
            key("msgid"), ScheduleTableModel::OrgIdRole, ScheduleTableModel::StartDateRole,
            ScheduleTableModel::EndDateRole);
        for (const QVariantMap &request : rows)
            referDetails(request);
    }
}

bool ScheduleController::isCreator(QVariant variant)
{
    const QVariant creator = variant.toMap().value(key("createekid"));
    // The creator may be a colleague record, as the lists deliver it, or a bare id. An empty id is
    // never a match, even if the user's own id were empty too.
    const QString ekid = creator.type() == QVariant::Map ? creator.toMap().value(key("ekid")).toString() : creator.toString();
    return !ekid.isEmpty() && ekid == DataManager::getInstance()->myselfText();
}

QVariantMap ScheduleController::getQuickRange(QString name)
{
    return OfficeDateRanges::quick(name, QDateTime::currentDateTime());
}

ScheduleListModel *ScheduleController::listOf(int current) const
{
    return current == 0 ? m_scheModel : m_finishedModel;
}

QVariantMap ScheduleController::scheduleMap(ScheduleListModel *model, int row, bool withCreateDate) const
{
    QStringList keys = kLastKeys;
    if (withCreateDate)
        keys.append(key("createdate"));
    return OfficeDetails::record(model, row, keys);
}

QVariantMap ScheduleController::getLastSchedule(int current)
{
    return scheduleMap(listOf(current), 0, false);
}

QVariantMap ScheduleController::getDaySchedules(int current, QString date)
{
    ScheduleListModel *model = listOf(current);
    const QDate day = OfficeDetails::day(date);
    QVariantList items;
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        // A schedule lasting several days is found on a day in its middle as well, not just on its
        // first.
        if (!OfficeDetails::covers(model->data(index, ScheduleTableModel::StartDateRole),
                model->data(index, ScheduleTableModel::EndDateRole), day))
            continue;
        items.append(OfficeDetails::record(model, row, { key("caption"), key("content"), key("msgid") }));
    }
    return { { key("datelist"), items }, { key("count"), items.size() } };
}

QVariantMap ScheduleController::getOneSchedule(int current, int id)
{
    ScheduleListModel *model = listOf(current);
    const int row = OfficeDetails::rowOfId(model, ScheduleTableModel::MsgIdRole, id);
    return row < 0 ? QVariantMap() : scheduleMap(model, row, true);
}

QVariantMap ScheduleController::getScheduleById(int current, int id)
{
    // The search starts at the given list and moves on: 0 tries the open list, then the finished
    // one; 1 tries the finished one alone; any other number finds nothing and gives an empty map.
    for (int list = current; list >= 0 && list <= 1; ++list) {
        ScheduleListModel *model = listOf(list);
        const int row = OfficeDetails::rowOfId(model, ScheduleTableModel::MsgIdRole, id);
        if (row >= 0)
            return scheduleMap(model, row, true);
    }
    return {};
}

WorkBoardFeed::Feature ScheduleController::boardFeature() const
{
    return { 2, QStringLiteral("msgid"), QStringLiteral("../views/images/schedulealert.png"),
        QStringLiteral("schedule"), tr("全天") };
}

QVariantList ScheduleController::getUnhandleSchedules(QString date)
{
    // Works on the open list as last refreshed, so a merge still running does not show yet.
    return WorkBoardFeed::openItems(m_scheModel, date, boardFeature());
}

QVariantList ScheduleController::getHandledSchedules(QString date)
{
    return WorkBoardFeed::handledItems(m_finishedModel, m_scheModel, date, boardFeature());
}
