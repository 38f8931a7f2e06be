#pragma once

#include "csqltablemodel.h"
#include "datamanager.h"
#include "recordorder.h"

#include <QMutexLocker>
#include <QSet>
#include <QSqlRecord>
#include <QVector>

#include <algorithm>
#include <deque>
#include <utility>

// The loaded rows of a record window: grows at either end without moving the rows it holds (a
// conversation's window takes every text that arrives while it is shown), and knows the ids it
// holds.
template <class Record>
class RecordRows
{
public:
    bool isEmpty() const { return m_rows.empty(); }
    int size() const { return int(m_rows.size()); }
    const Record &at(int row) const { return m_rows[std::size_t(row)]; }
    // A row to change in place; its id must stay.
    Record &operator[](int row) { return m_rows[std::size_t(row)]; }
    bool holds(int id) const { return m_ids.contains(id); }

    void assign(const QVector<Record> &rows)
    {
        m_rows.assign(rows.begin(), rows.end());
        m_ids.clear();
        for (const Record &record : rows)
            m_ids.insert(record.Id());
    }
    template <class Iterator>
    void insert(int at, Iterator first, Iterator last)
    {
        for (Iterator it = first; it != last; ++it)
            m_ids.insert(it->Id());
        m_rows.insert(m_rows.begin() + at, first, last);
    }
    void insert(int at, const Record &record) { insert(at, &record, &record + 1); }
    void remove(int row)
    {
        m_ids.remove(at(row).Id());
        m_rows.erase(m_rows.begin() + row);
    }
    void replace(int row, const Record &record)
    {
        m_ids.remove(at(row).Id());
        m_ids.insert(record.Id());
        m_rows[std::size_t(row)] = record;
    }
    void clear()
    {
        m_rows.clear();
        m_ids.clear();
    }
    // Moves a row to stand before the row that is at `before` now.
    void move(int row, int before)
    {
        Record record = std::move(m_rows[std::size_t(row)]);
        m_rows.erase(m_rows.begin() + row);
        m_rows.insert(m_rows.begin() + (before > row ? before - 1 : before), std::move(record));
    }

    typename std::deque<Record>::const_iterator begin() const { return m_rows.begin(); }
    typename std::deque<Record>::const_iterator end() const { return m_rows.end(); }

private:
    std::deque<Record> m_rows;
    QSet<int> m_ids;
};

