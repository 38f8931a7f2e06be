#pragma once

#include <QByteArray>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>

#include <sqlite3.h>

// Counts the rows that the statements of one connection beginning with a text give while it
// lives, and the steps SQLite took for them (an index walked past rows it did not give counts
// there): the reads a piece of work makes, whatever the machine's load. One counter per connection
// at a time (SQLite keeps one trace per connection).
class SqlRowCounter
{
public:
    SqlRowCounter(const QSqlDatabase &database, QByteArray statementStart)
        : m_start(std::move(statementStart))
        , m_connection(connectionOf(database))
    {
        if (!m_connection)
            return;
        // A statement kept prepared counts its steps from its first run: from now on here.
        for (sqlite3_stmt *kept = sqlite3_next_stmt(m_connection, nullptr); kept; kept = sqlite3_next_stmt(m_connection, kept))
            sqlite3_stmt_status(kept, SQLITE_STMTSTATUS_VM_STEP, 1);
        sqlite3_trace_v2(m_connection, SQLITE_TRACE_ROW | SQLITE_TRACE_PROFILE, &SqlRowCounter::onTrace, this);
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
    // The steps of the statements finished so far.
    qint64 steps() const { return m_steps; }
    // The statements finished so far.
    qint64 statements() const { return m_statements; }

private:
    static sqlite3 *connectionOf(const QSqlDatabase &database)
    {
        const QVariant handle = database.driver() ? database.driver()->handle() : QVariant();
        return handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0
            ? *static_cast<sqlite3 *const *>(handle.data())
            : nullptr;
    }

    static int onTrace(unsigned event, void *context, void *statement, void *)
    {
        auto *self = static_cast<SqlRowCounter *>(context);
        auto *prepared = static_cast<sqlite3_stmt *>(statement);
        const char *sql = sqlite3_sql(prepared);
        if (!sql || qstrncmp(sql, self->m_start.constData(), uint(self->m_start.size())) != 0)
            return 0;
        if (event == SQLITE_TRACE_ROW)
            ++self->m_rows;
        else {
            self->m_steps += sqlite3_stmt_status(prepared, SQLITE_STMTSTATUS_VM_STEP, 1);
            ++self->m_statements;
        }
        return 0;
    }

    QByteArray m_start;
    sqlite3 *m_connection;
    qint64 m_rows = 0;
    qint64 m_steps = 0;
    qint64 m_statements = 0;
};
