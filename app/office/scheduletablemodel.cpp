/*
 * Binds the schedule table to Qt roles and hands server replies to the merge inherited from
 * OfficeTableModel. updateSchedule supplies the scope, the key and the column list, and the base
 * class does the writing. getLastDate reads back the newest change stamp in that same scope of
 * account and organisation.
 */
#include "scheduletablemodel.h"

#include "ekloggermanager.h"

namespace {

// Pairs each role with its column name for mergeEntries. id, loginekid, orgid and msgid are left
// out: the last three reach the merge as separate arguments. A new schedule column needs an entry
// here as well as in roleNames.
const OfficeTableModel::Columns kEntryColumns { { ScheduleTableModel::CreateEkidRole, "createekid" }, { ScheduleTableModel::CreateDateRole, "createdate" },
    { ScheduleTableModel::LastDateRole, "lastdate" }, { ScheduleTableModel::StartDateRole, "startdate" },
    { ScheduleTableModel::EndDateRole, "enddate" }, { ScheduleTableModel::CaptionRole, "caption" },
    { ScheduleTableModel::ContentRole, "content" }, { ScheduleTableModel::SrcListRole, "srclist" },
    { ScheduleTableModel::UserListRole, "userlist" }, { ScheduleTableModel::ExtraRole, "extra" },
    { ScheduleTableModel::EditStatusRole, "editstatus" }, { ScheduleTableModel::ImportantRole, "important" },
    { ScheduleTableModel::Warn1Role, "warn1" }, { ScheduleTableModel::Warn2Role, "warn2" },
    { ScheduleTableModel::Warn3Role, "warn3" } };

} // namespace

ScheduleTableModel::ScheduleTableModel(QSqlDatabase db, QObject *parent)
    : OfficeTableModel(QStringLiteral("schedule"), db, parent)
{
    EKSDK_NAMESPACE::EkLoggerManager::getInstance()->addDestination(
        QStringLiteral("eksdk.log"), { QStringLiteral("ScheduleTableModel") }, EKSDK_NAMESPACE::Trace);
}

ScheduleTableModel::~ScheduleTableModel() = default;

QHash<int, QByteArray> ScheduleTableModel::roleNames() const
{
    static const QHash<int, QByteArray> names { { IdRole, "id" }, { LoginEkidRole, "loginekid" },
        { OrgIdRole, "orgid" }, { MsgIdRole, "msgid" }, { CreateEkidRole, "createekid" },
        { CreateDateRole, "createdate" }, { LastDateRole, "lastdate" }, { StartDateRole, "startdate" },
        { EndDateRole, "enddate" }, { CaptionRole, "caption" }, { ContentRole, "content" },
        { SrcListRole, "srclist" }, { UserListRole, "userlist" }, { ExtraRole, "extra" },
        { EditStatusRole, "editstatus" }, { ImportantRole, "important" }, { Warn1Role, "warn1" },
        { Warn2Role, "warn2" }, { Warn3Role, "warn3" } };
    return names;
}

double ScheduleTableModel::getLastDate(QString orgid)
{
    // Rows without a lastdate are filtered out and the rest sorted downwards, so the first value
    // is the newest. With no row left, the conversion to double yields 0.
    return firstValue(QStringLiteral("select lastdate from schedule where loginekid = ? and orgid = ? and lastdate is "
                                     "not null order by lastdate DESC"),
        { ownEkid(), orgid })
        .toDouble();
}

void ScheduleTableModel::updateSchedule(int orgid, QVariant variant)
{
    // The organisation number becomes text here, the type getLastDate also binds for orgid.
    mergeEntries(variant, { { LoginEkidRole, ownEkid() }, { OrgIdRole, QString::number(orgid) } }, MsgIdRole,
        QStringLiteral("msgid"), kEntryColumns);
}

