#include "scheduletablemodel.h"

#include "ekloggermanager.h"
#include "sqltransaction.h"

namespace {

const QList<QPair<int, const char *>> kEntryColumns { { ScheduleTableModel::MsgIdRole, "msgid" },
    { ScheduleTableModel::CreateEkidRole, "createekid" }, { ScheduleTableModel::CreateDateRole, "createdate" },
    { ScheduleTableModel::LastDateRole, "lastdate" }, { ScheduleTableModel::StartDateRole, "startdate" },
    { ScheduleTableModel::EndDateRole, "enddate" }, { ScheduleTableModel::CaptionRole, "caption" },
    { ScheduleTableModel::ContentRole, "content" }, { ScheduleTableModel::SrcListRole, "srclist" },
    { ScheduleTableModel::UserListRole, "userlist" }, { ScheduleTableModel::ExtraRole, "extra" },
    { ScheduleTableModel::EditStatusRole, "editstatus" }, { ScheduleTableModel::ImportantRole, "important" },
    { ScheduleTableModel::Warn1Role, "warn1" }, { ScheduleTableModel::Warn2Role, "warn2" },
    { ScheduleTableModel::Warn3Role, "warn3" } };

} // namespace

ScheduleTableModel::ScheduleTableModel(QSqlDatabase db, QObject *parent)
    : CSqlTableModel(QStringLiteral("schedule"), db, parent)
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
    return firstValue(QStringLiteral("select lastdate from schedule where loginekid = ? and orgid = ? and lastdate is "
                                     "not null order by lastdate DESC"),
        { ownEkid(), orgid })
        .toDouble();
}

void ScheduleTableModel::updateSchedule(int orgid, QVariant variant)
{
    SqlTransaction transaction(databaseFile());
    for (const QVariant &item : variant.toList()) {
        const QVariantMap entry = item.toMap();
        const QMap<int, QVariant> key { { LoginEkidRole, ownEkid() }, { OrgIdRole, QString::number(orgid) },
            { MsgIdRole, entry.value(QStringLiteral("msgid")) } };
        if (entry.value(QStringLiteral("edittype")).toInt() == 2) {
            if (!selectOneRow({ IdRole }, key).isEmpty())
                deleteOneRow(key);
            continue;
        }
        QMap<int, QVariant> row = key;
        for (const auto &column : kEntryColumns)
            row.insert(column.first, entry.value(QLatin1String(column.second)));
        replaceOneRow(row);
    }
    transaction.commit();
}

QVariantMap ScheduleTableModel::getScheduleByMsgId(int orgid, int msgid)
{
    return firstRowByName(
        QStringLiteral("select createekid, editstatus from schedule where loginekid = ? and orgid = ? and msgid = ? "),
        { ownEkid(), QString::number(orgid), msgid });
}
