#pragma once

#include <QString>

// A transaction on the calling thread's connection to a database file, holding the writer lock
// (SqlConnections) for its whole life. Ends with commit(); when the object goes out of scope
// first, or anything inside failed, everything is rolled back.
class SqlTransaction
{
public:
    explicit SqlTransaction(const QString &file);
    ~SqlTransaction();
    SqlTransaction(const SqlTransaction &) = delete;
    SqlTransaction &operator=(const SqlTransaction &) = delete;

    // True when everything was committed (or, nested in an outer one, nothing has failed).
    bool commit();
    void rollback();

private:
    QString m_file;
    bool m_open = true;
};
