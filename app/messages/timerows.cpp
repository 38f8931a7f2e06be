/*
 * Computes which records get a time row by sorting the model's rows by time and id and walking
 * them once. Model signals only set a stale flag and queue announce(); the walk itself runs
 * lazily, in shownAt() or in announce(), whichever comes first. recompute() collects the ids whose
 * mark flipped in m_changed, and announce() translates them to current rows and emits
 * marksChanged().
 */
#include "timerows.h"

#include <QAbstractItemModel>
#include <QMetaObject>

#include <algorithm>

namespace {

// A stored time, ISO text with 'T' or a blank before the clock.
QDateTime storedTime(const QVariant &value)
{
    if (value.type() == QVariant::DateTime)
        return value.toDateTime();
    QString text = value.toString();
    // In "2024-03-05 10:15:00" the blank sits at index 10, right after the ten characters of the
    // date.
    if (text.size() > 10 && text.at(10) == QLatin1Char(' '))
        text[10] = QLatin1Char('T');
    return QDateTime::fromString(text, Qt::ISODateWithMs);
}

} // namespace

bool TimeRows::takesTimeRow(const QDateTime &lastTimeRow, const QDateTime &time)
{
    // secsTo() is negative for a time before the last time row, so such a record gets none;
    // exactly 300 seconds is enough.
    return !lastTimeRow.isValid() || lastTimeRow.secsTo(time) >= IntervalSecs;
}

QVector<bool> TimeRows::marksOf(const QVector<QDateTime> &times)
{
    // Seconds 0, 200, 310, 500 and 620 give true, false, true, false, true: 310 is measured from
    // 0, and 620 from 310.
    QVector<bool> marks;
    marks.reserve(times.size());
    QDateTime last;
    for (const QDateTime &time : times) {
        const bool shown = takesTimeRow(last, time);
        if (shown)
            last = time;
        marks.append(shown);
    }
    return marks;
}

TimeRows::TimeRows(QAbstractItemModel *model, int idRole, int timeRole)
    : QObject(model)
    , m_model(model)
    , m_idRole(idRole)
    , m_timeRole(timeRole)
{
    connect(model, &QAbstractItemModel::modelReset, this, &TimeRows::markStale);
    connect(model, &QAbstractItemModel::rowsInserted, this, &TimeRows::markJoined);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &TimeRows::markStale);
    connect(model, &QAbstractItemModel::rowsMoved, this, &TimeRows::markStale);
    connect(model, &QAbstractItemModel::layoutChanged, this, &TimeRows::markStale);
    connect(model, &QAbstractItemModel::dataChanged, this,
        [this](const QModelIndex &, const QModelIndex &, const QVector<int> &roles) {
            // Views may answer marksChanged() with a dataChanged of their own; without
            // m_announcing that would mark everything stale again and loop.
            if (!m_announcing && (roles.isEmpty() || roles.contains(m_timeRole)))
                markStale();
        });
}

bool TimeRows::shownAt(int row)
{
    if (m_stale)
        recompute();
    return m_marks.value(m_model->index(row, 0).data(m_idRole).toInt(), true);
}

// The change is told once the turn that made it is over: a burst of records joins in one pass.
void TimeRows::markStale()
{
    // Cleared even when already stale: a reset or move after a join in the same turn cancels the
    // keeping of old time rows.
    m_onlyJoined = false;
    if (m_stale)
        return;
    m_stale = true;
    QMetaObject::invokeMethod(this, &TimeRows::announce, Qt::QueuedConnection);
}

void TimeRows::markJoined()
{
    // A pending full change must not be downgraded to a join. m_stale also starts true, so nothing
    // is queued until the marks were first read.
    if (m_stale)
        return;
    m_stale = true;
    m_onlyJoined = true;
    QMetaObject::invokeMethod(this, &TimeRows::announce, Qt::QueuedConnection);
}

void TimeRows::recompute()
{
    struct Entry
    {
        QDateTime time;
        int id;
        int row;
    };
    QVector<Entry> entries;
    const int rows = m_model->rowCount();
    entries.reserve(rows);
    for (int row = 0; row < rows; ++row) {
        const QModelIndex index = m_model->index(row, 0);
        entries.append({ storedTime(index.data(m_timeRole)), index.data(m_idRole).toInt(), row });
    }
    std::sort(entries.begin(), entries.end(),
        [](const Entry &a, const Entry &b) { return a.time != b.time ? a.time < b.time : a.id < b.id; });
    QVector<bool> marks;
    marks.reserve(entries.size());
    QDateTime last;
    for (const Entry &entry : qAsConst(entries)) {
        // With a marked record at 10:00 and an older one paged in at 09:58, the older one becomes
        // first and gets a row, yet 10:00 keeps its own although only 120 seconds lie between.
        const bool shown = takesTimeRow(last, entry.time) || (m_onlyJoined && m_marks.value(entry.id, false));
        if (shown)
            last = entry.time;
        marks.append(shown);
    }
    QHash<int, bool> kept;
    m_rows.clear();
    for (int i = 0; i < entries.size(); ++i) {
        const int id = entries.at(i).id;
        kept.insert(id, marks.at(i));
        m_rows.insert(id, entries.at(i).row);
        const auto old = m_marks.constFind(id);
        // New ids are not reported, having had no earlier mark to differ from.
        if (old != m_marks.constEnd() && *old != marks.at(i) && !m_changed.contains(id))
            m_changed.append(id);
    }
    m_marks = kept;
    m_stale = false;
    m_onlyJoined = false;
}

void TimeRows::announce()
{
    if (m_stale)
        recompute();
    // Taken and cleared before emitting, because a receiver may call shownAt(), whose recompute()
    // can append to m_changed.
    const QVector<int> changed = m_changed;
    m_changed.clear();
    m_announcing = true;
    for (int id : changed) {
        const auto row = m_rows.constFind(id);
        // A record removed since its mark changed has no row any more and is passed over.
        if (row != m_rows.constEnd())
            emit marksChanged(*row, *row);
    }
    m_announcing = false;
}
