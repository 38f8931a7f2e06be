#include "sqlconnections.h"

#include <QCoreApplication>

#include "eklog.h"

#include <QAtomicInt>
#include <QHash>
#include <QMutex>
#include <QReadWriteLock>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QThreadStorage>

#include <sqlite3.h>

#include <atomic>
#include <chrono>

namespace {

const QString LogModule = QStringLiteral("CDatabase");

const int KeptStatements = 128;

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

// Where a file's connections go: the file itself, unless a target was set for it (a temporary
// database standing in). A new target raises the generation, and every thread opens its
// connection anew at its next use. A file found damaged takes no statement that writes until it
// gets a target.
struct Target
{
    QString file;
    bool readOnly = false;
    bool damaged = false;
    int generation = 0;
};

QReadWriteLock targetsLock;
QHash<QString, Target> targets;
// Raised by every change of the targets (a new one, a file found damaged).
std::atomic<int> targetChanges { 0 };

Target targetOf(const QString &key)
{
    QReadLocker locker(&targetsLock);
    const auto found = targets.constFind(key);
    if (found != targets.constEnd())
        return *found;
    Target plain;
    plain.file = key;
    return plain;
}

// SQLite moves the WAL into the file when the last connection to it closes; a connection left
// behind by a new target (a damaged file among them) closes without it.
void closeWithoutCheckpoint(QSqlDatabase &db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0) {
        if (sqlite3 *connection = *static_cast<sqlite3 *const *>(handle.data()))
            sqlite3_db_config(connection, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    }
    db.close();
}

void markDamaged(const QString &key);

bool writes(const QString &sql)
{
    const QStringRef head = sql.leftRef(16).trimmed();
    return !head.startsWith(QLatin1String("select"), Qt::CaseInsensitive)
        && !head.startsWith(QLatin1String("with"), Qt::CaseInsensitive);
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
    QString key; // the file asked for; db may be open on its target
    int generation = -1; // of the target db was opened on
    int depth = 0;
    bool begun = false;
    bool failed = false;
    // What waits for the outermost transaction to end.
    QVector<std::function<void()>> whenEnded;
    // Prepared statements by their text, with the use that came last and whether one runs now.
    struct Kept
    {
        QSqlQuery *query = nullptr;
        quint64 lastUse = 0;
        int running = 0;
    };
    QHash<QString, Kept> statements;
    quint64 uses = 0;

    void forgetStatements()
    {
        for (const Kept &kept : qAsConst(statements))
            delete kept.query;
        statements.clear();
    }

    // Makes room for one more: the statement used longest ago goes, never one that runs now.
    void makeRoom()
    {
        auto oldest = statements.end();
        for (auto it = statements.begin(); it != statements.end(); ++it) {
            if (it->running == 0 && (oldest == statements.end() || it->lastUse < oldest->lastUse))
                oldest = it;
        }
        if (oldest == statements.end())
            return;
        delete oldest->query;
        statements.erase(oldest);
    }
};

void runQuietly(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery query(db);
    query.exec(sql);
}

bool runLogged(QSqlDatabase &db, const QString &sql, int *refusal = nullptr)
{
    QSqlQuery query(db);
    const bool ok = query.exec(sql);
    if (refusal)
        *refusal = ok ? 0 : SqlConnections::refusalOf(query.lastError());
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
    ~ThreadConnections()
    {
        // A thread that ends after the application (a pool's thread at the process's end) finds
        // QtSql's registry of connections gone: the process's end frees them.
        if (QCoreApplication::instance())
            closeAll();
    }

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
            if (connection.generation != targetOf(connection.key).generation)
                closeWithoutCheckpoint(connection.db);
            else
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
            connection.key = file;
            connection.db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection.name);
            it = m_connections.insert(file, connection);
        }
        const Target target = targetOf(file);
        // A new target is taken between transactions.
        if (it->generation != target.generation && it->depth == 0) {
            it->forgetStatements();
            if (it->db.isOpen())
                closeWithoutCheckpoint(it->db);
            it->db.setDatabaseName(target.file);
            it->generation = target.generation;
            openConnection(*it, target.readOnly);
            return *it;
        }
        if (!it->db.isOpen()) {
            it->forgetStatements();
            openConnection(*it, targetOf(file).readOnly);
        }
        return *it;
    }

    // From now on this thread's connections move the WAL into the file only when told.
    void deferCheckpoints()
    {
        if (m_deferCheckpoints)
            return;
        m_deferCheckpoints = true;
        for (ThreadConnection &connection : m_connections) {
            if (connection.db.isOpen())
                runQuietly(connection.db, QStringLiteral("PRAGMA wal_autocheckpoint=0"));
        }
    }

    ThreadConnection *find(const QString &file)
    {
        auto it = m_connections.find(file);
        return it == m_connections.end() ? nullptr : &*it;
    }

