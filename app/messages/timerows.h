#pragma once

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QVector>

class QAbstractItemModel;

// Which records of a conversation view get a time row above them, as the widget pane draws them:
// in the order of the records' times (and ids), the first record gets one and each later record
// that lies at least 300 seconds after the last time row does; a record earlier than the last time
// row gets none, however far from the record before it. Kept for one list model (its rows in any
// order, newest or oldest first), read again after each change of its rows or of a record's time;
// the rows whose mark changed are told together, once the change is over. Records that join (older
// ones paged in, newer ones arriving) leave the time rows of the others where they are, as the
// widget pane's rows stay: the record that was the first keeps its time row.
class TimeRows : public QObject
{
    Q_OBJECT

public:
    static const int IntervalSecs = 300;
    // Whether a record at `time` gets a time row after the last one at `lastTimeRow` (null: none yet).
    static bool takesTimeRow(const QDateTime &lastTimeRow, const QDateTime &time);
    // The marks of records in the order of their times, oldest first.
    static QVector<bool> marksOf(const QVector<QDateTime> &times);

    // The model's rows carry the record's id at `idRole` and its stored time (ISO text) at
    // `timeRole`; a change of `timeRole` reorders the marks.
    TimeRows(QAbstractItemModel *model, int idRole, int timeRole);

    // Whether the record at that row of the model gets a time row.
    bool shownAt(int row);

signals:
    // Rows of the model whose mark changed since the views last read them.
    void marksChanged(int first, int last);

private:
    void markStale();
    void markJoined();
    void recompute();
    void announce();

    QAbstractItemModel *m_model;
    int m_idRole;
    int m_timeRole;
    bool m_stale = true;
    // Only records joined since the marks were read: the time rows already drawn stay.
    bool m_onlyJoined = false;
    bool m_announcing = false;
    // By record id: its mark, and its row when the marks were read.
    QHash<int, bool> m_marks;
    QHash<int, int> m_rows;
    // Records whose mark changed since they were told.
    QVector<int> m_changed;
};
