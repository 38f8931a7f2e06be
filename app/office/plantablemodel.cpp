/*
 * Describes table plan to the generic table model: which role stands for which column, and which
 * fields a merge takes from a server entry. Reads and merges go through the base class's helpers
 * and are tied to ownEkid(), so several accounts can keep rows in one database without seeing each
 * other's.
 */
#include "plantablemodel.h"

#include "ekloggermanager.h"

namespace {

// The columns a merge copies from a reply's entry, by role.
const OfficeTableModel::Columns kEntryColumns { { PlanTableModel::PlanTypeRole, "plantype" }, { PlanTableModel::CreateEkidRole, "createekid" },
    { PlanTableModel::CreateDateRole, "createdate" }, { PlanTableModel::LastDateRole, "lastdate" },
    { PlanTableModel::StartDateRole, "startdate" }, { PlanTableModel::EndDateRole, "enddate" },
    { PlanTableModel::CaptionRole, "caption" }, { PlanTableModel::ContentRole, "content" },
    { PlanTableModel::SrcListRole, "srclist" }, { PlanTableModel::UserListRole, "userlist" },
    { PlanTableModel::ReferListRole, "referlist" }, { PlanTableModel::ExtraRole, "extra" },
    { PlanTableModel::CompletionRateRole, "completionrate" }, { PlanTableModel::EditStatusRole, "editstatus" },
    { PlanTableModel::ReferStatusRole, "referstatus" } };

} // namespace

PlanTableModel::PlanTableModel(QSqlDatabase db, QObject *parent)
    : OfficeTableModel(QStringLiteral("plan"), db, parent)
{
    EKSDK_NAMESPACE::EkLoggerManager::getInstance()->addDestination(
        QStringLiteral("eksdk.log"), { QStringLiteral("PlanTableModel") }, EKSDK_NAMESPACE::Trace);
}

PlanTableModel::~PlanTableModel() = default;

QHash<int, QByteArray> PlanTableModel::roleNames() const
{
    // Built on the first call and shared by all instances. The role numbers begin at 257, one
    // above Qt::UserRole, so none collides with Qt's own roles; CaptionRole, the eleventh, is 267.
    static const QHash<int, QByteArray> names { { IdRole, "id" }, { LoginEkidRole, "loginekid" },
        { OrgIdRole, "orgid" }, { PlanIdRole, "planid" }, { PlanTypeRole, "plantype" },
        { CreateEkidRole, "createekid" }, { CreateDateRole, "createdate" }, { LastDateRole, "lastdate" },
        { StartDateRole, "startdate" }, { EndDateRole, "enddate" }, { CaptionRole, "caption" },
        { ContentRole, "content" }, { SrcListRole, "srclist" }, { UserListRole, "userlist" },
        { ReferListRole, "referlist" }, { ExtraRole, "extra" }, { DataSrcRole, "datasrc" },
        { CompletionRateRole, "completionrate" }, { EditStatusRole, "editstatus" },
        { ReferStatusRole, "referstatus" } };
    return names;
}

// The descending sort puts the newest change in the first row, the one that is read: stored values
// 100 and 250 give 250. With no matching row the empty value converts to 0.
double PlanTableModel::getLastDate(QString orgid, int datasrc)
{
    return firstValue(QStringLiteral("select lastdate from plan where loginekid = ? and orgid = ? and datasrc = ? "
                                     "and lastdate is not null order by lastdate DESC"),
        { ownEkid(), orgid, datasrc })
        .toDouble();
}

void PlanTableModel::updatePlan(int orgid, int datasrc, QVariant variant)
{
    // Account, organisation and source are set here for the whole merge instead of being taken
    // from the entries, so a reply cannot write into another account's rows.
    mergeEntries(variant,
        { { LoginEkidRole, ownEkid() }, { OrgIdRole, QString::number(orgid) }, { DataSrcRole, datasrc } }, PlanIdRole,
        QStringLiteral("planid"), kEntryColumns);
}

// The source is not part of the condition, so a plan stored as both own and colleague's plan gives
// whichever row comes first.
QVariantMap PlanTableModel::getPlanByPlanId(int orgid, QString planid)
{
    QVariantMap plan = firstRowByName(
        QStringLiteral("select orgid, plantype, createekid, createdate, lastdate, startdate, enddate, caption, content, "
                       "srclist, userlist, referlist, extra, completionrate, editstatus, referstatus from plan where "
                       "loginekid = ? and orgid = ? and planid = ? "),
        { ownEkid(), QString::number(orgid), planid });
    // This test has to come before "planid" is inserted below, since the map would no longer be
    // empty and the substitute caption would never be set.
    if (plan.isEmpty())
        plan.insert(QStringLiteral("caption"), planid);
    plan.insert(QStringLiteral("planid"), planid);
    return plan;
}
