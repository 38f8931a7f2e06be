#include "sqlconnections.h"

#include "eklog.h"

#include <QAtomicInt>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QThreadStorage>

#include <atomic>
#include <chrono>

namespace {

const QString LogModule = QStringLiteral("CDatabase");

const int KeptStatements = 64;

// Whether the files refuse writes: set by the first refusal (which tells the listener), cleared by
// a write that succeeds once a minute has passed without a refusal (a full file still takes the
// writes that fit its pages).
std::atomic<bool> refusing { false };
std::atomic<qint64> lastRefusalMs { 0 };
const qint64 QuietMs = 60000;

qint64 steadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::function<void(int)> &refusalListener()
{
    static std::function<void(int)> listener;
    return listener;
}

void noteOutcome(const QSqlError &error, bool ok, bool write)
{
    if (ok) {
        if (write && refusing.load() && steadyMs() - lastRefusalMs.load() >= QuietMs)
            refusing = false;
        return;
    }
    const int code = SqlConnections::refusalOf(error);
    if (code != 0)
        SqlConnections::noteRefusal(code);
}

struct ThreadConnection
{
    QSqlDatabase db;
    QString name;
    int depth = 0;
    bool begun = false;
    bool failed = false;
    // Prepared write statements by their text.
    QHash<QString, QSqlQuery *> statements;

    void forgetStatements()
    {
        qDeleteAll(statements);
        statements.clear();
    }
};

void runQuietly(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery query(db);
    query.exec(sql);
}

bool runLogged(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery query(db);
    const bool ok = query.exec(sql);
    noteOutcome(query.lastError(), ok, sql == QLatin1String("COMMIT"));
    if (ok)
        return true;
    EkLog_Error(LogModule, QStringLiteral("%1: %2").arg(sql, query.lastError().text()));
    return false;
}

// The connections of one thread, by file name; closed and removed when the thread ends.
class ThreadConnections
{
public:
    ~ThreadConnections() { closeAll(); }

    void closeAll()
    {
        for (ThreadConnection &connection : m_connections) {
            // A transaction left open by a thread that ended: undo it and free the writer lock.
            if (connection.depth > 0) {
                if (connection.begun)
                    runQuietly(connection.db, QStringLiteral("ROLLBACK"));
                while (connection.depth-- > 0)
                    SqlConnections::writeMutex().unlock();
            }
            connection.forgetStatements();
            connection.db.close();
            connection.db = QSqlDatabase();
            QSqlDatabase::removeDatabase(connection.name);
        }
        m_connections.clear();
    }

    ThreadConnection &get(const QString &file)
    {
        auto it = m_connections.find(file);
        if (it == m_connections.end()) {
            static QAtomicInt serial;
            ThreadConnection connection;
            connection.name = QStringLiteral("%1#thread%2").arg(file).arg(serial.fetchAndAddRelaxed(1));
            connection.db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection.name);
            connection.db.setDatabaseName(file);
            it = m_connections.insert(file, connection);
        }
        if (!it->db.isOpen())
            it->forgetStatements();
        if (!it->db.isOpen() && !SqlConnections::open(it->db))
            EkLog_Error(LogModule, QStringLiteral("open database failed! %1").arg(it->db.lastError().text()));
        return *it;
    }

    ThreadConnection *find(const QString &file)
    {
        auto it = m_connections.find(file);
        return it == m_connections.end() ? nullptr : &*it;
    }

private:
    QHash<QString, ThreadConnection> m_connections;
};

ThreadConnections &threadConnections()
{
    static QThreadStorage<ThreadConnections *> storage;
    if (!storage.hasLocalData())
        storage.setLocalData(new ThreadConnections);
    return *storage.localData();
}

} // namespace

QRecursiveMutex &SqlConnections::writeMutex()
{
    static QRecursiveMutex mutex;
    return mutex;
}

void SqlConnections::closeThreadConnections()
{
    threadConnections().closeAll();
}

bool SqlConnections::open(QSqlDatabase &db)
{
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(BusyTimeoutMs));
    if (!db.open())
        return false;
    // Kept in the file; a file that cannot use WAL stays in its old mode and is only slower.
    runQuietly(db, QStringLiteral("PRAGMA journal_mode=WAL"));
    runQuietly(db, QStringLiteral("PRAGMA synchronous=NORMAL"));
    return true;
}

QSqlDatabase SqlConnections::forThread(const QString &file)
{
    return threadConnections().get(file).db;
}

bool SqlConnections::begin(const QString &file)
{
    writeMutex().lock();
    ThreadConnection &connection = threadConnections().get(file);
    if (connection.depth++ == 0) {
        connection.begun = runLogged(connection.db, QStringLiteral("BEGIN IMMEDIATE"));
        connection.failed = !connection.begun;
    }
    return !connection.failed;
}

bool SqlConnections::commit(const QString &file)
{
    ThreadConnection *connection = threadConnections().find(file);
    if (!connection || connection->depth == 0) {
        EkLog_Error(LogModule, QStringLiteral("commit without a transaction"));
        return false;
    }
    bool ok = !connection->failed;
    if (--connection->depth == 0) {
        if (connection->begun) {
            if (ok)
                ok = runLogged(connection->db, QStringLiteral("COMMIT"));
            if (!ok)
                runLogged(connection->db, QStringLiteral("ROLLBACK"));
        }
        connection->begun = false;
        connection->failed = false;
    }
    writeMutex().unlock();
    return ok;
}