private:
    void openConnection(ThreadConnection &connection, bool readOnly)
    {
        if (!SqlConnections::open(connection.db, readOnly)) {
            EkLog_Error(LogModule, QStringLiteral("open database failed! %1").arg(connection.db.lastError().text()));
            return;
        }
        if (m_deferCheckpoints)
            runQuietly(connection.db, QStringLiteral("PRAGMA wal_autocheckpoint=0"));
    }

    QHash<QString, ThreadConnection> m_connections;
    bool m_deferCheckpoints = false;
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

void SqlConnections::deferCheckpoints()
{
    threadConnections().deferCheckpoints();
}

bool SqlConnections::checkpoint(const QString &file)
{
    QSqlDatabase db = forThread(file);
    QSqlQuery query(db);
    return db.isOpen() && query.exec(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)"));
}

bool SqlConnections::open(QSqlDatabase &db, bool readOnly)
{
    QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(BusyTimeoutMs);
    if (readOnly)
        options += QStringLiteral(";QSQLITE_OPEN_READONLY");
    db.setConnectOptions(options);
    if (!db.open())
        return false;
    if (readOnly)
        return true;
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
        connection.begun = !::targetOf(file).damaged && runLogged(connection.db, QStringLiteral("BEGIN IMMEDIATE"));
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
    QVector<std::function<void()>> ended;
    if (connection->depth == 1)
        ended = std::exchange(connection->whenEnded, {});
    if (--connection->depth == 0) {
        if (connection->begun) {
            int refusal = 0;
            if (ok)
                ok = runLogged(connection->db, QStringLiteral("COMMIT"), &refusal);
            if (refusal == Corrupt || refusal == NotADatabase)
                markDamaged(file);
            if (!ok)
                runLogged(connection->db, QStringLiteral("ROLLBACK"));
        }
        connection->begun = false;
        connection->failed = false;
    }
    writeMutex().unlock();
    for (const std::function<void()> &work : qAsConst(ended))
        work();
    return ok;
}

void SqlConnections::rollback(const QString &file)
{
    ThreadConnection *connection = threadConnections().find(file);
    if (!connection || connection->depth == 0)
        return;
    connection->failed = true;
    QVector<std::function<void()>> ended;
    if (connection->depth == 1)
        ended = std::exchange(connection->whenEnded, {});
    if (--connection->depth == 0) {
        if (connection->begun)
            runLogged(connection->db, QStringLiteral("ROLLBACK"));
        connection->begun = false;
        connection->failed = false;
    }
    writeMutex().unlock();
    for (const std::function<void()> &work : qAsConst(ended))
        work();
}

void SqlConnections::whenEnded(const QString &file, std::function<void()> work)
{
    ThreadConnection *connection = threadConnections().find(file);
    if (connection && connection->depth > 0)
        connection->whenEnded.append(std::move(work));
    else
        work();
}

bool SqlConnections::inTransaction(const QString &file)
{
    ThreadConnection *connection = threadConnections().find(file);
    return connection && connection->depth > 0;
}

namespace {

void markDamaged(const QString &key)
{
    QWriteLocker locker(&targetsLock);
    auto found = targets.find(key);
    if (found == targets.end()) {
        found = targets.insert(key, Target());
        found->file = key;
        found->generation = 0;
    }
    found->damaged = true;
    ++targetChanges;
}

// A file found damaged takes no more writes until it has a target, and a connection a new target
// left behind (inside a transaction) takes none either: nothing more is written into the file.
bool blocked(const QString &key, const QString &sql, const ThreadConnection *connection)
{
    if (!writes(sql))
        return false;
    const Target target = targetOf(key);
    return target.damaged || (connection && connection->db.isOpen() && connection->generation != target.generation);
}

bool failed(const QSqlQuery &query, const QString &sql, const QString &module, ThreadConnection *connection)
{
    noteOutcome(query.lastError(), false, true);
    const int code = SqlConnections::refusalOf(query.lastError());
    if (connection && (code == SqlConnections::Corrupt || code == SqlConnections::NotADatabase))
        markDamaged(connection->key);
    EkLog_Error(module, QStringLiteral("%1: %2").arg(sql, query.lastError().text()));
    if (connection && connection->depth > 0)
        connection->failed = true;
    return false;
}

// The thread's kept statement for sql, prepared on first use; null (and logged) when it does not
// prepare.
QSqlQuery *keptStatement(ThreadConnection &connection, const QString &sql, const QString &module)
{
    const auto found = connection.statements.find(sql);
    if (found != connection.statements.end()) {
        found->lastUse = ++connection.uses;
        return found->query;
    }
    if (connection.statements.size() >= KeptStatements)
        connection.makeRoom();
    auto *query = new QSqlQuery(connection.db);
    query->setForwardOnly(true);
    if (!query->prepare(sql)) {
        failed(*query, sql, module, &connection);
        delete query;
        return nullptr;
    }
    ThreadConnection::Kept kept;
    kept.query = query;
    kept.lastUse = ++connection.uses;
    connection.statements.insert(sql, kept);
    return query;
}

// Marks a kept statement as running while it lives, so that no statement run meanwhile evicts it.
class Running
{
public:
    Running(ThreadConnection &connection, const QString &sql)
        : m_connection(connection)
        , m_sql(sql)
    {
        ++m_connection.statements[m_sql].running;
    }
    ~Running()
    {
        const auto found = m_connection.statements.find(m_sql);
        if (found != m_connection.statements.end())
            --found->running;
    }
    Running(const Running &) = delete;
    Running &operator=(const Running &) = delete;

private:
    ThreadConnection &m_connection;
    const QString &m_sql;
};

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

// A write not run on a damaged file: it fails as a refused one does.
bool refusedUnrun(ThreadConnection &connection)
{
    if (connection.depth > 0)
        connection.failed = true;
    return false;
}

} // namespace

