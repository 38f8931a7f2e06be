/*
 * Pairs one begin() with a single commit() or rollback(): m_open turns false before either call,
 * so the destructor's rollback() then does nothing.
 */
#include "sqltransaction.h"

#include "sqlconnections.h"

SqlTransaction::SqlTransaction(const QString &file)
    : m_file(file)
{
    SqlConnections::begin(m_file);
}

SqlTransaction::~SqlTransaction()
{
    rollback();
}

bool SqlTransaction::commit()
{
    if (!m_open)
        return false;
    m_open = false;
    return SqlConnections::commit(m_file);
}

void SqlTransaction::rollback()
{
    if (!m_open)
        return;
    m_open = false;
    SqlConnections::rollback(m_file);
}