// Base of the record tables whose list models show a window of one conversation's rows, loaded
// page by page, instead of the table's selected rows (the registry's instance runs statements
// only and keeps the window empty). Record is the row class (with Datetime()); the subclass
// names its columns in roleNames(), from IdRole up, and reads and writes a record's fields.
//
// The window and its earliest-time mark are guarded by m_mutex.
template <class Record>
class RecordWindowTableModel : public CSqlTableModel
{
public:
    RecordWindowTableModel(const QString &table, QSqlDatabase db, QObject *parent)
        : CSqlTableModel(table, db, parent)
        , m_earliest(noMark())
    {
    }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        if (parent.isValid())
            return 0;
        return m_window.isEmpty() ? CSqlTableModel::rowCount(parent) : m_window.size();
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (m_window.isEmpty())
            return CSqlTableModel::data(index, role);
        if (!index.isValid() || index.row() >= m_window.size())
            return QVariant();
        return fieldOf(m_window.at(index.row()), role);
    }

    // A loaded record, null past the window; valid until the window next changes (a reset or
    // dataChanged of this model).
    const Record *recordAt(int row) const { return row >= 0 && row < m_window.size() ? &m_window.at(row) : nullptr; }

    // The window's row of a record id; -1 when it is not loaded. Looked for from both ends at
    // once: what is asked for is mostly new, or among the oldest loaded.
    int rowOfRecord(int id) const
    {
        if (!m_window.holds(id))
            return -1;
        for (int low = 0, high = m_window.size() - 1; low <= high; ++low, --high) {
            if (m_window.at(low).Id() == id)
                return low;
            if (m_window.at(high).Id() == id)
                return high;
        }
        return -1;
    }

    // A record of the conversation was given that time since (a sent file takes the file server's):
    // the next reload reaches back to it, however far before the window's earliest row it lies.
    void reachBackTo(const QString &datetime)
    {
        QMutexLocker locker(&m_mutex);
        if (!m_window.isEmpty())
            lowerEarliestMark(datetime);
    }

    // Drops one row of the window; the table is not written.
    void dropRow(int row)
    {
        if (row < 0 || row >= m_window.size())
            return;
        this->beginRemoveRows(QModelIndex(), row, row);
        m_window.remove(row);
        ++m_windowChanges;
        this->endRemoveRows();
    }

    // Changes the window's record only; the table is not written.
    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        if (!index.isValid() || index.row() >= m_window.size())
            return false;
        ++m_windowChanges;
        Record record = m_window.at(index.row());
        if (setFieldOf(record, role, value)) {
            m_window.replace(index.row(), record);
            emit dataChanged(this->index(index.row(), 0), this->index(index.row(), columnCount() - 1), { role });
        }
        return true;
    }

    // Where a loaded row whose time changed stands in the window's order (RecordOrder), as the row
    // it goes before in the window as it is now (a move's destination); the row itself or the next
    // when it stands there already.
    int placeByTime(int row, bool oldestFirst) const
    {
        const auto before = [&](int a, int b) { return inWindowOrder(m_window.at(a), m_window.at(b), oldestFirst); };
        int to = row;
        while (to > 0 && before(row, to - 1))
            --to;
        if (to < row)
            return to;
        to = row + 1;
        while (to < m_window.size() && before(to, row))
            ++to;
        return to;
    }

    // Moves a loaded row before the row at `before` (see placeByTime); the table is not written.
    void moveLoadedRow(int row, int before)
    {
        if (before == row || before == row + 1)
            return;
        this->beginMoveRows(QModelIndex(), row, row, QModelIndex(), before);
        m_window.move(row, before);
        ++m_windowChanges;
        this->endMoveRows();
    }

