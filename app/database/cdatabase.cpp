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
#include "databaseschema.h"
#include "datamanager.h"
#include "depttablemodel.h"
#include "diaryrefertablemodel.h"
#include "diarytablemodel.h"
#include "eklog.h"
#include "ekloggermanager.h"
#include "ekglobal.h"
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

#include <QMutexLocker>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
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
    if (!openFile(m_databaseFile)) {
        EkLog_Error(LogModule, QStringLiteral("open database failed!"));
    } else {
        EkLog_Trace(LogModule, QStringLiteral("open database success!"));
        m_open = updateDatabase();
        if (m_open)
            probeWrites();
    }
    if (!m_open) {
        // The file stays as it is for the next start; this session runs on a stand-in, and the
        // user is told why the history is missing.
        const int refusal = refusalOfFile(m_databaseFile);
        m_standIn = std::make_unique<QTemporaryDir>();
        if (openFile(m_standIn->filePath(QStringLiteral("ekvo.db"))))
            updateDatabase();
        EkLog_Error(LogModule, QStringLiteral("running on a temporary database: %1").arg(m_openedFile));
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

bool CDatabase::openFile(const QString &file)
{
    QSqlDatabase db = QSqlDatabase::database(m_databaseFile, false);
    db.close();
    db.setDatabaseName(file);
    m_openedFile = file;
    if (!SqlConnections::open(db)) {
        EkLog_Error(LogModule, db.lastError().text());
        return false;
    }
    return true;
}

void CDatabase::onWritesRefused(int code)
{
    emit writesRefused(code);
    // A damaged file does not mend itself; a full disk or a read-only file may.
    if (code != SqlConnections::Corrupt && code != SqlConnections::NotADatabase)
        m_writeProbe->start();
}

void CDatabase::probeRefusedWrites()
{
    if (!SqlConnections::takesWritesAgain(m_openedFile))
        return;
    m_writeProbe->stop();
    EkLog_Info(LogModule, QStringLiteral("the database takes writes again"));
    emit writesAccepted();
    // What came while writes were refused was not acknowledged: a new session brings it again.
    EkSingleton<EKSDK_NAMESPACE::EkGlobal>::getInstance()->reconnect();
}

int CDatabase::refusalOfFile(const QString &file)
{
    const QString name = QStringLiteral("%1#check").arg(file);
    int refusal = SqlConnections::IoError;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        // Read only: a damaged file is never written to.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery query(db);
            if (!query.exec(QStringLiteral("PRAGMA quick_check(1)"))) {
                const int code = SqlConnections::refusalOf(query.lastError());
                refusal = code != 0 ? code : int(SqlConnections::IoError);
            } else if (!query.next() || query.value(0).toString() != QLatin1String("ok"))
                refusal = SqlConnections::Corrupt;
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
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
    SqlConnections::exec(query, QStringLiteral("PRAGMA user_version = %1").arg(version), {}, m_openedFile, LogModule);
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
    return SqlConnections::begin(m_openedFile);
}

bool CDatabase::commit()
{
    return SqlConnections::commit(m_openedFile);
}

void CDatabase::rollback()
{
    SqlConnections::rollback(m_openedFile);
}

void CDatabase::closeConnections()
{
    QMutexLocker locker(&m_mutex);
    QSqlQuery checkpoint(connection());
    if (!checkpoint.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")))
        EkLog_Error(LogModule, QStringLiteral("checkpoint at exit: %1").arg(checkpoint.lastError().text()));
    checkpoint.finish();
    checkpoint = QSqlQuery();
    SqlConnections::closeThreadConnections();
    QSqlDatabase::database(m_databaseFile, false).close();
}

QSqlDatabase CDatabase::connection() const
{
    return SqlConnections::forThread(m_openedFile);
}

bool CDatabase::isOpen() const
{
    return m_open;
}
