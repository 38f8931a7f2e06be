#pragma once

#include <QString>

#include <utility>

// The one order of a conversation's records, in every list of both interfaces, in SQL and in
// memory alike: by time (the text of "datetime"), and within one time by row id, the order they
// were stored in, which is the order they came. A record with no time comes first, oldest first
// (SQLite's order of NULL).
namespace RecordOrder {

// Order clauses for a select of records.
inline QString newestFirst()
{
    return QStringLiteral(" order by datetime desc, id desc ");
}

inline QString oldestFirst()
{
    return QStringLiteral(" order by datetime, id ");
}

// A loaded record's place in the order (Record has Datetime() and Id()).
template <class Record>
std::pair<QString, int> keyOf(const Record &record)
{
    return { record.Datetime(), record.Id() };
}

// Whether a stands before b, oldest first.
template <class Record>
bool before(const Record &a, const Record &b)
{
    return keyOf(a) < keyOf(b);
}

} // namespace RecordOrder
