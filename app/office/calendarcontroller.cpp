/*
 * Passes calendar requests to the enterprise service and keeps two list models, pending and done,
 * in step with the stored table. A fetch reply is merged by CalendarTableModel::updateCalendar on
 * a task; when that task finishes, both lists are refreshed and the views are told. Edits are not
 * written locally: a successful answer triggers another fetch, which brings the change in. The day
 * and board queries read the two lists, while updateStatus() and getUserList() ask the table
 * directly.
 */
#include "calendarcontroller.h"

#include "calendarlistmodel.h"
#include "calendartablemodel.h"
#include "cdatabase.h"
#include "datamanager.h"
#include "ekasynctaskmanager.h"
#include "ekenterprise.h"
#include "emptablemodel.h"
#include "officedetails.h"
#include "workboardfeed.h"

#include <QDateTime>
#include <QUuid>

namespace {

QString key(const char *name)
{
    return QLatin1String(name);
}

// These are role names of CalendarTableModel and have to match its roleNames(). The row id, the
// account, the organisation, lastdate and extra are left out.
const QStringList kEntryKeys { key("createdate"), key("content"), key("createekid"), key("startdate"), key("enddate"),
    key("sharetype"), key("sharelist"), key("msgid"), key("editstatus"), key("important"), key("warn") };

WorkBoardFeed::Kind boardKind(const QString &caption, const QString &spanText)
{
    return { caption, key("msgid"), key("content"), key("../views/images/workcalendaralert.png"), key("calendar"),
        spanText, true, 1 };
}

} // namespace

CalendarController::CalendarController(QObject *parent)
    : QObject(parent)
    , m_enterprise(EKSDK_NAMESPACE::EkEnterprise::getInstance())
    , m_pending(new CalendarListModel)
    , m_done(new CalendarListModel)
{
    using Enterprise = EKSDK_NAMESPACE::EkEnterprise;
    connect(m_enterprise, &Enterprise::recvCalendars, this, &CalendarController::slot_onRecvCalendar);
    connect(
        m_enterprise, &Enterprise::manageCalendarResult, this, &CalendarController::slot_onRecvManageCalendarResult);
    m_edits.clearOnLinkLoss(this);
}

CalendarController::~CalendarController()
{
    delete m_pending;
    delete m_done;
}

CalendarTableModel *CalendarController::table() const
{
    // Null when there is no model of that name or it has another type; callers check for it.
    return qobject_cast<CalendarTableModel *>(CDatabase::getInstance()->getModel(QStringLiteral("calendar")));
}

CalendarListModel *CalendarController::listOf(int current) const
{
    return current == 0 ? m_pending : m_done;
}

void CalendarController::getCalendars(QString strOrgId)
{
    // The newest stored lastdate of this organisation goes along as the starting point; without
    // the table it is empty.
    CalendarTableModel *calendar = table();
    m_enterprise->getCalendars(QVariantMap {
        { key("orgid"), strOrgId }, { key("lastdate"), calendar ? calendar->getLastDate(strOrgId) : QString() } });
}

void CalendarController::slot_onRecvCalendar(QVariant variant)
{
    const QVariantMap reply = variant.toMap();
    // A failed reply is dropped whole: neither the table nor the lists change and no signal goes
    // out.
    if (reply.value(key("result")).toInt() != 0)
        return;
    CalendarTableModel *calendar = table();
    if (!calendar)
        return;
    // The organisation goes with the task: replies of two organisations may merge side by side.
    EKSDK_NAMESPACE::EkAsyncTask *task = EKSDK_NAMESPACE::EkAsyncTaskManager::getInstance()->createEkAsyncTask(calendar,
        key("updateCalendar"), true, Q_ARG(QString, *new QString(reply.value(key("orgid")).toString())),
        Q_ARG(QVariant, *new QVariant(reply.value(key("calendardata")))));
    // Connected and counted in m_merges before start(), so that even a very short merge cannot
    // finish unnoticed.
    connect(task, &QThread::finished, this, &CalendarController::slot_onRecvCalendarsFinished);
    m_merges.add(task);
    task->start();
}

void CalendarController::slot_onRecvCalendarsFinished()
{
    // Both lists are read again, since a merge can move an entry from one to the other when its
    // editstatus changes.
    m_pending->refresh(0);
    m_done->refresh(1);
    emit refreshOwnCals();
}

void CalendarController::refershModel()
{
    // Reads the lists again from the table without asking the service.
    slot_onRecvCalendarsFinished();
}

int CalendarController::manageCalendars(QVariant variant)
{
    QVariantMap edit = variant.toMap();
    // A missing edittype also reads as 0, so such a request counts as a creation and any msgid it
    // brought is replaced.
    if (edit.value(key("edittype")).toInt() == 0)
        edit.insert(key("msgid"), QUuid::createUuid());
    // A stored edit's answer names its entry ("schedule", the msgid sent); a refusal names nothing.
    const int request = m_edits.askSending(QString(), { { key("msgid"), edit.value(key("msgid")).toString() } });
    // Sent only after the request is noted in m_edits, so its answer finds it waiting.
    m_enterprise->manageCalendars(edit);
    return request;
}

