/*
 * Connects the plan service, the plan table and three list models for the views. Requests go out
 * through m_plans; a list reply is merged into the table by an asynchronous task, and the lists
 * are refreshed when that ends. Edits are booked in m_edits, which counts the reads of the
 * account's own plans, so each reply to such a read, good or bad, has to end in one listRead().
 * The remaining methods answer the views from rows already in the list models.
 */
#include "plancontroller.h"

#include "cdatabase.h"
#include "datamanager.h"
#include "ekasynctaskmanager.h"
#include "ekjsonnumber.h"
#include "ekprojectplan.h"
#include "officedateranges.h"
#include "officedetails.h"
#include "officerecorddecoder.h"
#include "planlistmodel.h"
#include "plantablemodel.h"
#include "workboardfeed.h"

#include <QDateTime>

using EKSDK_NAMESPACE::EkJsonNumber;

namespace {

QString key(const char *name)
{
    return QLatin1String(name);
}

// These must equal role names of the list model, since OfficeDetails::record() finds each role by
// its name.
const QStringList kLastKeys { key("caption"), key("content"), key("createekid"), key("startdate"), key("enddate"),
    key("srclist"), key("userlist"), key("referlist"), key("planid"), key("plantype"), key("editstatus") };

} // namespace

PlanController::PlanController(QObject *parent)
    : QObject(parent)
    , m_plans(EKSDK_NAMESPACE::EkProjectPlan::getInstance())
    , m_planModel(new PlanListModel)
    , m_finishedModel(new PlanListModel)
    , m_otherModel(new PlanListModel)
{
    using Plans = EKSDK_NAMESPACE::EkProjectPlan;
    connect(m_plans, &Plans::recvPlans, this, &PlanController::slot_onRecvPlans);
    connect(m_plans, &Plans::recvOtherPlans, this, &PlanController::slot_onRecvOtherPlans);
    connect(m_plans, &Plans::manageResult, this, &PlanController::slot_onManageResult);
    m_edits.book().clearOnLinkLoss(this);
    connect(m_plans, &Plans::recvDetails, this, &PlanController::slot_onRecvDetails);
    connect(m_plans, &Plans::referResult, this, &PlanController::referResult);
}

PlanController::~PlanController()
{
    // The models were created without a parent, so Qt's parent ownership does not delete them.
    delete m_planModel;
    delete m_finishedModel;
    delete m_otherModel;
}

PlanTableModel *PlanController::table() const
{
    return qobject_cast<PlanTableModel *>(CDatabase::getInstance()->getModel(QStringLiteral("plan")));
}

int PlanController::managePlans(QVariant variant)
{
    // The service decides who may change or delete a plan; its answer comes as manageResult.
    const QVariantMap edit = variant.toMap();
    // Booked before it is sent, so its answer cannot arrive unbooked, and with the dates still as
    // texts: only the copy sent gets day numbers.
    const int request = m_edits.ask(edit);
    m_plans->managePlans(OfficeDetails::withDayNumbers(edit));
    return request;
}

void PlanController::getPlans(QString strOrgId)
{
    // Counted because the reply ends in listRead(). getOtherPlans() does not count, as its reply
    // never gets there; counting it would leave m_edits waiting for a read that does not come.
    m_edits.listAsked();
    PlanTableModel *plans = table();
    m_plans->getPlans(QVariantMap { { key("orgid"), strOrgId },
        { key("lastdate"), plans ? plans->getLastDate(strOrgId, PlanTableModel::OwnPlans) : 0.0 } });
}

void PlanController::getOtherPlans(QString strOrgId)
{
    PlanTableModel *plans = table();
    m_plans->getOtherPlans(QVariantMap { { key("orgid"), strOrgId },
        { key("lastdate"), plans ? plans->getLastDate(strOrgId, PlanTableModel::OtherPlans) : 0.0 } });
}

void PlanController::referDetails(QVariant variant)
{
    m_plans->referDetails(variant);
}

void PlanController::referPlan(QVariant variant)
{
    m_plans->referPlan(variant);
}

void PlanController::readPlan(QVariant variant)
{
    m_plans->readPlan(variant);
}

void PlanController::merge(const QVariantMap &reply, int datasrc, void (PlanController::*finished)())
{
    PlanTableModel *plans = table();
    // Nothing can be stored without a table, but the finishing slot still runs, since for own
    // plans it also releases the answers waiting for this read.
    if (!plans) {
        (this->*finished)();
        return;
    }
    EKSDK_NAMESPACE::EkAsyncTask *task = EKSDK_NAMESPACE::EkAsyncTaskManager::getInstance()->createEkAsyncTask(plans,
        key("updatePlan"), true, Q_ARG(int, *new int(EkJsonNumber::toInt(reply.value(key("orgid"))))),
        Q_ARG(int, *new int(datasrc)), Q_ARG(QVariant, *new QVariant(reply.value(key("planlist")))));
    // The task emits finished from its own thread, so the slot is queued and touches the list
    // models in the thread this object lives in.
    connect(task, &QThread::finished, this, finished);
    m_merges.add(task);
    task->start();
}