protected:
    static constexpr int FirstPageAtLeast = 3;
    // The role of the row id, the first column.
    static constexpr int IdColumnRole = Qt::UserRole + 1;

    virtual QVariant fieldOf(const Record &record, int role) const = 0;
    // False for a role that is not a column.
    virtual bool setFieldOf(Record &record, int role, const QVariant &value) const = 0;

    // The current organisation; before an organisation log-in the empty text, not NULL, which
    // would match nothing.
    static QString orgId()
    {
        const QString id = DataManager::getInstance()->orgId();
        return id.isNull() ? QStringLiteral("") : id;
    }

    // Replaces the window with the rows of a query that gives the newest first.
    void fillWindow(const QString &sql, const QVariantList &values, bool oldestFirst)
    {
        QVector<Record> rows;
        const QHash<int, int> *columns = nullptr;
        eachRow(sql, values, [&](const QSqlQuery &row) {
            if (!columns)
                columns = &columnsOf(sql, row);
            rows.append(readRecord(row, *columns));
        });
        if (oldestFirst)
            std::reverse(rows.begin(), rows.end());
        this->beginResetModel();
        m_window.assign(rows);
        ++m_windowChanges;
        this->endResetModel();
    }

    // select: the conversation's visible rows ("select * from ... where ..."), order: its order
    // newest first. Loads the first page (every unread row, at least FirstPageAtLeast) while the
    // window holds one row or none, else reloads back to the earliest row loaded, taking in what
    // arrived since.
    void loadWindow(const QString &select, QVariantList values, const QString &order, int unread, bool oldestFirst)
    {
        if (m_window.size() > 1) {
            values << m_earliest;
            fillWindow(select + QStringLiteral(" and datetime >= ? ") + order, values, oldestFirst);
            return;
        }
        values << qMax(unread, FirstPageAtLeast);
        fillWindow(select + QLatin1Char(' ') + order + QStringLiteral(" limit ?"), values, oldestFirst);
    }

    // Loads count rows more; the number the window grew by. The window keeps the rows it has and
    // reads only older ones: those before its oldest time, and those at that time it lacks.
    int growWindow(const QString &select, QVariantList values, const QString &order, int count, bool oldestFirst)
    {
        const int before = m_window.size();
        const QString oldest = before > 0 ? oldestTime() : QString();
        if (oldest.isNull()) {
            values << before + count;
            fillWindow(select + QLatin1Char(' ') + order + QStringLiteral(" limit ?"), values, oldestFirst);
            return m_window.size() - before;
        }
        const QSet<int> atOldest = idsAt(oldest);
        // Those of the oldest time and before, then those with no time (last in the order): each
        // read from where the window ends, however much it holds.
        QVector<Record> older;
        readOlder(select + QStringLiteral(" and datetime <= ? ") + order + QStringLiteral(" limit ?"),
            values + QVariantList { oldest, count + atOldest.size() }, atOldest, count, older);
        if (older.size() < count) {
            readOlder(select + QStringLiteral(" and datetime is null ") + order + QStringLiteral(" limit ?"),
                values + QVariantList { count - older.size() }, {}, count, older);
        }
        if (older.isEmpty())
            return 0;
        // Inserted where they go: the rows loaded keep their place in the views.
        if (oldestFirst) {
            std::reverse(older.begin(), older.end());
            this->beginInsertRows(QModelIndex(), 0, older.size() - 1);
            m_window.insert(0, older.begin(), older.end());
        } else {
            this->beginInsertRows(QModelIndex(), before, before + older.size() - 1);
            m_window.insert(before, older.begin(), older.end());
        }
        ++m_windowChanges;
        this->endInsertRows();
        return older.size();
    }


    // Whether the conversation (select: its visible rows, as for growWindow) has rows older than
    // the window holds: more of its oldest time, older ones or ones with no time.
    bool hasRowsBeyondWindow(const QString &select, const QVariantList &values) const
    {
        const QString oldest = m_window.isEmpty() ? QString() : oldestTime();
        if (oldest.isNull()) {
            // Counted only as far as one past the window: that answers the question.
            return m_window.size() < countAtMost(select, values, m_window.size() + 1);
        }
        const int atOldest = idsAt(oldest).size();
        return countAtMost(select + QStringLiteral(" and datetime <= ?"), values + QVariantList { oldest }, atOldest + 1)
            > atOldest
            || countAtMost(select + QStringLiteral(" and datetime is null"), values, 1) > 0;
    }

    // Reads the rows of a query that wanted keeps (by id), records stored after those loaded, into
    // the window where their times put them, beside the rows of the same time as their ids do,
    // leaving out those already loaded and those older than the window reaches back (as a reload
    // would): rows inserted, the others stay. The number taken in.
    int takeIntoWindow(
        const QString &sql, const QVariantList &values, bool oldestFirst, const std::function<bool(int id)> &wanted)
    {
        const QString reach = m_earliest;
        QVector<Record> rows;
        const QHash<int, int> *columns = nullptr;
        eachRow(sql, values, [&](const QSqlQuery &row) {
            if (!columns)
                columns = &columnsOf(sql, row);
            const int id = row.value(columns->value(IdColumnRole, -1)).toInt();
            if (!wanted(id) || m_window.holds(id))
                return;
            // Older than the window reaches, it stays out of a reload as well.
            const Record record = readFields(row, *columns);
            if (record.Datetime() >= reach)
                rows.append(record);
        });
        for (const Record &record : qAsConst(rows))
            lowerEarliestMark(record.Datetime());
        // The order of a reload.
        std::sort(rows.begin(), rows.end(),
            [oldestFirst](const Record &a, const Record &b) { return inWindowOrder(a, b, oldestFirst); });
        // From the newest end of the window: what just arrived goes there, mostly.
        int row = 0;
        while (row < rows.size()) {
            const int at = placeInWindow(rows.at(row), oldestFirst);
            int end = row + 1;
            while (end < rows.size() && placeInWindow(rows.at(end), oldestFirst) == at)
                ++end;
            this->beginInsertRows(QModelIndex(), at, at + end - row - 1);
            m_window.insert(at, rows.cbegin() + row, rows.cbegin() + end);
            ++m_windowChanges;
            this->endInsertRows();
            row = end;
        }
        return rows.size();
    }

    void emptyWindow()
    {
        QMutexLocker locker(&m_mutex);
        if (m_window.isEmpty())
            return;
        this->beginResetModel();
        m_window.clear();
        ++m_windowChanges;
        this->endResetModel();
    }

    void lowerEarliestMark(const QString &datetime)
    {
        if (m_earliest == noMark() || datetime < m_earliest)
            m_earliest = datetime;
    }

    RecordRows<Record> m_window;
    QString m_earliest;
    // Counts the changes of the window's rows and of their fields other than through the
    // subclass's own writes, for what the subclass keeps about the window.
    quint64 m_windowChanges = 0;

