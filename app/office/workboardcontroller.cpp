/*
 * Gathers the day's items from the controllers of the office features into one list for the work
 * board. The two board methods add up the feeds, then sort and wrap them with their count. The
 * work information comes from its own table and is looked up by the user's id in the organisation,
 * which ownUserId finds first.
 */
#include "workboardcontroller.h"

#include "calendarcontroller.h"
#include "cdatabase.h"
#include "datamanager.h"
#include "diarycontroller.h"
#include "emptablemodel.h"
#include "notecontroller.h"
#include "orgcrmrelatedcontroller.h"
#include "plancontroller.h"
#include "schedulecontroller.h"
#include "workboardfeed.h"
#include "workinfotablemodel.h"

#include <QDateTime>

namespace {

WorkInfoTableModel *workInfos()
{
    return qobject_cast<WorkInfoTableModel *>(CDatabase::getInstance()->getModel(QStringLiteral("workinformation")));
}

// Takes the list by value because the sort works in place.
QVariantMap sortedAndCounted(QVariantList items)
{
    WorkBoardFeed::sort(items);
    return WorkBoardFeed::counted(items);
}

} // namespace

WorkBoardController::WorkBoardController(QObject *parent)
    : QObject(parent)
{
}

WorkBoardController::~WorkBoardController() = default;

// The table of employees is searched by organisation and account. The result is empty without that
// table, and callers then skip their query.
QString WorkBoardController::ownUserId()
{
    auto *emp = qobject_cast<EmpTableModel *>(CDatabase::getInstance()->getModel(QStringLiteral("emp")));
    if (!emp)
        return QString();
    DataManager *data = DataManager::getInstance();
    return emp->getEmpByEkid(data->orgId().toInt(), data->myselfText()).userid;
}

// The order of the feeds matters only for equal times: the sort is stable, so a schedule at 09:30
// stays ahead of a plan at 09:30.
QVariantMap WorkBoardController::getUnhandleWorks(QString date)
{
    QVariantList items = ScheduleController::getInstance()->getUnhandleSchedules(date);
    items += PlanController::getInstance()->getUnhandlePlans(date);
    items += CalendarController::getInstance()->getUnhandleCalendars(date);
    items += OrgCrmRelatedController::getInstance()->getUnhandleOrgCrmMsgs(date);
    return sortedAndCounted(items);
}

QVariantMap WorkBoardController::getHandledWorks(QString date)
{
    QVariantList items = ScheduleController::getInstance()->getHandledSchedules(date);
    items += PlanController::getInstance()->getHandledPlans(date);
    items += CalendarController::getInstance()->getHandledCalendars(date);
    items += DiaryController::getInstance()->getHandledDiarys(date);
    items += NoteController::getInstance()->getHandledNotes(date);
    // Joined to the others before the sort, so its own lack of order does no harm here.
    items += getWorkInfos(date);
    OrgCrmRelatedController *customers = OrgCrmRelatedController::getInstance();
    items += customers->getHandledOrgCrmUsers(date);
    items += customers->getHandledOrgCrmMsgs(date);
    return sortedAndCounted(items);
}

QVariantList WorkBoardController::getWorkInfos(QString date)
{
    WorkInfoTableModel *infos = workInfos();
    const QString userid = ownUserId();
    // Both the table and a user id are needed; otherwise the day has no entries.
    return infos && !userid.isEmpty() ? infos->getDayWorkInfos(userid, date) : QVariantList();
}

QVariantMap WorkBoardController::getWorkInfosByDay(QString date)
{
    // Read before the entries are fetched. A report that arrives during the fetch is then no
    // earlier than nowdatetime, and getWorkInfosByDayAfter can start from that moment, as it takes
    // the same format.
    const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd hh:mm:ss"));
    QVariantMap result = WorkBoardFeed::counted(getWorkInfos(date));
    result.insert(QStringLiteral("nowdatetime"), now);
    return result;
}

QVariantMap WorkBoardController::getWorkInfosByDayAfter(QString date)
{
    WorkInfoTableModel *infos = workInfos();
    const QString userid = ownUserId();
    // A missing table or user still gives a full answer, with count 0 and an empty list.
    return WorkBoardFeed::counted(
        infos && !userid.isEmpty() ? infos->getDayWorkInfosAfter(userid, date) : QVariantList());
}