void PlanController::slot_onRecvPlans(QVariant variant)
{
    const QVariantMap reply = variant.toMap();
    if (reply.value(key("result")).toInt() != 0) {
        // The answers waiting for this read are bound without it.
        for (const QVariantMap &answer : m_edits.listRead())
            emit manageResult(answer);
        return;
    }
    const QString orgId = QString::number(EkJsonNumber::toInt(reply.value(key("orgid"))));
    for (PlanListModel *model : { m_planModel, m_finishedModel }) {
        model->setDataSrc(PlanTableModel::OwnPlans);
        model->setOrgId(orgId);
    }
    m_planModel->setEditStatus(0);
    m_finishedModel->setEditStatus(1);
    merge(reply, PlanTableModel::OwnPlans, &PlanController::slot_onRecvPlansFinished);
}

void PlanController::slot_onRecvOtherPlans(QVariant variant)
{
    const QVariantMap reply = variant.toMap();
    if (reply.value(key("result")).toInt() != 0)
        return;
    m_otherModel->setDataSrc(PlanTableModel::OtherPlans);
    m_otherModel->setOrgId(QString::number(reply.value(key("orgid")).toInt()));
    merge(reply, PlanTableModel::OtherPlans, &PlanController::slot_onRecvOtherPlansFinished);
}

void PlanController::slot_onRecvPlansFinished()
{
    // Refreshing comes before the answers go out, so a receiver of manageResult finds the lists
    // already read again.
    m_planModel->refresh(0);
    m_finishedModel->refresh(1);
    emit refreshOwnPlans();
    for (const QVariantMap &answer : m_edits.listRead())
        emit manageResult(answer);
}

void PlanController::slot_onRecvOtherPlansFinished()
{
    m_otherModel->refresh(2);
    emit refreshOwnPlans();
}

void PlanController::slot_onManageResult(QVariant variant)
{
    QVariantMap answer = variant.toMap();
    // Read before take(), which may change the answer.
    const QString orgId = answer.value(key("orgid")).toString();
    // take() has to come before getPlans(): it ties the answer to the next read, which getPlans()
    // then counts. With 4 reads asked so far, the answer waits for read 5.
    if (!m_edits.take(answer)) {
        // Whose new plan it is shows in the list read again.
        getPlans(orgId);
        return;
    }
    emit manageResult(answer);
    // A bound answer with a non-zero result causes no read, unless it carries "unknownid": then
    // the outcome is open and the list has to show it.
    if (answer.value(key("result")).toInt() == 0 || answer.contains(key("unknownid")))
        getPlans(orgId);
}

void PlanController::refershModel()
{
    // Merged as a list read.
    m_edits.listAsked();
    // The result "0" converts to 0, so the call takes the success path through merge() and
    // refreshes both lists without asking the service.
    slot_onRecvPlans(QVariantMap { { key("planlist"), QString(key("")) }, { key("result"), key("0") },
        { key("orgid"), DataManager::getInstance()->orgId() } });
}

void PlanController::slot_onRecvDetails(QVariant variant)
{
    QVariantMap stored = variant.toMap();
    stored.insert(key("type"), 0);
    stored.insert(key("msgid"), stored.value(key("planid")).toString());
    CSqlTableModel *workInfo = CDatabase::getInstance()->getModel(QStringLiteral("workinformation"));
    if (workInfo) {
        auto *task = new EKSDK_NAMESPACE::EkAsyncTask(
            workInfo, key("updateWorkInfo"), true, QGenericReturnArgument(), Q_ARG(QVariant, *new QVariant(stored)));
        connect(task, &QThread::finished, this, &PlanController::slot_onRecvDetailsFinished);
        m_merges.add(task);
        task->start();
    }
    // Emitted without waiting for the store, and also when there is no work information model. The
    // views get the answer without the "type" and "msgid" added for storing.
    emit recvDetails(OfficeDetails::shown(variant.toMap()));
}

void PlanController::slot_onRecvDetailsFinished()
{
    // sender() is the task that just ended. It was created directly and not through the task
    // manager, so it is released here.
    if (QThread *task = qobject_cast<QThread *>(sender()))
        task->deleteLater();
}

void PlanController::referAllDetails(QString date)
{
    const QDate day = OfficeDetails::day(date);
    if (!day.isValid())
        return;
    // One request goes out per plan running that day, so a single call may send several;
    // m_otherModel is not searched.
    for (PlanListModel *model : { m_planModel, m_finishedModel }) {
        const QList<QVariantMap> rows = OfficeDetails::rowsOnDay(model, day, PlanTableModel::PlanIdRole, key("planid"),
            PlanTableModel::OrgIdRole, PlanTableModel::StartDateRole, PlanTableModel::EndDateRole);
        for (const QVariantMap &request : rows)
            referDetails(request);
    }
}

