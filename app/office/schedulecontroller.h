#pragma once

#include "eksingleton.h"
#include "officeeditanswers.h"
#include "runningtasks.h"
#include "workboardfeed.h"

#include <QObject>
#include <QVariant>
#include <QVariantMap>

class ScheduleListModel;
class ScheduleTableModel;

namespace EKSDK_NAMESPACE {
class EkSchedule;
}

// Schedules for the QML views, the twin of PlanController: edits and handling entries go to the
// service first; every schedule list is merged into table schedule on a task thread, then the
// open ("schemodel") and finished ("finishedschemodel") lists are read again and
// refreshOwnSches() tells the views.
class ScheduleController : public QObject, public EkSingleton<ScheduleController>
{
    Q_OBJECT
    friend class EkSingleton<ScheduleController>;

public:
    ~ScheduleController() override;

    ScheduleListModel *schemodel() const { return m_scheModel; }
    ScheduleListModel *finishedschemodel() const { return m_finishedModel; }

    // A change or deletion of a schedule someone else created is refused here with result 1.
    // Returns the request's number, which its answer carries back as "requestid".
    Q_INVOKABLE int manageSchedules(QVariant variant);
    // A window gave up waiting for that request: its answer, should it come, is no other's.
    Q_INVOKABLE void giveUp(int request) { m_edits.giveUp(request); }
    Q_INVOKABLE void getSchedules(QString strOrgId);
    Q_INVOKABLE void referDetails(QVariant variant);
    Q_INVOKABLE void referSchedule(QVariant variant);
    Q_INVOKABLE QVariantMap getLastSchedule(int current);
    Q_INVOKABLE QVariantMap getDaySchedules(int current, QString date);
    Q_INVOKABLE QVariantMap getOneSchedule(int current, int id);
    Q_INVOKABLE QVariantMap getScheduleById(int current, int id);
    Q_INVOKABLE void refershModel();
    Q_INVOKABLE void referAllDetails(QString date);
    // Whether the schedule map's creator is the user.
    Q_INVOKABLE bool isCreator(QVariant variant);
    // The period of a quick range ("今天", "明天", "本周", "下周", "本月", "下月").
    Q_INVOKABLE QVariantMap getQuickRange(QString name);

    // Work-board items of a day "yyyyMMdd" (not for QML): the open schedules that cover it, and the
    // finished ones last changed on it followed by the open ones starting on it.
    QVariantList getUnhandleSchedules(QString date);
    QVariantList getHandledSchedules(QString date);

    int runningMerges() const { return m_merges.count(); }

signals:
    void manageResult(QVariant variant);
    void referResult(QVariant variant);
    void recvDetails(QVariant variant);
    void refreshOwnSches();

public slots:
    void slot_onRecvSchedules(QVariant variant);
    void slot_onManageResult(QVariant variant);
    void slot_onRecvDetails(QVariant variant);
    void slot_onRecvSchedulesFinished();
    void slot_onRecvDetailsFinished();

private:
    explicit ScheduleController(QObject *parent = nullptr);

    WorkBoardFeed::Feature boardFeature() const;

    ScheduleTableModel *table() const;
    ScheduleListModel *listOf(int current) const;
    QVariantMap scheduleMap(ScheduleListModel *model, int row, bool withCreateDate) const;

    EKSDK_NAMESPACE::EkSchedule *m_schedules;
    ScheduleListModel *m_scheModel;
    ScheduleListModel *m_finishedModel;
    RunningTasks m_merges;
    // The edits sent and not answered yet.
    OfficeEditAnswers m_edits { QStringLiteral("schedule"), QStringLiteral("msgid") };
};
