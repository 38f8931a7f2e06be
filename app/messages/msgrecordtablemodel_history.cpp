#include "msgrecordtablemodel.h"

#include "recordorder.h"

#include <QMutexLocker>

// The history's statements: by peer and organisation, in the order of the conversation index
// (datetime, then id), so that a count and a run of rows need nothing but the index.

QString MsgRecordTableModel::historyWhere(const QString &ekid, const QString &day, QVariantList *values)
{
    // A record whose nodesplay was never written (NULL) is shown.
    QString where = QStringLiteral(" where loginekid = ? and orgid = ? and ekid = ? and category = 0 and msgstate != -1 "
                                   "and (nodesplay is null or nodesplay != 2)");
    *values << ownEkid() << orgId() << ekid;
    if (!day.isEmpty()) {
        where += QStringLiteral(" and datetime like ? escape '\\'");
        *values << likeEscaped(day) + QLatin1Char('%');
    }
    return where;
}

int MsgRecordTableModel::countHistory(const QString &ekid, const QString &day)
{
    // The whole history's count is kept beside the records (DatabaseSchema::ensureHistoryCounts).
    if (day.isEmpty()) {
        const QVariant kept = firstValue(QStringLiteral("select coalesce((select total from msgrecord_history_count "
                                                        "where loginekid = ? and orgid = ? and ekid = ?), 0)"),
            { ownEkid(), orgId(), ekid });
        if (kept.isValid())
            return kept.toInt();
    }
    QVariantList values;
    const QString where = historyWhere(ekid, day, &values);
    return firstValue(QStringLiteral("select count(*) from msgrecord") + where, values).toInt();
}

MsgRecordTableModel::HistoryKey MsgRecordTableModel::historyKeyAt(int row) const
{
    if (row < 0 || row >= m_window.size())
        return {};
    const RecordMsg &record = m_window.at(row);
    return { record.Datetime(), record.Id() };
}

namespace {

// The columns the history's rows show; the account and the uuid are left out.
const QString HistorySelect = QStringLiteral("select id, msgtype, msgid, send, read, ekid, name, content, datetime, "
                                             "msgstate, orgid, nodesplay, category, gtekidlist, sign from msgrecord");

void addBound(const MsgRecordTableModel::HistoryKey &bound, QString *sql, QVariantList *values)
{
    if (!bound.isSet())
        return;
    *sql += QStringLiteral(" and (datetime is null or datetime < ? or (datetime = ? and id <= ?))");
    *values << bound.datetime << bound.datetime << bound.id;
}

} // namespace

void MsgRecordTableModel::loadHistory(const QString &ekid, const QString &day, int first, int count, int total,
    const HistoryKey &bound)
{
    QVariantList values;
    QString sql = HistorySelect + historyWhere(ekid, day, &values);
    addBound(bound, &sql, &values);
    first = qMax(first, 0);
    count = qMax(qMin(count, total - first), 0);
    const int fromNewest = total - first - count;
    const bool nearerNewest = fromNewest < first;
    sql += (nearerNewest ? RecordOrder::newestFirst() : RecordOrder::oldestFirst()) + QStringLiteral("limit ? offset ?");
    values << count << (nearerNewest ? fromNewest : first);
    QMutexLocker locker(&m_mutex);
    fillWindow(sql, values, nearerNewest);
}

// The row value comparison is a range on the index, so the statement starts right at the key.
int MsgRecordTableModel::loadHistoryBeside(const QString &ekid, const QString &day, const HistoryKey &key, bool older,
    int count, const HistoryKey &bound)
{
    QVariantList values;
    QString sql = HistorySelect + historyWhere(ekid, day, &values);
    if (older) {
        sql += QStringLiteral(" and (datetime, id) < (?, ?)") + RecordOrder::newestFirst() + QStringLiteral("limit ?");
        values << key.datetime << key.id << count;
    } else {
        addBound(bound, &sql, &values);
        sql += QStringLiteral(" and (datetime, id) > (?, ?)") + RecordOrder::oldestFirst() + QStringLiteral("limit ?");
        values << key.datetime << key.id << count;
    }
    QMutexLocker locker(&m_mutex);
    fillWindow(sql, values, older);
    return m_window.size();
}
