#pragma once

#include "eksingleton.h"
#include "officeeditanswers.h"
#include "runningtasks.h"
#include "workboardfeed.h"

#include <QObject>
#include <QVariant>
#include <QVariantMap>

class PlanListModel;
class PlanTableModel;

namespace EKSDK_NAMESPACE {
class EkProjectPlan;
}

// Project plans for the QML views: edits and handling entries go to the service first; every
// plan list that comes back is merged into table plan on a task thread, after which the lists
// are read again and refreshOwnPlans() tells the views. Own open plans ("planmodel"), own
// finished plans ("finishedmodel") and colleagues' plans ("otherplanmodel").
class PlanController : public QObject, public EkSingleton<PlanController>
{
    Q_OBJECT
    friend class EkSingleton<PlanController>;

public:
    ~PlanController() override;

    PlanListModel *planmodel() const { return m_planModel; }
    PlanListModel *finishedmodel() const { return m_finishedModel; }
    PlanListModel *otherplanmodel() const { return m_otherModel; }

    // A change or deletion of a plan someone else created is refused here with result 1.
    // Returns the request's number, which its answer carries back as "requestid".
    Q_INVOKABLE int managePlans(QVariant variant);
    // A window gave up waiting for that request: its answer, should it come, is no other's.
    Q_INVOKABLE void giveUp(int request) { m_edits.giveUp(request); }
    Q_INVOKABLE void getPlans(QString strOrgId);
    Q_INVOKABLE void getOtherPlans(QString strOrgId);
    Q_INVOKABLE void referDetails(QVariant variant);
    Q_INVOKABLE void referPlan(QVariant variant);
    Q_INVOKABLE void readPlan(QVariant variant);
    Q_INVOKABLE QVariantMap getLastPlan(int current);
    Q_INVOKABLE QVariantMap getDayPlans(int current, QString date);
    Q_INVOKABLE QVariantMap getOnePlan(int current, int id);
    Q_INVOKABLE QVariantMap getOnePlanById(int current, int id);
    Q_INVOKABLE void refershModel();
    // Asks for the handling entries of every own plan that runs on a day "yyyyMMdd".
    Q_INVOKABLE void referAllDetails(QString date);
    // Whether the user may add a handling entry: an executor, on the open list, not suspended or
    // cancelled.
    Q_INVOKABLE bool getReferable(QVariant variant, int isfinish);
    // Whether the user may take a plan up again: his own suspended plan.
    Q_INVOKABLE bool isResumable(QVariant variant);
    // Whether the plan map's creator is the user.
    Q_INVOKABLE bool isCreator(QVariant variant);
    // The period a plan type fills in ({"startdate", "enddate"}).
    Q_INVOKABLE QVariantMap getTypeRange(int type);

    // Work-board items of a day "yyyyMMdd" (not for QML): the open plans that cover it, and the
    // finished ones last changed on it followed by the open ones starting on it.
    QVariantList getUnhandlePlans(QString date);
    QVariantList getHandledPlans(QString date);

    // Merge tasks still running.
    int runningMerges() const { return m_merges.count(); }

signals:
    void recvDetails(QVariant variant);
    void manageResult(QVariant variant);
    void referResult(QVariant variant);
    void refreshOwnPlans();

public slots:
    void slot_onRecvPlans(QVariant variant);
    void slot_onRecvOtherPlans(QVariant variant);
    void slot_onManageResult(QVariant variant);
    void slot_onRecvDetails(QVariant variant);
    void slot_onRecvPlansFinished();
    void slot_onRecvOtherPlansFinished();
    void slot_onRecvDetailsFinished();

private:
    explicit PlanController(QObject *parent = nullptr);

    WorkBoardFeed::Feature boardFeature() const;

    PlanTableModel *table() const;
    PlanListModel *listOf(int current) const;
    QVariantMap planMap(PlanListModel *model, int row, bool withCreateDate) const;
    // Tells an edit's answer, bound to its request (or its outcome not known), and reads the plans
    // again when something may have been stored.
    void tellManageResult(const QVariantMap &answer);
    void merge(const QVariantMap &reply, int datasrc, void (PlanController::*finished)());

    EKSDK_NAMESPACE::EkProjectPlan *m_plans;
    PlanListModel *m_planModel;
    PlanListModel *m_finishedModel;
    PlanListModel *m_otherModel;
    RunningTasks m_merges;
    // The edits sent and not answered yet.
    OfficeEditAnswers m_edits { QStringLiteral("plan"), QStringLiteral("planid") };
};