void CalendarController::slot_onRecvManageCalendarResult(QVariant variant)
{
    QVariantMap answer = variant.toMap();
    // An answer without "schedule" is matched with no msgid at all, leaving the order of the
    // requests to decide. The matching comes before the signal, so that receivers can tell from
    // "requestid" whose answer it is.
    const QString entry = answer.value(key("schedule")).toString();
    m_edits.takeMatching(answer, QString(), entry.isEmpty() ? QVariantMap() : QVariantMap { { key("msgid"), entry } },
        { key("msgid") });
    emit manageResult(answer);
    // Success needs a fetch because the edit exists only at the service so far; an answer with
    // "unknownid" fetches too, even when its result is not 0.
    if (answer.value(key("result")).toInt() == 0 || answer.contains(key("unknownid")))
        getCalendars(DataManager::getInstance()->orgId());
}

int CalendarController::updateStatus(int current, QString id)
{
    CalendarTableModel *calendar = table();
    QVariantMap entry
        = calendar ? calendar->getCalendarbyMsgid(DataManager::getInstance()->orgId(), id) : QVariantMap();
    // An edit of an entry that is not stored would send an empty entry over the real one.
    if (entry.isEmpty())
        return 0;
    auto *emp = qobject_cast<EmpTableModel *>(CDatabase::getInstance()->getModel(QStringLiteral("emp")));
    const QString name = emp ? emp->getEmpNameByEkid(DataManager::getInstance()->myselfText()) : QString();
    // current is the list the entry is in now, so the action is the opposite: from pending (0) it
    // becomes done, from done it is reopened.
    const QString done = current != 0 ? tr(" 取消完成") : tr(" 确定完成");
    const QString line = QStringLiteral("-[*]") + QDateTime::currentDateTime().toString(QStringLiteral("MM-dd hh:mm"))
        + QLatin1Char(' ') + name + done;
    // The stored row is sent back with only these fields changed. Marking done sets editstatus 1
    // and appends a line such as "-[*]03-05 14:20", the user's name and the action; earlier lines
    // stay, so each switch adds one.
    entry.insert(key("editstatus"), current != 0 ? 0 : 1);
    entry.insert(key("content"), entry.value(key("content")).toString() + QLatin1Char('\n') + line);
    entry.insert(key("edittype"), 1);
    return manageCalendars(entry);
}

QVariantMap CalendarController::getDayCalendars(int current, QString date)
{
    CalendarListModel *model = listOf(current);
    const QDate day = OfficeDetails::day(date);
    QVariantList items;
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        const QDate start = WorkBoardFeed::moment(model->data(index, CalendarTableModel::StartDateRole)).date();
        const QDate end = WorkBoardFeed::moment(model->data(index, CalendarTableModel::EndDateRole)).date();
        // Both ends count: an entry from 4 to 6 March is listed on the 4th, 5th and 6th. Entries
        // lacking a readable start or end are left out, and an unreadable day gives an empty list
        // with count 0.
        if (!day.isValid() || !start.isValid() || !end.isValid() || day < start || day > end)
            continue;
        const QString content = model->data(index, CalendarTableModel::ContentRole).toString();
        items.append(QVariantMap { { key("caption"), WorkBoardFeed::firstLine(content) },
            { key("msgid"), model->data(index, CalendarTableModel::MsgIdRole) }, { key("content"), content } });
    }
    return { { key("datelist"), items }, { key("count"), items.size() } };
}

QVariantMap CalendarController::entryMap(CalendarListModel *model, int row) const
{
    return OfficeDetails::record(model, row, kEntryKeys);
}

QVariantMap CalendarController::getOneCalendarById(int current, QString id)
{
    // Starting at 0 searches pending, then done; starting at 1 searches done only. Any other value
    // skips the loop and gives an empty map, although listOf() would take it for done.
    for (int list = current; list >= 0 && list <= 1; ++list) {
        CalendarListModel *model = listOf(list);
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->data(model->index(row, 0), CalendarTableModel::MsgIdRole).toString() == id)
                return entryMap(model, row);
        }
    }
    return {};
}

QStringList CalendarController::getUserList()
{
    CalendarTableModel *calendar = table();
    const QString shared = calendar ? calendar->getLastCalShareList() : QString();
    // Splitting an empty text would give a list holding one empty string, so that case is answered
    // separately.
    return shared.isEmpty() ? QStringList() : shared.split(QLatin1Char(';'));
}

QVariantList CalendarController::getUnhandleCalendars(QString date)
{
    // Works on the pending list as refresh() last filled it; entries still being merged are not in
    // it.
    return WorkBoardFeed::items(
        m_pending, OfficeDetails::day(date), WorkBoardFeed::Pick::Open, boardKind(tr("日程Todo-待办"), tr("全天")));
}

QVariantList CalendarController::getHandledCalendars(QString date)
{
    // The counterpart on the done list, picked by ChangedOnDay instead of Open and with an empty
    // span text.
    return WorkBoardFeed::items(
        m_done, OfficeDetails::day(date), WorkBoardFeed::Pick::ChangedOnDay, boardKind(tr("日程Todo-完成"), QString()));
}
