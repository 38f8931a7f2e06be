// First full directory synchronisation of the program: a stand-in seeded with N employees
// (default 10,000) in this process, OrgArchController logged in to it, timed from loginOrg until
// every employee is stored in table emp (TCP mode: changes since nothing, merged on task threads
// into the table models). Beside it, in the same run, the same rows inserted into an emp table of
// a second file with a plain prepared QSqlQuery loop in one transaction. Best of 3 rounds, each
// from empty tables. Usage: bench_orgsync [employees].
#include "benchstandin.h"
#include "benchsupport.h"
#include "cdatabase.h"
#include "devserver.h"
#include "ekglobal.h"
#include "ekpaths.h"
#include "orgarchcontroller.h"
#include "sdkdatamanager.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdlib>

namespace {

const int kRounds = 3;
const int kWaitMs = 300000;
const QString kPassword = QStringLiteral("bench-pw");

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

// ms from loginOrg until n employees are stored; -1 on failure.
double timeFirstSync(int employees)
{
    OrgArchController *controller = OrgArchController::getInstance();
    EkSingleton<EKSDK_NAMESPACE::EkGlobal>::getInstance()->clearAll();
    controller->setFirstLogin(true);
    emptyTables();
    QElapsedTimer timer;
    timer.start();
    controller->loginOrg(QVariantMap { { QStringLiteral("userno"), QStringLiteral("zhangwei") },
        { QStringLiteral("orgid"), QStringLiteral("1001") }, { QStringLiteral("password"), kPassword },
        { QStringLiteral("rememberpassword"), false }, { QStringLiteral("autologin"), false } });
    while (storedEmployees() < employees) {
        if (timer.elapsed() > kWaitMs)
            return -1;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return timer.nsecsElapsed() / 1e6;
}

// The stored rows, inserted again into a plain emp table of another file: ms.
double timeRawInserts(const QString &file)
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

} // namespace

int main(int argc, char *argv[])
{
    QTemporaryDir folder;
    BenchSupport::useTemporaryHome(folder.path());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream out(stdout);
    const int employees = argc > 1 ? std::atoi(argv[1]) : 10000;

    DevServerSettings settings;
    settings.employees = employees;
    settings.seedPassword = kPassword;
    const std::unique_ptr<DevServer> standIn = startBenchStandIn(settings, folder.path() + QStringLiteral("/server"), out);
    if (!standIn)
        return 1;
    DevServer &server = *standIn;
    EkSingleton<EKSDK_NAMESPACE::EkGlobal>::getInstance()->initGlobalContext(QStringLiteral("bench"));
    EKSDK_NAMESPACE::DataManager::getInstance()->loginHost = QStringLiteral("127.0.0.1");
    EKSDK_NAMESPACE::DataManager::getInstance()->loginPort = server.loginPort();

    QList<double> syncs, inserts;
    for (int round = 0; round < kRounds; ++round) {
        const double sync = timeFirstSync(employees);
        if (sync < 0) {
            out << "the directory did not arrive (" << storedEmployees() << " stored)" << Qt::endl;
            return 1;
        }
        syncs << sync;
        inserts << timeRawInserts(folder.path() + QStringLiteral("/raw.db"));
    }
    out << employees << " employees, best of " << kRounds << " rounds\n";
    out << "| | ms | employees/s |\n|---|---|---|\n";
    out << row(QStringLiteral("first synchronisation (loginOrg to all stored)"),
        *std::min_element(syncs.begin(), syncs.end()), employees);
    out << row(QStringLiteral("plain QSqlQuery inserts of the same rows"),
        *std::min_element(inserts.begin(), inserts.end()), employees);
    out.flush();
    return 0;
}