bool PlanController::getReferable(QVariant variant, int isfinish)
{
    const QVariantMap plan = variant.toMap();
    const int state = plan.value(key("editstatus")).toInt();
    // A finished editstatus alone does not close the plan here; the caller tells that through
    // isfinish.
    const bool open = isfinish == 0 && state != OfficeRecordDecoder::Suspended && state != OfficeRecordDecoder::Cancelled;
    const QString own = DataManager::getInstance()->myselfText();
    // Membership in userlist decides, so a creator who is not in it gets false.
    for (const QVariant &user : plan.value(key("userlist")).toList()) {
        if (user.toMap().value(key("ekid")).toString() == own)
            return open;
    }
    return false;
}

bool PlanController::isCreator(QVariant variant)
{
    const QVariant creator = variant.toMap().value(key("createekid"));
    // A list row holds the creator as a decoded record, while a plain value is taken as the
    // account number itself. An empty number is refused below, so it can never match.
    const QString ekid = creator.type() == QVariant::Map ? creator.toMap().value(key("ekid")).toString() : creator.toString();
    return !ekid.isEmpty() && ekid == DataManager::getInstance()->myselfText();
}

bool PlanController::isResumable(QVariant variant)
{
    return variant.toMap().value(key("editstatus")).toInt() == OfficeRecordDecoder::Suspended && isCreator(variant);
}

QVariantMap PlanController::getTypeRange(int type)
{
    return OfficeDateRanges::planType(type, QDateTime::currentDateTime());
}

PlanListModel *PlanController::listOf(int current) const
{
    switch (current) {
    case 0:
        return m_planModel;
    case 1:
        return m_finishedModel;
    default:
        return m_otherModel;
    }
}

QVariantMap PlanController::planMap(PlanListModel *model, int row, bool withCreateDate) const
{
    QStringList keys = kLastKeys;
    if (withCreateDate)
        keys.append(key("createdate"));
    return OfficeDetails::record(model, row, keys);
}

QVariantMap PlanController::getLastPlan(int current)
{
    // On an empty list this is a map with the keys but no values, not an empty map as getOnePlan()
    // gives for a miss.
    return planMap(listOf(current), 0, false);
}

QVariantMap PlanController::getDayPlans(int current, QString date)
{
    PlanListModel *model = listOf(current);
    const QDate day = OfficeDetails::day(date);
    QVariantList items;
    // A date that cannot be read is refused by covers() for each row, which leaves an empty
    // datelist and count 0.
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        if (!OfficeDetails::covers(model->data(index, PlanTableModel::StartDateRole),
                model->data(index, PlanTableModel::EndDateRole), day))
            continue;
        items.append(OfficeDetails::record(model, row, { key("caption"), key("planid"), key("content") }));
    }
    return { { key("datelist"), items }, { key("count"), items.size() } };
}

QVariantMap PlanController::getOnePlan(int current, int id)
{
    PlanListModel *model = listOf(current);
    const int row = OfficeDetails::rowOfId(model, PlanTableModel::PlanIdRole, id);
    return row < 0 ? QVariantMap() : planMap(model, row, true);
}

QVariantMap PlanController::getOnePlanById(int current, int id)
{
    // The search starts at current and only moves up: from 1 it covers the finished and the other
    // list, never the one in progress. Below 0 or above 2 nothing is searched, whereas listOf()
    // takes such a number for the other list.
    for (int list = current; list >= 0 && list <= 2; ++list) {
        PlanListModel *model = listOf(list);
        const int row = OfficeDetails::rowOfId(model, PlanTableModel::PlanIdRole, id);
        if (row < 0)
            continue;
        QVariantMap plan = planMap(model, row, true);
        // The list where the plan was found, which may lie above current: a search from 0 that
        // hits in the finished list gives 1.
        plan.insert(key("finished"), list);
        return plan;
    }
    return {};
}

WorkBoardFeed::Feature PlanController::boardFeature() const
{
    return { 1, QStringLiteral("planid"), QStringLiteral("../views/images/planalert.png"), QStringLiteral("plan"),
        tr("今日") };
}

QVariantList PlanController::getUnhandlePlans(QString date)
{
    return WorkBoardFeed::openItems(m_planModel, date, boardFeature());
}

QVariantList PlanController::getHandledPlans(QString date)
{
    // Both lists have the same type, so the compiler would not notice them swapped: the finished
    // one goes first.
    return WorkBoardFeed::handledItems(m_finishedModel, m_planModel, date, boardFeature());
}
