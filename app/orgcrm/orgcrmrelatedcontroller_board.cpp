/*
 * Builds work-board items from the customers and visit records stored for one date. Each reader
 * takes its rows from a table model and lays the item's fields over every row, so an entry carries
 * both. Visit records pass through visitItem, which also looks up the customer's name for the
 * title. Without a table model a reader returns an empty list.
 */
#include "orgcrmrelatedcontroller.h"

#include "datamanager.h"
#include "orgcrmmsgrecordtablemodel.h"
#include "orgcrmusertablemodel.h"
#include "workboardfeed.h"

#include <QDateTime>

// The customer feeds of the work board.

namespace {

const QString Picture = QStringLiteral("../images/orgcrmuseralert.png");

// A row of a table as a work-board item: the row's values with the item's.
QVariantMap boardRow(QVariantMap row, const QVariantMap &item)
{
    // insert replaces, so where row and item share a key the item's value wins.
    for (auto it = item.begin(); it != item.end(); ++it)
        row.insert(it.key(), it.value());
    return row;
}

// A visit record of the day's readers as a work-board item, its time of day from "at".
QVariantMap visitItem(const QVariantMap &row, const char *at)
{
    // The title joins name and text: customer "Li" with the content "Call back" reads "Li - Call
    // back".
    return boardRow(row,
        WorkBoardFeed::item(OrgCrmRelatedController::tr("客户记录-新建"),
            OrgCrmRelatedController::customerNameOf(row.value(QStringLiteral("crmuserid")).toString())
                + QStringLiteral(" - ") + row.value(QStringLiteral("msgcontent")).toString(),
            row.value(QStringLiteral("packid")).toString(), WorkBoardFeed::clock(row.value(QLatin1String(at))), Picture,
            QStringLiteral("orgcrmmsg"), 1));
}


} // namespace

QString OrgCrmRelatedController::customerNameOf(const QString &crmuserid)
{
    OrgCrmUserTableModel *customers = customerTable();
    // Without a table the name is empty, and a visit title then begins with " - ".
    return customers ? customers->getOrgCrmUserNameByUserId(crmuserid) : QString();
}

QVariantList OrgCrmRelatedController::getHandledOrgCrmUsers(QString date)
{
    QVariantList items;
    OrgCrmUserTableModel *customers = customerTable();
    if (!customers)
        return items;
    for (const QVariant &value : customers->getOrgCrmUserByDate(date)) {
        const QVariantMap row = value.toMap();
        items << boardRow(row,
            WorkBoardFeed::item(tr("我的客户-添加"), row.value(QStringLiteral("crmusername")).toString(),
                row.value(QStringLiteral("crmuserid")).toString(),
                WorkBoardFeed::clock(row.value(QStringLiteral("createdate"))), Picture, QStringLiteral("orgcrmuser"), 1));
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
    // Differs from getHandledOrgCrmMsgs in the model's query and in the clock, which is read from
    // "runtime" instead of "createdate".
    if (OrgCrmMsgRecordTableModel *model = visitTable()) {
        for (const QVariant &row : model->getUnhandledOrgCrmMsgByDate(date))
            items << visitItem(row.toMap(), "runtime");
    }
    return items;
}
