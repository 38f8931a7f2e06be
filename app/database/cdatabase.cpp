#include "cdatabase.h"

#include "accounttablemodel.h"
#include "authmsgtablemodel.h"
#include "calendartablemodel.h"
#include "cardmsgtablemodel.h"
#include "circlemsgtablemodel.h"
#include "circletablemodel.h"
#include "circleusertablemodel.h"
#include "contacttablemodel.h"
#include "crmdepttablemodel.h"
#include "crmemptablemodel.h"
#include "databaselog.h"
#include "databaseschema.h"
#include "datamanager.h"
#include "depttablemodel.h"
#include "diaryrefertablemodel.h"
#include "diarytablemodel.h"
#include "ekglobal.h"
#include "eklog.h"
#include "ekloggermanager.h"
#include "ekpaths.h"
#include "ektimings.h"
#include "emptablemodel.h"
#include "enterprisetablemodel.h"
#include "filemsgtablemodel.h"
#include "filesharemsgtablemodel.h"
#include "filesharetablemodel.h"
#include "foldersharetablemodel.h"
#include "funcicontablemodel.h"
#include "funclisttablemodel.h"
#include "functionenclosuretablemodel.h"
#include "functypetablemodel.h"
#include "mapmsgtablemodel.h"
#include "msgrecordtablemodel.h"
#include "notetablemodel.h"
#include "notificationtablemodel.h"
#include "orgcrmlabeltablemodel.h"
#include "orgcrmlabelusertablemodel.h"
#include "orgcrmmsgenclosuretablemodel.h"
#include "orgcrmmsgrecordtablemodel.h"
#include "orgcrmmsgreviewtablemodel.h"
#include "orgcrmmsgwarntablemodel.h"
#include "orgcrmshareusertablemodel.h"
#include "orgcrmusertablemodel.h"
#include "phonetablemodel.h"
#include "plantablemodel.h"
#include "scheduletablemodel.h"
#include "sqlconnections.h"
#include "systemnotificationtablemodel.h"
#include "userpictablemodel.h"
#include "workinfotablemodel.h"

#include <QFileInfo>
#include <QMutexLocker>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUrl>
#include <QTimer>

namespace {
const QString LogModule = QStringLiteral("CDatabase");
}

CDatabase::CDatabase(QObject *parent)
    : QObject(parent)
    , m_mutex(SqlConnections::writeMutex())
{
    EKSDK_NAMESPACE::EkLoggerManager::getInstance()->addDestination(
        QStringLiteral("eksdk.log"), { LogModule }, EKSDK_NAMESPACE::Trace);
    m_databaseFile = DataManager::getInstance()->getDatabaseFile();
    m_writeProbe = new QTimer(this);
    m_writeProbe->setInterval(EKSDK_NAMESPACE::EkTimings::ms(ProbeIntervalMs));
    connect(m_writeProbe, &QTimer::timeout, this, &CDatabase::probeRefusedWrites);
    SqlConnections::setRefusalListener([this](int code) {
        QMetaObject::invokeMethod(this, [this, code] { onWritesRefused(code); }, Qt::QueuedConnection);
    });
    EkLog_Trace(LogModule, QStringLiteral("CDatabase::CDatabase: %1").arg(m_databaseFile));
    QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_databaseFile);
    makeFilesPrivate(m_databaseFile);
    // Looked at before anything is written: a damaged file is never opened for writing.
    const int damage = damageOf(m_databaseFile);
    if (damage != 0)
        EkLog_Error(LogModule, QStringLiteral("database file damaged, left as it is: %1").arg(m_databaseFile));
    else if (takeIntoUse())
        probeWrites();
    if (!m_open) {
        // The file stays as it is for the next start; this session runs on a stand-in, and the
        // user is told why the history is missing.
        const int refusal = damage != 0 ? damage : refusalOfFile(m_databaseFile);
        runOnStandIn(isDamage(refusal));
        SqlConnections::noteRefusal(refusal);
    }
    createModels();
}

