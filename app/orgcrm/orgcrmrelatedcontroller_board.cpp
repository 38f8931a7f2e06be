#include "orgcrmrelatedcontroller.h"

#include "datamanager.h"
#include "officedetails.h"
#include "orgcrmmsgrecordtablemodel.h"
#include "workboardfeed.h"

#include <QDateTime>

// The customer feeds of the work board.

namespace {

const QString Picture = QStringLiteral("../images/orgcrmuseralert.png");

QString text(const QSqlQuery &query, const char *column)
{
    return query.value(QLatin1String(column)).toString();
}

// The "yyyy-MM-dd" prefix a stored date text of a day "yyyyMMdd" starts with; empty when the day
// is no valid day.
QString dayPrefix(const QString &date)
{
    const QDate day = OfficeDetails::day(date);
    return day.isValid() ? day.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

// A visit record of the day's readers as a work-board item, its time of day from "at".
QVariantMap visitItem(QVariantMap row, const char *at)
{
    const QVariantMap item = WorkBoardFeed::item(OrgCrmRelatedController::tr("客户记录-新建"),
        OrgCrmRelatedController::customerNameOf(row.value(QStringLiteral("crmuserid")).toString())
            + QStringLiteral(" - ") + row.value(QStringLiteral("msgcontent")).toString(),
        row.value(QStringLiteral("packid")).toString(), WorkBoardFeed::clock(row.value(QLatin1String(at))), Picture,
        QStringLiteral("orgcrmmsg"), 1);
    for (auto it = item.begin(); it != item.end(); ++it)
        row.insert(it.key(), it.value());
    return row;
}


} // namespace

QString OrgCrmRelatedController::customerNameOf(const QString &crmuserid)
{
    QSqlQuery query = select(QStringLiteral("select crmusername from orgcrmuser where loginekid = ? and orgid = ? "
                                            "and crmuserid = ? limit 1"),
        { crmuserid });
    return query.next() ? query.value(0).toString() : QString();
}

QVariantList OrgCrmRelatedController::getHandledOrgCrmUsers(QString date)
{
    QSqlQuery query = select(QStringLiteral("select crmuserid, crmusername, createdate from orgcrmuser "
                                            "where loginekid = ? and orgid = ? and createekid = ? "
                                            "and substr(createdate, 1, 10) = ? order by createdate, id"),
        { DataManager::getInstance()->myselfText(), dayPrefix(date) });
    QVariantList items;
    while (query.next()) {
        items << WorkBoardFeed::item(tr("我的客户-添加"), text(query, "crmusername"), text(query, "crmuserid"),
            WorkBoardFeed::clock(query.value(QStringLiteral("createdate"))), Picture, QStringLiteral("orgcrmuser"), 1);
    }
    return items;
}

QVariantList OrgCrmRelatedController::getHandledOrgCrmMsgs(QString date)
{
    QVariantList items;
    if (OrgCrmMsgRecordTableModel *model = visitTable()) {
        for (const QVariant &row : model->getOrgCrmMsgByDate(date))
            items << visitItem(row.toMap(), "createdate");
    }
    return items;
}

QVariantList OrgCrmRelatedController::getUnhandleOrgCrmMsgs(QString date)
{
    QVariantList items;
    if (OrgCrmMsgRecordTableModel *model = visitTable()) {
        for (const QVariant &row : model->getUnhandledOrgCrmMsgByDate(date))
            items << visitItem(row.toMap(), "runtime");
    }
    return items;
}
