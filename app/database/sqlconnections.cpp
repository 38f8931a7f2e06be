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
#include <QVarLengthArray>

#include <sqlite3.h>

#include <algorithm>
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

// The driver's handle of a connection; null where the driver is not SQLite's.
sqlite3 *handleOf(const QSqlDatabase &db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.data());
}

// SQLite moves the WAL into the file when the last connection to it closes; a connection left
// behind by a new target (a damaged file among them) closes without it.
void closeWithoutCheckpoint(QSqlDatabase &db)
{
    if (sqlite3 *connection = handleOf(db))
        sqlite3_db_config(connection, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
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

// The tables whose written rows are counted: registered once each, then only counted.
struct CountedTable
{
    char name[32] = {};
    std::atomic<quint64> writes { 0 };
};
const int MostCountedTables = 8;
CountedTable countedTables[MostCountedTables];
std::atomic<int> countedTableCount { 0 };

CountedTable *countedTable(const char *table)
{
    const int count = countedTableCount.load(std::memory_order_acquire);
    for (int i = 0; i < count; ++i) {
        if (qstrcmp(countedTables[i].name, table) == 0)
            return &countedTables[i];
    }
    return nullptr;
}

void countWrite(void *, int, const char *, const char *table, sqlite3_int64)
{
    if (CountedTable *counted = countedTable(table))
        counted->writes.fetch_add(1, std::memory_order_acq_rel);
}

// A delete of every row of a counted table deletes them one by one (SQLite's quicker way tells no
// hook of them); everything else is allowed as it is.
int allowCounted(void *, int action, const char *table, const char *, const char *, const char *)
{
    return action == SQLITE_DELETE && table && countedTable(table) ? SQLITE_IGNORE : SQLITE_OK;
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
    // Statements prepared on the driver's own handle, by their text (a merge's row write): finalized
    // before the connection closes, which Qt's driver cannot do while one is left.
    QHash<QString, sqlite3_stmt *> handleStatements;

    void forgetStatements()
    {
        for (const Kept &kept : qAsConst(statements))
            delete kept.query;
        statements.clear();
        for (sqlite3_stmt *statement : qAsConst(handleStatements))
            sqlite3_finalize(statement);
        handleStatements.clear();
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

quint64 SqlConnections::writesTo(const char *table)
{
    if (const CountedTable *counted = countedTable(table))
        return counted->writes.load(std::memory_order_acquire);
    static QMutex registering;
    QMutexLocker locker(&registering);
    if (const CountedTable *counted = countedTable(table))
        return counted->writes.load(std::memory_order_acquire);
    const int registered = countedTableCount.load(std::memory_order_acquire);
    if (registered == MostCountedTables || qstrlen(table) >= sizeof(countedTables[0].name)) {
        EkLog_Error(LogModule, QStringLiteral("writes of table %1 not counted").arg(QString::fromLatin1(table)));
        return 0;
    }
    qstrcpy(countedTables[registered].name, table);
    countedTableCount.store(registered + 1, std::memory_order_release);
    return 0;
}

bool SqlConnections::settledWritesTo(const char *table, const QString &file, quint64 *count)
{
    QRecursiveMutex &writer = writeMutex();
    if (!writer.tryLock())
        return false;
    const bool settled = !inTransaction(file);
    if (settled)
        *count = writesTo(table);
    writer.unlock();
    return settled;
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
    if (sqlite3 *connection = handleOf(db)) {
        sqlite3_update_hook(connection, &countWrite, nullptr);
        sqlite3_set_authorizer(connection, &allowCounted, nullptr);
    }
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

bool failed(const QSqlError &error, const QString &sql, const QString &module, ThreadConnection *connection)
{
    noteOutcome(error, false, true);
    const int code = SqlConnections::refusalOf(error);
    if (connection && (code == SqlConnections::Corrupt || code == SqlConnections::NotADatabase))
        markDamaged(connection->key);
    EkLog_Error(module, QStringLiteral("%1: %2").arg(sql, error.text()));
    if (connection && connection->depth > 0)
        connection->failed = true;
    return false;
}

bool failed(const QSqlQuery &query, const QString &sql, const QString &module, ThreadConnection *connection)
{
    return failed(query.lastError(), sql, module, connection);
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

// A write statement prepared on the driver's own handle and bound there as Qt's driver binds:
// NULL for a null value, whole numbers, doubles, blobs and texts alike, without Qt's layer of
// bound values around each row. Texts go in as UTF-8 (what the file keeps), converted into buffers
// kept from row to row; a text holding a surrogate goes in as UTF-16, for SQLite to convert as
// it always did. A value of any other type leaves the row to Qt's statement.
class HandleStatement
{
public:
    HandleStatement(sqlite3 *db, sqlite3_stmt *statement)
        : m_db(db)
        , m_statement(statement)
        , m_texts(sqlite3_bind_parameter_count(statement))
    {
    }

    static bool binds(const QVariant &value)
    {
        if (value.isNull())
            return true;
        switch (value.userType()) {
        case QMetaType::Int:
        case QMetaType::Bool:
        case QMetaType::Double:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::QString:
        case QMetaType::QByteArray:
            return true;
        default:
            return false;
        }
    }

    int parameters() const { return m_texts.size(); }

    // SQLite's result code of binding the values in order and running the statement.
    int run(const QVariantList &values)
    {
        int code = sqlite3_reset(m_statement);
        for (int i = 0; code == SQLITE_OK && i < values.size(); ++i)
            code = bind(i, values.at(i));
        if (code == SQLITE_OK) {
            code = sqlite3_step(m_statement);
            if (code == SQLITE_ROW || code == SQLITE_DONE)
                code = SQLITE_OK;
            else
                code = sqlite3_extended_errcode(m_db);
        }
        sqlite3_reset(m_statement);
        sqlite3_clear_bindings(m_statement);
        return code;
    }

    // The error as Qt's driver reports a statement that fails.
    QSqlError error(int code) const
    {
        return QSqlError(QStringLiteral("Unable to fetch row"), QString::fromUtf8(sqlite3_errmsg(m_db)),
            QSqlError::StatementError, QString::number(code));
    }

private:
    int bind(int index, const QVariant &value)
    {
        const int at = index + 1;
        if (value.isNull())
            return sqlite3_bind_null(m_statement, at);
        switch (value.userType()) {
        case QMetaType::Int:
        case QMetaType::Bool:
            return sqlite3_bind_int(m_statement, at, value.toInt());
        case QMetaType::Double:
            return sqlite3_bind_double(m_statement, at, value.toDouble());
        case QMetaType::UInt:
        case QMetaType::LongLong:
            return sqlite3_bind_int64(m_statement, at, value.toLongLong());
        case QMetaType::QByteArray: {
            const QByteArray *bytes = static_cast<const QByteArray *>(value.constData());
            return sqlite3_bind_blob(m_statement, at, bytes->constData(), bytes->size(), SQLITE_STATIC);
        }
        default:
            return bindText(index, *static_cast<const QString *>(value.constData()));
        }
    }

    int bindText(int index, const QString &text)
    {
        Utf8 &utf8 = m_texts[index];
        if (!toUtf8(text, utf8)) {
            return sqlite3_bind_text16(
                m_statement, index + 1, text.utf16(), int(text.size() * sizeof(QChar)), SQLITE_STATIC);
        }
        return sqlite3_bind_text(m_statement, index + 1, utf8.constData(), utf8.size(), SQLITE_STATIC);
    }

    using Utf8 = QVarLengthArray<char, 128>;

    // False, into left unfinished, at the first surrogate.
    static bool toUtf8(const QString &text, Utf8 &into)
    {
        into.resize(text.size() * 3);
        char *out = into.data();
        for (const QChar character : text) {
            const char16_t unit = character.unicode();
            if (unit < 0x80) {
                *out++ = char(unit);
            } else if (unit < 0x800) {
                *out++ = char(0xC0 | (unit >> 6));
                *out++ = char(0x80 | (unit & 0x3F));
            } else if (unit >= 0xD800 && unit < 0xE000) {
                return false;
            } else {
                *out++ = char(0xE0 | (unit >> 12));
                *out++ = char(0x80 | ((unit >> 6) & 0x3F));
                *out++ = char(0x80 | (unit & 0x3F));
            }
        }
        into.resize(int(out - into.constData()));
        return true;
    }

    sqlite3 *m_db;
    sqlite3_stmt *m_statement;
    QVector<Utf8> m_texts;
};

// The thread's statement for sql on the driver's handle, prepared on first use; null where it
// cannot be.
sqlite3_stmt *handleStatement(ThreadConnection &connection, const QString &sql)
{
    if (sqlite3_stmt *kept = connection.handleStatements.value(sql))
        return kept;
    sqlite3 *db = connection.db.isOpen() ? handleOf(connection.db) : nullptr;
    sqlite3_stmt *statement = nullptr;
    if (!db || sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        return nullptr;
    }
    connection.handleStatements.insert(sql, statement);
    return statement;
}

} // namespace

struct SqlConnections::RepeatedWrite::Private
{
    ThreadConnection *connection = nullptr;
    QSqlQuery *query = nullptr;
    std::unique_ptr<HandleStatement> statement;
    QString sql;
    QString file;
    QString module;
    std::unique_ptr<Running> running;
    int checkedAt = -1;
    bool blocked = false;

    bool bindsOnHandle(const QVariantList &values) const
    {
        if (!statement || values.size() != statement->parameters())
            return false;
        return std::all_of(values.cbegin(), values.cend(), &HandleStatement::binds);
    }
};

SqlConnections::RepeatedWrite::RepeatedWrite(const QString &sql, const QString &file, const QString &module)
    : d(new Private)
{
    d->sql = sql;
    d->file = file;
    d->module = module;
    d->connection = &threadConnections().get(file);
    d->query = keptStatement(*d->connection, sql, module);
    if (!d->query)
        return;
    d->running = std::make_unique<Running>(*d->connection, d->sql);
    if (sqlite3_stmt *statement = handleStatement(*d->connection, sql))
        d->statement = std::make_unique<HandleStatement>(handleOf(d->connection->db), statement);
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
    if (d->bindsOnHandle(values)) {
        const int code = d->statement->run(values);
        if (code != SQLITE_OK)
            return failed(d->statement->error(code), d->sql, d->module, d->connection);
        noteOutcome(QSqlError(), true, true);
        return true;
    }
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