CDatabase::~CDatabase() = default;

// Every message is in there: the file is the user's alone, created so; SQLite gives its journal,
// WAL and shared-memory files the file's permissions, and those of an older version are tightened.
void CDatabase::makeFilesPrivate(const QString &file)
{
    EKSDK_NAMESPACE::EkPaths::makePrivateFile(file, true);
    for (const char *suffix : { "-wal", "-shm", "-journal" })
        EKSDK_NAMESPACE::EkPaths::makePrivateFile(file + QLatin1String(suffix));
}

bool CDatabase::isDamage(int refusal)
{
    return refusal == SqlConnections::Corrupt || refusal == SqlConnections::NotADatabase;
}

// The views' connection (named after the program's file) goes to file; the one it leaves closes
// without moving its WAL anywhere.
bool CDatabase::openView(const QString &file, bool readOnly)
{
    QSqlDatabase db = QSqlDatabase::database(m_databaseFile, false);
    if (db.isOpen())
        SqlConnections::closeWithoutCheckpoint(db);
    db.setDatabaseName(file);
    if (!SqlConnections::open(db, readOnly)) {
        EkLog_Error(LogModule, db.lastError().text());
        return false;
    }
    return true;
}

bool CDatabase::takeIntoUse()
{
    SqlConnections::setTarget(m_databaseFile, m_databaseFile, false);
    if (!openView(m_databaseFile, false)) {
        EkLog_Error(LogModule, QStringLiteral("open database failed!"));
        return false;
    }
    EkLog_Trace(LogModule, QStringLiteral("open database success!"));
    m_open = updateDatabase();
    return m_open;
}

// A temporary database with the current tables. Writable only where what is stored there may be
// acknowledged (the file is damaged: nothing will reach it); otherwise it refuses every write, so
// that what arrives is neither stored nor acknowledged and the service brings it again once the
// file takes writes.
void CDatabase::runOnStandIn(bool writable)
{
    m_open = false;
    m_standIn = std::make_unique<QTemporaryDir>();
    const QString standIn = m_standIn->filePath(QStringLiteral("ekvo.db"));
    SqlConnections::setTarget(m_databaseFile, standIn, false);
    if (openView(standIn, false))
        updateDatabase();
    if (!writable) {
        SqlConnections::setTarget(m_databaseFile, standIn, true);
        openView(standIn, true);
    }
    EkLog_Error(LogModule,
        QStringLiteral("running on a temporary database%1: %2")
            .arg(writable ? QString() : QStringLiteral(" that takes no writes"), standIn));
}

void CDatabase::onWritesRefused(int code)
{
    // Met in the middle of a session: nothing more goes into the damaged file.
    if (isDamage(code) && m_open) {
        QMutexLocker locker(&m_mutex);
        EkLog_Error(LogModule, QStringLiteral("database file damaged, no longer written: %1").arg(m_databaseFile));
        runOnStandIn(true);
    }
    emit writesRefused(code);
    // A damaged file does not mend itself; a full disk or a read-only file may.
    if (!isDamage(code))
        m_writeProbe->start();
}

void CDatabase::probeRefusedWrites()
{
    if (!(m_open ? SqlConnections::takesWritesAgain(m_databaseFile) : takeFileBack()))
        return;
    m_writeProbe->stop();
    EkLog_Info(LogModule, QStringLiteral("the database takes writes again"));
    emit writesAccepted();
    // What came while writes were refused was not acknowledged: a new session brings it again.
    EkSingleton<EKSDK_NAMESPACE::EkGlobal>::getInstance()->reconnect();
}