void SqlConnections::rollback(const QString &file)
{
    ThreadConnection *connection = threadConnections().find(file);
    if (!connection || connection->depth == 0)
        return;
    connection->failed = true;
    if (--connection->depth == 0) {
        if (connection->begun)
            runLogged(connection->db, QStringLiteral("ROLLBACK"));
        connection->begun = false;
        connection->failed = false;
    }
    writeMutex().unlock();
}

bool SqlConnections::inTransaction(const QString &file)
{
    ThreadConnection *connection = threadConnections().find(file);
    return connection && connection->depth > 0;
}

namespace {

bool failed(const QSqlQuery &query, const QString &sql, const QString &module, ThreadConnection *connection)
{
    noteOutcome(query.lastError(), false, true);
    EkLog_Error(module, QStringLiteral("%1: %2").arg(sql, query.lastError().text()));
    if (connection && connection->depth > 0)
        connection->failed = true;
    return false;
}

// The thread's kept statement for sql, prepared on first use; null (and logged) when it does not
// prepare.
QSqlQuery *keptStatement(ThreadConnection &connection, const QString &sql, const QString &module)
{
    QSqlQuery *query = connection.statements.value(sql);
    if (query)
        return query;
    if (connection.statements.size() >= KeptStatements)
        connection.forgetStatements();
    query = new QSqlQuery(connection.db);
    query->setForwardOnly(true);
    if (!query->prepare(sql)) {
        failed(*query, sql, module, &connection);
        delete query;
        return nullptr;
    }
    connection.statements.insert(sql, query);
    return query;
}

// Binds values in order and runs the kept statement.
bool runKept(QSqlQuery *query, ThreadConnection &connection, const QString &sql, const QVariantList &values,
    const QString &module)
{
    for (int i = 0; i < values.size(); ++i)
        query->bindValue(i, values.at(i));
    const bool ok = query->exec();
    if (!ok)
        failed(*query, sql, module, &connection);
    else
        noteOutcome(QSqlError(), true, !query->isSelect());
    return ok;
}

} // namespace

bool SqlConnections::execWrite(
    const QString &sql, const QVariantList &values, const QString &file, const QString &module)
{
    ThreadConnection &connection = threadConnections().get(file);
    QSqlQuery *query = keptStatement(connection, sql, module);
    if (!query)
        return false;
    const bool ok = runKept(query, connection, sql, values, module);
    query->finish();
    return ok;
}

QVariant SqlConnections::firstValue(
    const QString &sql, const QVariantList &values, const QString &file, const QString &module)
{
    ThreadConnection &connection = threadConnections().get(file);
    QSqlQuery *query = keptStatement(connection, sql, module);
    if (!query)
        return QVariant();
    QVariant value;
    if (runKept(query, connection, sql, values, module) && query->next())
        value = query->value(0);
    query->finish();
    return value;
}

bool SqlConnections::eachRow(const QString &sql, const QVariantList &values, const QString &file,
    const QString &module, const std::function<void(const QSqlQuery &row)> &read)
{
    ThreadConnection &connection = threadConnections().get(file);
    QSqlQuery *query = keptStatement(connection, sql, module);
    if (!query)
        return false;
    const bool ok = runKept(query, connection, sql, values, module);
    while (ok && query->next())
        read(*query);
    query->finish();
    return ok;
}

bool SqlConnections::exec(
    QSqlQuery &query, const QString &sql, const QVariantList &values, const QString &file, const QString &module)
{
    bool ok = query.prepare(sql);
    if (ok) {
        for (const QVariant &value : values)
            query.addBindValue(value);
        ok = query.exec();
    }
    if (ok)
        noteOutcome(QSqlError(), true, !query.isSelect());
    return ok || failed(query, sql, module, threadConnections().find(file));
}

void SqlConnections::setRefusalListener(std::function<void(int code)> listener)
{
    refusalListener() = std::move(listener);
}

bool SqlConnections::takesWritesAgain(const QString &file)
{
    writeMutex().lock();
    ThreadConnection &connection = threadConnections().get(file);
    bool ok = connection.depth == 0;
    if (ok) {
        QSqlQuery query(connection.db);
        ok = query.exec(QStringLiteral("BEGIN IMMEDIATE"));
        for (const char *statement : { "CREATE TABLE ekvo_space_probe (filler)",
                 "INSERT INTO ekvo_space_probe VALUES (zeroblob(16384))", "DROP TABLE ekvo_space_probe", "COMMIT" }) {
            ok = ok && query.exec(QLatin1String(statement));
        }
        if (!ok)
            runQuietly(connection.db, QStringLiteral("ROLLBACK"));
    }
    if (ok)
        refusing = false;
    writeMutex().unlock();
    return ok;
}

void SqlConnections::noteRefusal(int code)
{
    lastRefusalMs = steadyMs();
    if (!refusing.exchange(true) && refusalListener())
        refusalListener()(code);
}

int SqlConnections::refusalOf(const QSqlError &error)
{
    bool number = false;
    // Extended codes keep the primary one in their low byte.
    const int code = error.nativeErrorCode().toInt(&number) & 0xFF;
    if (!number)
        return 0;
    return code == Full || code == ReadOnly || code == IoError || code == Corrupt || code == NotADatabase ? code : 0;
}
