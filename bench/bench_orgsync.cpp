// First full directory synchronisation of the program: the stand-in (ekvo-devserver, a process of
// its own) seeded with N employees (default 10,000), OrgArchController logged in to it, timed
// from loginOrg (what pressing the log-in button calls), and from the log-in answer, until every
// employee is stored in table emp, merged on the merge thread into the table models: once with the
// directory over TCP (changes since nothing) and once over HTTP (a first log-in, with no date
// stored, asks for the whole organisation: one answer per list, as the stand-in answers a query
// without PAGE). Beside it, in the same run, the same rows
// inserted into an emp table of a second file with a plain prepared QSqlQuery loop in one
// transaction. Three rounds, each from empty tables, each printed (the first in a fresh process, as
// at a log-in), then the best of them. Usage: bench_orgsync [employees] [tcp | http].
#include "benchsupport.h"
#include "cdatabase.h"
#include "contactlistcontroller.h"
#include "devserverprocess.h"
#include "emptablemodel.h"
#include "ekglobal.h"
#include "ekpaths.h"
#include "orgarchcontroller.h"
#include "sdkdatamanager.h"
#include "shellteardown.h"
#include "utils.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSettings>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdlib>

namespace {

const int kRounds = 3;
const int kWaitMs = 120000;
const QString kPassword = QStringLiteral("bench-pw");

struct SyncTimes
{
    double fromLogin = -1; // loginOrg called
    double fromAnswer = -1; // log-in answer handled
    double mergeCpu = 0; // ms of CPU of the merge thread meanwhile
    double mainCpu = 0; // and of the main thread
};

// CPU time so far of this process's thread of that name (the main thread for an empty one), in ms;
// 0 when there is none. Figures of CPU time hold better than times on a loaded machine.
double threadCpuMs(const QString &name = QString())
{
    const QString self = QString::number(QCoreApplication::applicationPid());
    for (const QString &task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        if (name.isEmpty() ? task != self : !comm.open(QIODevice::ReadOnly) || QString::fromUtf8(comm.readAll()).trimmed() != name)
            continue;
        QFile stat(QStringLiteral("/proc/self/task/%1/schedstat").arg(task));
        if (stat.open(QIODevice::ReadOnly))
            return stat.readAll().split(' ').value(0).toLongLong() / 1e6;
    }
    return 0;
}

int storedEmployees()
{
    QSqlQuery query(CDatabase::getInstance()->connection());
    query.exec(QStringLiteral("select count(*) from emp"));
    return query.next() ? query.value(0).toInt() : -1;
}

void emptyTables()
{
    QSqlQuery query(CDatabase::getInstance()->connection());
    for (const char *table : { "emp", "dept", "enterprise" })
        query.exec(QStringLiteral("delete from %1").arg(QLatin1String(table)));
}

// Times until n employees are stored, checked at each end of a load the controller announces
// (and now and then besides); -1 on failure.
SyncTimes timeFirstSync(int employees)
{
    OrgArchController *controller = OrgArchController::getInstance();
    EkSingleton<EKSDK_NAMESPACE::EkGlobal>::getInstance()->clearAll();
    controller->setFirstLogin(true);
    emptyTables();
    SyncTimes times;
    QElapsedTimer timer;
    qint64 answeredNs = -1;
    QEventLoop loop;
    auto check = [&] {
        if (storedEmployees() >= employees)
            loop.quit();
    };
    const QMetaObject::Connection answered = QObject::connect(controller, &OrgArchController::loginOrgResult,
        [&] { answeredNs = answeredNs < 0 ? timer.nsecsElapsed() : answeredNs; });
    const QMetaObject::Connection loaded
        = QObject::connect(controller, &OrgArchController::loadCompleteResult, &loop, check, Qt::QueuedConnection);
    // The moment of each commit of employee rows (on the merging thread): the rows were all stored
    // at the last one before the count saw them, which the count itself, asked now and then, would
    // see only later.
    std::atomic<qint64> committedNs { -1 };
    auto *empModel = static_cast<EmpTableModel *>(CDatabase::getInstance()->getModel(QStringLiteral("emp")));
    const QMetaObject::Connection committed = QObject::connect(empModel, &EmpTableModel::directoryChanged, empModel,
        [&] { committedNs = timer.nsecsElapsed(); }, Qt::DirectConnection);
    QTimer now;
    QObject::connect(&now, &QTimer::timeout, &loop, check);
    now.start(250);
    QTimer::singleShot(kWaitMs, &loop, [&] { loop.exit(1); });
    const double mergeBefore = threadCpuMs(QStringLiteral("directory merge"));
    const double mainBefore = threadCpuMs();
    timer.start();
    controller->loginOrg(QVariantMap { { QStringLiteral("userno"), QStringLiteral("zhangwei") },
        { QStringLiteral("orgid"), QStringLiteral("1001") }, { QStringLiteral("password"), kPassword },
        { QStringLiteral("rememberpassword"), false }, { QStringLiteral("autologin"), false } });
    const bool stored = loop.exec() == 0;
    const qint64 doneNs = committedNs >= 0 ? qint64(committedNs) : timer.nsecsElapsed();
    QObject::disconnect(answered);
    QObject::disconnect(loaded);
    QObject::disconnect(committed);
    if (stored && answeredNs >= 0) {
        times.fromLogin = doneNs / 1e6;
        times.fromAnswer = (doneNs - answeredNs) / 1e6;
        times.mergeCpu = threadCpuMs(QStringLiteral("directory merge")) - mergeBefore;
        times.mainCpu = threadCpuMs() - mainBefore;
    }
    return times;
}

// The stored rows, inserted again into a plain emp table of another file: ms, and cpuMs the
// thread's CPU time meanwhile.
double timeRawInserts(const QString &file, double *cpuMs)
{
    QSqlQuery source(CDatabase::getInstance()->connection());
    source.exec(QStringLiteral("select loginekid, orgid, deptno, userid, usertype, ekid, name, phone, tel, post, extra, "
                               "address, email, company, lastdate, signed from emp"));
    QList<QVariantList> rows;
    while (source.next()) {
        QVariantList row;
        for (int i = 0; i < 16; ++i)
            row << source.value(i);
        rows << row;
    }
    QFile::remove(file);
    double ms = 0;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
        db.setDatabaseName(file);
        db.open();
        QSqlQuery query(db);
        query.exec(QStringLiteral("pragma journal_mode=wal"));
        query.exec(QStringLiteral("create table emp(id integer primary key not null, loginekid text, orgid text, "
                                  "deptno text, userid text, usertype int, ekid text, name text, phone text, tel text, "
                                  "post text, extra text, address text, email text, company text, lastdate double, "
                                  "signed text default null, createtype int default -1)"));
        query.exec(QStringLiteral("create unique index emp_index on emp(loginekid, orgid, userid)"));
        QElapsedTimer timer;
        timer.start();
        const qint64 cpuBefore = BenchSupport::threadCpuNs();
        db.transaction();
        query.prepare(QStringLiteral("replace into emp(loginekid, orgid, deptno, userid, usertype, ekid, name, phone, "
                                     "tel, post, extra, address, email, company, lastdate, signed) values(?, ?, ?, ?, "
                                     "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        for (const QVariantList &row : qAsConst(rows)) {
            for (int i = 0; i < row.size(); ++i)
                query.bindValue(i, row.at(i));
            query.exec();
        }
        db.commit();
        ms = timer.nsecsElapsed() / 1e6;
        *cpuMs = (BenchSupport::threadCpuNs() - cpuBefore) / 1e6;
        query.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("raw"));
    return ms;
}

QString row(const QString &what, double ms, int employees)
{
    return QStringLiteral("| %1 | %2 | %3 |\n")
        .arg(what)
        .arg(ms, 0, 'f', 1)
        .arg(ms > 0 ? qRound(employees / (ms / 1000.0)) : 0);
}

// One transport: every round, then the best of kRounds; false when the directory did not arrive.
// firstInProcess: no synchronisation ran in this process before.
bool measure(const QString &mode, int employees, const QString &folder, bool firstInProcess, QTextStream &out)
{
    DevServerProcess standIn;
    if (!standIn.start({ QStringLiteral("--employees"), QString::number(employees), QStringLiteral("--seed-password"),
                           kPassword, QStringLiteral("--directory-mode"), mode },
            1.0, 60000)) {
        out << "stand-in: " << standIn.errorText() << Qt::endl;
        return false;
    }
    EKSDK_NAMESPACE::DataManager::getInstance()->loginHost = QStringLiteral("127.0.0.1");
    EKSDK_NAMESPACE::DataManager::getInstance()->loginPort = standIn.loginPort();
    // The directory's HTTP pages come from the stand-in's HTTP port, as the program's setting names it.
    Utils::getInstance()->writeConfig(
        QStringLiteral("port"), QStringLiteral("orghttp"), standIn.port(QStringLiteral("http")));
    QList<double> fromLogin, fromAnswer, inserts;
    out << "| " << mode << " round | loginOrg to all stored, ms | log-in answer to all stored, ms | plain inserts, ms "
        << "| from loginOrg / inserts | from the answer / inserts | CPU ms: merge thread, main thread, plain inserts "
        << "| merge / inserts, CPU |\n|---|---|---|---|---|---|---|---|\n";
    for (int round = 0; round < kRounds; ++round) {
        // What the program does after a load (where it reads and indexes the contacts for the
        // search box on a thread of its own) ends before the next round, as before a person's next
        // log-in.
        QSignalSpy indexed(ContactListController::getInstance(), SIGNAL(contactsIndexed()));
        const SyncTimes sync = timeFirstSync(employees);
        if (indexed.isValid() && mode == QLatin1String("tcp") && !indexed.count())
            indexed.wait(kWaitMs);
        if (sync.fromLogin < 0) {
            out << "the directory did not arrive over " << mode << " (" << storedEmployees() << " stored)" << Qt::endl;
            return false;
        }
        fromLogin << sync.fromLogin;
        fromAnswer << sync.fromAnswer;
        double insertsCpu = 0;
        inserts << timeRawInserts(folder + QStringLiteral("/raw.db"), &insertsCpu);
        // Every round, the first of a fresh process (as at a person's first log-in) among them.
        out << QStringLiteral("| %1%2 | %3 | %4 | %5 | %6 | %7 | %8, %9, %10 | %11 |\n")
                   .arg(round + 1)
                   .arg(round == 0 && firstInProcess ? QStringLiteral(" (fresh process)") : QString())
                   .arg(sync.fromLogin, 0, 'f', 1)
                   .arg(sync.fromAnswer, 0, 'f', 1)
                   .arg(inserts.last(), 0, 'f', 1)
                   .arg(sync.fromLogin / inserts.last(), 0, 'f', 2)
                   .arg(sync.fromAnswer / inserts.last(), 0, 'f', 2)
                   .arg(sync.mergeCpu, 0, 'f', 0)
                   .arg(sync.mainCpu, 0, 'f', 0)
                   .arg(insertsCpu, 0, 'f', 0)
                   .arg(sync.mergeCpu / qMax(1.0, insertsCpu), 0, 'f', 2);
        out.flush();
    }
    auto best = [](const QList<double> &times) { return *std::min_element(times.begin(), times.end()); };
    out << "\n| best of " << kRounds << " | ms | employees/s |\n|---|---|---|\n";
    out << row(mode + QStringLiteral(": first synchronisation, loginOrg to all stored"), best(fromLogin), employees);
    out << row(mode + QStringLiteral(": log-in answer to all stored"), best(fromAnswer), employees);
    out << row(mode + QStringLiteral(": plain QSqlQuery inserts of the same rows"), best(inserts), employees);
    out << QStringLiteral("| %1: ratio, answer to stored / plain inserts | %2 | |\n")
               .arg(mode)
               .arg(best(fromAnswer) / best(inserts), 0, 'f', 2);
    out.flush();
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QTemporaryDir folder;
    BenchSupport::useTemporaryHome(folder.path());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream out(stdout);
    const int employees = argc > 1 ? std::atoi(argv[1]) : 10000;
    EkSingleton<EKSDK_NAMESPACE::EkGlobal>::getInstance()->initGlobalContext(QStringLiteral("bench"));
    out << employees << " employees, " << kRounds << " rounds\n";
    bool measured = true;
    const QStringList modes = argc > 2 ? QStringList { QString::fromLocal8Bit(argv[2]) }
                                       : QStringList { QStringLiteral("tcp"), QStringLiteral("http") };
    for (int i = 0; i < modes.size(); ++i)
        measured = measure(modes.at(i), employees, folder.path(), i == 0, out) && measured;
    ShellTeardown::beforeApplicationEnds();
    return measured ? 0 : 1;
}