// The program's own file once it can be written again (a folder made writable, room made): taken
// into use in place of the stand-in. Tried only when the folder and the file allow writing.
bool CDatabase::takeFileBack()
{
    const QFileInfo file(m_databaseFile);
    if (!QFileInfo(file.path()).isWritable() || (file.exists() && !file.isWritable()))
        return false;
    if (damageOf(m_databaseFile) != 0)
        return false;
    QMutexLocker locker(&m_mutex);
    if (takeIntoUse() && SqlConnections::takesWritesAgain(m_databaseFile)) {
        makeFilesPrivate(m_databaseFile);
        return true;
    }
    m_open = false;
    const QString standIn = m_standIn->filePath(QStringLiteral("ekvo.db"));
    SqlConnections::setTarget(m_databaseFile, standIn, true);
    openView(standIn, true);
    return false;
}

int CDatabase::damageOf(const QString &file)
{
    if (!QFileInfo(file).isFile())
        return 0;
    const int refusal = refusalOfFile(file);
    return isDamage(refusal) ? refusal : 0;
}

int CDatabase::refusalOfFile(const QString &file)
{
    // Before any connection replays the log (and makes its index anew): what it would lose.
    const QString lost = DatabaseLog::unreplayable(file);
    if (!lost.isEmpty()) {
        EkLog_Error(LogModule, QStringLiteral("database log cannot be replayed whole: %1").arg(lost));
        return SqlConnections::Corrupt;
    }
    const QString name = QStringLiteral("%1#check").arg(file);
    const QFileInfo info(file);
    // A folder or file that may not be written.
    int refusal = !QFileInfo(info.path()).isWritable() || (info.exists() && !info.isWritable())
        ? int(SqlConnections::ReadOnly)
        : int(SqlConnections::IoError);
    const bool hadShm = QFileInfo::exists(file + QLatin1String("-shm"));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        // Read only: a damaged file is never written to. Without a WAL beside it, it is read as
        // immutable, which makes no WAL or shared-memory file either.
        if (QFileInfo::exists(file + QLatin1String("-wal"))) {
            db.setDatabaseName(file);
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        } else {
            db.setDatabaseName(QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded) + QLatin1String("?immutable=1"));
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI"));
        }
        if (db.open()) {
            QSqlQuery query(db);
            if (!query.exec(QStringLiteral("PRAGMA quick_check(1)"))) {
                const int code = SqlConnections::refusalOf(query.lastError());
                if (code != 0 && (isDamage(code) || refusal == SqlConnections::IoError))
                    refusal = code;
            } else if (!query.next() || query.value(0).toString() != QLatin1String("ok"))
                refusal = SqlConnections::Corrupt;
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    // The shared memory a read-only look beside a WAL made: nothing has the file open now.
    if (!hadShm)
        QFile::remove(file + QLatin1String("-shm"));
    return refusal;
}

bool CDatabase::updateDatabase()
{
    if (DatabaseSchema::upgrade(connection())) {
        DatabaseSchema::ensureLookupIndexes(connection());
        DatabaseSchema::ensureHistoryCounts(connection());
        return true;
    }
    EkLog_Error(LogModule, QStringLiteral("upgrade database failed!"));
    return false;
}

void CDatabase::probeWrites()
{
    const int version = DatabaseSchema::version(connection());
    QSqlQuery query(connection());
    SqlConnections::exec(query, QStringLiteral("PRAGMA user_version = %1").arg(version), {}, m_databaseFile, LogModule);
}

