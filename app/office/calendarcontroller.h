#pragma once

#include "eksingleton.h"
#include "pendinganswers.h"
#include "runningtasks.h"

#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

class CalendarListModel;
class CalendarTableModel;

namespace EKSDK_NAMESPACE {
class EkEnterprise;
}

// The shared calendar ("日程Todo") for the QML views: every reply of the service is merged into
// table calendar on a task thread, then the pending and the done lists are read again and
// refreshOwnCals() tells the views. Creations, edits and deletions go to the service only; the
// table follows with the next fetch.
class CalendarController : public QObject, public EkSingleton<CalendarController>
{
    Q_OBJECT
    friend class EkSingleton<CalendarController>;

public:
    ~CalendarController() override;

    CalendarListModel *pendingModel() const { return m_pending; }
    CalendarListModel *doneModel() const { return m_done; }

    Q_INVOKABLE void getCalendars(QString strOrgId);
    // {"datelist": [{"caption", "msgid", "content"}], "count"}: entries of list current (0 pending,
    // 1 done) that cover a day "yyyyMMdd".
    Q_INVOKABLE QVariantMap getDayCalendars(int current, QString date);
    // One entry of list current, or of the done list after the pending one; empty when none.
    Q_INVOKABLE QVariantMap getOneCalendarById(int current, QString id);
    // edittype 0 creates (with a new id), 1 edits, 2 deletes.
    // Returns the request's number, which its answer carries back as "requestid". A refusal names
    // no entry: the answers come in the order of the requests.
    Q_INVOKABLE int manageCalendars(QVariant variant);
    // A window gave up waiting for that request: its answer, should it come, is no other's.
    Q_INVOKABLE void giveUp(int request) { m_edits.giveUp(request); }
    // Marks a stored entry done (current 0) or not done (current 1) with a record line.
    // The request's number as manageCalendars gives it; 0 when the entry is not stored.
    Q_INVOKABLE int updateStatus(int current, QString id);
    Q_INVOKABLE void refershModel();
    // The colleagues the user's newest own entry was shared with.
    Q_INVOKABLE QStringList getUserList();

    // Work-board items of a day "yyyyMMdd" (not for QML).
    QVariantList getUnhandleCalendars(QString date);
    QVariantList getHandledCalendars(QString date);

    int runningMerges() const { return m_merges.count(); }

signals:
    void refreshOwnCals();
    void manageResult(QVariant variant);

public slots:
    void slot_onRecvCalendar(QVariant variant);
    void slot_onRecvManageCalendarResult(QVariant variant);
    void slot_onRecvCalendarsFinished();

private:
    explicit CalendarController(QObject *parent = nullptr);

    CalendarTableModel *table() const;
    CalendarListModel *listOf(int current) const;
    QVariantMap entryMap(CalendarListModel *model, int row) const;

    EKSDK_NAMESPACE::EkEnterprise *m_enterprise;
    CalendarListModel *m_pending;
    CalendarListModel *m_done;
    RunningTasks m_merges;
    // The edits sent and not answered yet.
    PendingAnswers m_edits;
};
