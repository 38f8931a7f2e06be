#include "orgcrmrelatedcontroller.h"

#include "datamanager.h"
#include "officedetails.h"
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

QVariantMap visitItem(const QSqlQuery &query)
{
    return WorkBoardFeed::item(QObject::tr("客户记录-新建"),
        text(query, "crmusername") + QStringLiteral(" - ") + text(query, "msgcontent"), text(query, "packid"),
        WorkBoardFeed::clock(query.value(QStringLiteral("at"))), Picture, QStringLiteral("orgcrmmsg"), 1);
}

} // namespace

QSqlQuery OrgCrmRelatedController::visitsOnDay(VisitTime time, const QString &date)
{
    static const QString byCreation = QStringLiteral(
        "select m.packid, m.msgcontent, m.createdate at, u.crmusername from orgcrmmsg m "
        "left join orgcrmuser u on u.loginekid = m.loginekid and u.orgid = m.orgid and u.crmuserid = m.crmuserid "
        "where m.loginekid = ? and m.orgid = ? and m.ekid = ? and substr(m.createdate, 1, 10) = ? "
        "order by m.createdate, m.id");
    static const QString byRunTime = QStringLiteral(
        "select m.packid, m.msgcontent, m.runtime at, u.crmusername from orgcrmmsg m "
        "left join orgcrmuser u on u.loginekid = m.loginekid and u.orgid = m.orgid and u.crmuserid = m.crmuserid "
        "where m.loginekid = ? and m.orgid = ? and m.ekid = ? and substr(m.runtime, 1, 10) = ? "
        "order by m.runtime, m.id");
    return select(time == VisitTime::Created ? byCreation : byRunTime,
        { DataManager::getInstance()->myselfText(), dayPrefix(date) });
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
    QSqlQuery query = visitsOnDay(VisitTime::Created, date);
    QVariantList items;
    while (query.next())
        items << visitItem(query);
    return items;
}

QVariantList OrgCrmRelatedController::getUnhandleOrgCrmMsgs(QString date)
{
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime thisSecond = now.addMSecs(-now.time().msec());
    QSqlQuery query = visitsOnDay(VisitTime::Runs, date);
    QVariantList items;
    while (query.next()) {
        const QDateTime runs = WorkBoardFeed::moment(query.value(QStringLiteral("at")));
        if (runs.isValid() && runs >= thisSecond)
            items << visitItem(query);
    }
    return items;
}
