#pragma once

#include <QRecursiveMutex>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QVariantList>

#include <functional>
#include <memory>

class QSqlQuery;

// Per-thread SQLite connections and the process's one writer lock.
//
// Qt lets a connection be used only on the thread that opened it, so every thread that touches a
// database file gets a connection of its own to that file, opened on first use and closed when the
// thread ends. The file runs in WAL mode: readers on any connection never wait for a writer and
// see the last committed state. Writers are serialised by writeMutex() (recursive): a single
// statement holds it while it runs, a transaction from begin() to commit() or rollback(), so no
// writer ever waits on SQLite's own lock while holding one of ours, and a transaction never mixes
// with another thread's statements. The busy timeout only covers what the lock cannot (WAL
// checkpoints, another process on the same file).
//
// Transactions nest per thread and file: only the outermost begin() and commit() reach SQLite. A
// statement that fails while a transaction is open spoils it; its commit() then rolls everything
// back and answers false.
class SqlConnections
{
public:
    static const int BusyTimeoutMs = 10000;

    // The calling thread's connection to file; closed (open() failed) when the file cannot be
    // opened. The same file name always gives the same connection on one thread.
    static QSqlDatabase forThread(const QString &file);
    // Opens a connection added elsewhere (the one the item views read through) the way every
    // connection here is opened: busy timeout, WAL journal.
    static bool open(QSqlDatabase &db, bool readOnly = false);

    // Where the connections to file go from now on: target (a temporary database standing in, or
    // the file itself again), read only or not. Each thread opens its connection anew at its next
    // use outside a transaction; the one it leaves closes without moving its WAL into the file.
    static void setTarget(const QString &file, const QString &target, bool readOnly);
    static QString targetOf(const QString &file);
    // The file whose connections go to target; target itself when none does.
    static QString fileOf(const QString &target);
    // Whether a statement on file met damage (SQLite's corrupt or not-a-database): from then on no
    // statement that writes runs on it (it fails as refused) until it gets a target.
    static bool isDamaged(const QString &file);
    // Closes a connection without moving its WAL into the file.
    static void closeWithoutCheckpoint(QSqlDatabase &db);

    static QRecursiveMutex &writeMutex();

    // Closes the calling thread's connections now, as its end would (at exit, for the thread
    // that outlives the application object); a later use opens them again.
    static void closeThreadConnections();
    // The calling thread's connections leave moving the WAL into the file to checkpoint(): for a
    // thread that writes much at once, which would otherwise stop in the middle of its writing to
    // copy what it wrote (SQLite's automatic checkpoint at a commit that finds the WAL long).
    static void deferCheckpoints();
    // Moves into the file what the WAL holds and no reader still needs (a passive checkpoint), on
    // the calling thread's connection; false when it could not run.
    static bool checkpoint(const QString &file);

    // Locks writeMutex() until the matching commit() or rollback(); false when the transaction
    // could not begin (it still has to be ended).
    static bool begin(const QString &file);
    // Ends one level; the outermost commits, or rolls back when anything inside failed. True only
    // when everything was committed (or, inside, nothing has failed so far).
    static bool commit(const QString &file);
    // Ends one level and spoils the whole transaction.
    static void rollback(const QString &file);
    static bool inTransaction(const QString &file);
    // Runs work once the calling thread's outermost transaction on file has ended (committed or
    // rolled back), or at once when none is open: for what tells others the rows changed.
    static void whenEnded(const QString &file, std::function<void()> work);

    // Prepares sql on the query's connection, binds values in order and runs it. A failure is
    // logged under module with the SQL error text (never the values) and spoils the thread's open
    // transaction on file.
    static bool exec(
        QSqlQuery &query, const QString &sql, const QVariantList &values, const QString &file, const QString &module);
    // The same for a statement that returns no rows, prepared once per thread and kept.
    static bool execWrite(const QString &sql, const QVariantList &values, const QString &file, const QString &module);
    // The first column of the first row of a query, prepared once per thread and kept; invalid when
    // there is no row or the query fails (logged as above).
    static QVariant firstValue(const QString &sql, const QVariantList &values, const QString &file, const QString &module);
    // Every row of a query, prepared once per thread and kept, handed to read in order; false when
    // the query fails (logged as above). read must run no statement of the same text.
    static bool eachRow(const QString &sql, const QVariantList &values, const QString &file, const QString &module,
        const std::function<void(const QSqlQuery &row)> &read);
    // One write statement run for many rows in a row on the calling thread (a merge), as
    // execWrite runs it, its connection and kept statement looked up once; it stays kept while
    // this lives.
    class RepeatedWrite
    {
    public:
        RepeatedWrite(const QString &sql, const QString &file, const QString &module);
        ~RepeatedWrite();
        RepeatedWrite(const RepeatedWrite &) = delete;
        RepeatedWrite &operator=(const RepeatedWrite &) = delete;
        bool run(const QVariantList &values);

    private:
        struct Private;
        std::unique_ptr<Private> d;
    };
    // The same until read answers false.
    static bool rowsWhile(const QString &sql, const QVariantList &values, const QString &file, const QString &module,
        const std::function<bool(const QSqlQuery &row)> &read);

    // The SQLite codes of a file that refuses writes: full, read-only, I/O error, damaged (a
    // malformed page, or no database at all).
    enum Refusal { Full = 13, ReadOnly = 8, IoError = 10, Corrupt = 11, NotADatabase = 26 };
    // Called (on the failing thread) with the SQLite code when the files start refusing writes:
    // once, until writes succeed again a minute after the last refusal.
    static void setRefusalListener(std::function<void(int code)> listener);
    // The SQLite code of a failed statement's error when it is one of the refusals, else 0.
    static int refusalOf(const QSqlError &error);
    // Whether the file takes writes again: a transaction that needs new pages (a table filled
    // and dropped) is committed. Clears the refusal when it is. False inside a transaction of the
    // calling thread.
    static bool takesWritesAgain(const QString &file);
    // A refusal found other than by a failing statement (a file that could not be opened at all):
    // told to the listener like one.
    static void noteRefusal(int code);
};