void CDatabase::createModels()
{
    // One model per table, found by its table name; the models of later tables join in the
    // registry's order (contact, phone, msgrecord, cardmsg, filemsg, mapmsg, enterprise, dept, emp,
    // diary, plan, note, account, ...).
    const QSqlDatabase db = QSqlDatabase::database(m_databaseFile, true);
    m_models << new ContactTableModel(db, nullptr);
    m_models << new PhoneTableModel(db, nullptr);
    m_models << new MsgRecordTableModel(db, nullptr);
    m_models << new CardMsgTableModel(db, nullptr);
    m_models << new FileMsgTableModel(db, nullptr);
    m_models << new MapMsgTableModel(db, nullptr);
    m_models << new EnterpriseTableModel(db, nullptr);
    m_models << new DeptTableModel(db, nullptr);
    m_models << new EmpTableModel(db, nullptr);
    m_models << new AccountTableModel(db, nullptr);
    m_models << new UserPicTableModel(db, nullptr);
    m_models << new CircleUserTableModel(db, nullptr);
    m_models << new CircleTableModel(db, nullptr);
    m_models << new CircleMsgTableModel(db, nullptr);
    m_models << new AuthMsgTableModel(db, nullptr);
    m_models << new FileShareTableModel(db, nullptr);
    m_models << new FolderShareTableModel(db, nullptr);
    m_models << new FileShareMsgTableModel(db, nullptr);
    m_models << new PlanTableModel(db, nullptr);
    m_models << new NoteTableModel(db, nullptr);
    m_models << new NotificationTableModel(db, nullptr);
    m_models << new SystemNotificationTableModel(db, nullptr);
    m_models << new ScheduleTableModel(db, nullptr);
    m_models << new WorkInfoTableModel(db, nullptr);
    m_models << new CalendarTableModel(db, nullptr);
    m_models << new DiaryTableModel(db, nullptr);
    m_models << new DiaryReferTableModel(db, nullptr);
    m_models << new FuncListTableModel(db, nullptr);
    m_models << new FuncIconTableModel(db, nullptr);
    m_models << new FuncTypeTableModel(db, nullptr);
    m_models << new FunctionEnClosureTableModel(db, nullptr);
    m_models << new OrgCrmUserTableModel(db, nullptr);
    m_models << new OrgCrmShareUserTableModel(db, nullptr);
    m_models << new OrgCrmLabelTableModel(db, nullptr);
    m_models << new OrgCrmLabelUserTableModel(db, nullptr);
    m_models << new CrmDeptTableModel(db, nullptr);
    m_models << new CrmEmpTableModel(db, nullptr);
    m_models << new OrgCrmMsgRecordTableModel(db, nullptr);
    m_models << new OrgCrmMsgWarnTableModel(db, nullptr);
    m_models << new OrgCrmMsgReViewTableModel(db, nullptr);
    m_models << new OrgCrmMsgEnClosureTableModel(db, nullptr);
}

CSqlTableModel *CDatabase::getModel(const QString &tableName) const
{
    for (CSqlTableModel *model : m_models) {
        if (model->tableName() == tableName)
            return model;
    }
    return nullptr;
}

bool CDatabase::transaction()
{
    return SqlConnections::begin(m_databaseFile);
}

bool CDatabase::commit()
{
    return SqlConnections::commit(m_databaseFile);
}

void CDatabase::rollback()
{
    SqlConnections::rollback(m_databaseFile);
}

void CDatabase::closeConnections()
{
    QMutexLocker locker(&m_mutex);
    // Only the program's own sound file gets its WAL moved in; a damaged one is never written.
    if (m_open && !SqlConnections::isDamaged(m_databaseFile)) {
        QSqlQuery checkpoint(connection());
        if (!checkpoint.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")))
            EkLog_Error(LogModule, QStringLiteral("checkpoint at exit: %1").arg(checkpoint.lastError().text()));
    }
    SqlConnections::closeThreadConnections();
    QSqlDatabase view = QSqlDatabase::database(m_databaseFile, false);
    if (m_open && !SqlConnections::isDamaged(m_databaseFile))
        view.close();
    else
        SqlConnections::closeWithoutCheckpoint(view);
}

QSqlDatabase CDatabase::connection() const
{
    return SqlConnections::forThread(m_databaseFile);
}

QString CDatabase::fileInUse() const
{
    return SqlConnections::targetOf(m_databaseFile);
}

bool CDatabase::isOpen() const
{
    return m_open;
}