struct SqlConnections::RepeatedWrite::Private
{
    ThreadConnection *connection = nullptr;
    QSqlQuery *query = nullptr;
    QString sql;
    QString file;
    QString module;
    std::unique_ptr<Running> running;
    int checkedAt = -1;
    bool blocked = false;
};

SqlConnections::RepeatedWrite::RepeatedWrite(const QString &sql, const QString &file, const QString &module)
    : d(new Private)
{
    d->sql = sql;
    d->file = file;
    d->module = module;
    d->connection = &threadConnections().get(file);
    d->query = keptStatement(*d->connection, sql, module);
    if (d->query)
        d->running = std::make_unique<Running>(*d->connection, d->sql);
}

SqlConnections::RepeatedWrite::~RepeatedWrite() = default;

bool SqlConnections::RepeatedWrite::run(const QVariantList &values)
{
    if (!d->query)
        return false;
    // Whether the file takes writes is looked up again only when a target changed.
    const int changes = targetChanges.load();
    if (changes != d->checkedAt) {
        d->blocked = blocked(d->file, d->sql, d->connection);
        d->checkedAt = changes;
    }
    if (d->blocked)
        return refusedUnrun(*d->connection);
    const bool ok = runKept(d->query, *d->connection, d->sql, values, d->module);
    d->query->finish();
    return ok;
}

bool SqlConnections::execWrite(
    const QString &sql, const QVariantList &values, const QString &file, const QString &module)
{
    ThreadConnection &connection = threadConnections().get(file);
    if (blocked(file, sql, &connection))
        return refusedUnrun(connection);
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
    return rowsWhile(sql, values, file, module, [&read](const QSqlQuery &row) {
        read(row);
        return true;
    });
}

bool SqlConnections::rowsWhile(const QString &sql, const QVariantList &values, const QString &file,
    const QString &module, const std::function<bool(const QSqlQuery &row)> &read)
{
    ThreadConnection &connection = threadConnections().get(file);
    QSqlQuery *query = keptStatement(connection, sql, module);
    if (!query)
        return false;
    const Running running(connection, sql);
    const bool ok = runKept(query, connection, sql, values, module);
    while (ok && query->next() && read(*query)) {
    }
    query->finish();
    return ok;
}

bool SqlConnections::exec(
    QSqlQuery &query, const QString &sql, const QVariantList &values, const QString &file, const QString &module)
{
    ThreadConnection *connection = threadConnections().find(file);
    if (blocked(file, sql, connection))
        return connection ? refusedUnrun(*connection) : false;
    bool ok = query.prepare(sql);
    if (ok) {
        for (const QVariant &value : values)
            query.addBindValue(value);
        ok = query.exec();
    }
    if (ok)
        noteOutcome(QSqlError(), true, !query.isSelect());
    return ok || failed(query, sql, module, connection);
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

void SqlConnections::setTarget(const QString &file, const QString &target, bool readOnly)
{
    static QAtomicInt generations;
    QWriteLocker locker(&targetsLock);
    Target &entry = targets[file];
    entry.file = target;
    entry.readOnly = readOnly;
    entry.damaged = false;
    entry.generation = generations.fetchAndAddRelaxed(1) + 1;
    ++targetChanges;
}

QString SqlConnections::targetOf(const QString &file)
{
    return ::targetOf(file).file;
}

QString SqlConnections::fileOf(const QString &target)
{
    QReadLocker locker(&targetsLock);
    for (auto entry = targets.constBegin(); entry != targets.constEnd(); ++entry) {
        if (entry->file == target)
            return entry.key();
    }
    return target;
}

bool SqlConnections::isDamaged(const QString &file)
{
    return ::targetOf(file).damaged;
}

void SqlConnections::closeWithoutCheckpoint(QSqlDatabase &db)
{
    ::closeWithoutCheckpoint(db);
}