private:
    mutable QHash<QString, QHash<int, int>> m_columns;

    // The mark before anything was loaded.
    static QString noMark() { return QStringLiteral("0"); }

    // The column of each role in a query's rows, worked out once per statement text.
    const QHash<int, int> &columnsOf(const QString &sql, const QSqlQuery &query) const
    {
        auto known = m_columns.constFind(sql);
        if (known != m_columns.constEnd())
            return *known;
        const QHash<int, QByteArray> names = roleNames();
        QHash<int, int> columns;
        const QSqlRecord layout = query.record();
        for (auto name = names.cbegin(); name != names.cend(); ++name)
            columns.insert(name.key(), layout.indexOf(QString::fromLatin1(name.value())));
        if (m_columns.size() >= 64)
            m_columns.clear();
        return *m_columns.insert(sql, columns);
    }

    // Whether a stands before b in the window, whichever end it starts with.
    static bool inWindowOrder(const Record &a, const Record &b, bool oldestFirst)
    {
        return oldestFirst ? RecordOrder::before(a, b) : RecordOrder::before(b, a);
    }

    // Where a record not loaded goes in the window's order, looked for from the newest end.
    int placeInWindow(const Record &record, bool oldestFirst) const
    {
        if (oldestFirst) {
            int at = m_window.size();
            while (at > 0 && RecordOrder::before(record, m_window.at(at - 1)))
                --at;
            return at;
        }
        int at = 0;
        while (at < m_window.size() && RecordOrder::before(record, m_window.at(at)))
            ++at;
        return at;
    }

    // The window's records of that time.
    QSet<int> idsAt(const QString &time) const
    {
        QSet<int> ids;
        for (const Record &record : m_window) {
            if (record.Datetime() == time)
                ids.insert(record.Id());
        }
        return ids;
    }

    // Appends the rows of a query, older ones for the window, leaving out those of skipped, until
    // it holds count.
    void readOlder(
        const QString &sql, const QVariantList &values, const QSet<int> &skipped, int count, QVector<Record> &older)
    {
        const QHash<int, int> *columns = nullptr;
        eachRow(sql, values, [&](const QSqlQuery &row) {
            if (older.size() >= count)
                return;
            if (!columns)
                columns = &columnsOf(sql, row);
            const Record record = readRecord(row, *columns);
            if (!skipped.contains(record.Id()))
                older.append(record);
        });
    }

    // The rows of a query, counted no further than limit.
    int countAtMost(const QString &select, const QVariantList &values, int limit) const
    {
        return this->firstValue(QStringLiteral("select count(*) from (") + select + QStringLiteral(" limit ?)"),
            values + QVariantList { limit })
            .toInt();
    }

    // The oldest time in the window; null when a row has none (the window is then read again).
    QString oldestTime() const
    {
        QString oldest;
        for (const Record &record : m_window) {
            const QString time = record.Datetime();
            if (time.isNull())
                return QString();
            if (oldest.isNull() || time < oldest)
                oldest = time;
        }
        return oldest;
    }

    Record readFields(const QSqlQuery &query, const QHash<int, int> &columns) const
    {
        Record record;
        for (auto column = columns.cbegin(); column != columns.cend(); ++column)
            setFieldOf(record, column.key(), column.value() < 0 ? QVariant() : query.value(column.value()));
        return record;
    }

    Record readRecord(const QSqlQuery &query, const QHash<int, int> &columns)
    {
        const Record record = readFields(query, columns);
        lowerEarliestMark(record.Datetime());
        return record;
    }
};
