#pragma once

#include <QByteArray>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>

#include <sqlite3.h>

// Counts the rows that the statements of one connection beginning with a text give while it
// lives: the reads a piece of work makes, whatever the machine's load. One counter per connection
// at a time (SQLite keeps one trace per connection).
class SqlRowCounter
{
public:
    SqlRowCounter(const QSqlDatabase &database, QByteArray statementStart)
        : m_start(std::move(statementStart))
        , m_connection(connectionOf(database))
    {
        if (m_connection)
            sqlite3_trace_v2(m_connection, SQLITE_TRACE_ROW, &SqlRowCounter::onRow, this);
    }
    ~SqlRowCounter()
    {
        if (m_connection)
            sqlite3_trace_v2(m_connection, 0, nullptr, nullptr);
    }
    SqlRowCounter(const SqlRowCounter &) = delete;
    SqlRowCounter &operator=(const SqlRowCounter &) = delete;

    bool attached() const { return m_connection != nullptr; }
    qint64 rows() const { return m_rows; }

private:
    static sqlite3 *connectionOf(const QSqlDatabase &database)
    {
        const QVariant handle = database.driver() ? database.driver()->handle() : QVariant();
        return handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0
            ? *static_cast<sqlite3 *const *>(handle.data())
            : nullptr;
    }

    static int onRow(unsigned, void *context, void *statement, void *)
    {
        auto *self = static_cast<SqlRowCounter *>(context);
        const char *sql = sqlite3_sql(static_cast<sqlite3_stmt *>(statement));
        if (sql && qstrncmp(sql, self->m_start.constData(), uint(self->m_start.size())) == 0)
            ++self->m_rows;
        return 0;
    }

    QByteArray m_start;
    sqlite3 *m_connection;
    qint64 m_rows = 0;
};
