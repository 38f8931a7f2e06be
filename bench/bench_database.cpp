// The chat record table: 100,000 rows (by default) inserted through MsgRecordTableModel (row maps,
// bound values, one transaction) and chat pages read back through its loaded-record list (a first
// page, then the window grown by 50, twenty times, for each of ten peers), beside the same
// statements run as a plain prepared QSqlQuery loop on a second file with the same settings and
// the same indexes as the program's database, in the same run. Usage: bench_database [rows].
#include "benchsupport.h"
#include "databaseschema.h"
#include "datamanager.h"
#include "msgrecordtablemodel.h"
#include "sqlconnections.h"
#include "sqltransaction.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

// Rows are dealt to the peers in turn, so the default 100,000 give each peer 1,000 records.
const int Peers = 100;
const int PageGrowth = 50;
const int PeersRead = 10;
const int PagesPerPeer = 20;
const QString Own = QStringLiteral("10001");
const QString Org = QStringLiteral("1001");
// The columns stand in the order valuesOf() returns its values, as both are matched by position
// only.
const QString InsertSql = QStringLiteral(
    "insert into msgrecord(id,loginekid,msgtype,msgid,send,read,ekid,name,content,datetime,msgstate,orgid,nodesplay,"
    "category)values(?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
// Takes the newest records first, so the limit cuts off the oldest; load() below turns them back
// into time order.
const QString PageSql = QStringLiteral(
    "select * from msgrecord where msgstate != -1 and ekid = ? and orgid = ? and (nodesplay = 0 or nodesplay is null) "
    "and category = ? and loginekid = ? order by datetime desc limit ?");

// Serves row numbers and peer numbers alike: row 205 belongs to "p5", and peer 5, being below
// Peers, gives "p5" too.
QString peerOf(int i)
{
    return QStringLiteral("p%1").arg(i % Peers);
}

// One row in the column order of InsertSql. Times are one second apart, so no two records tie when
// ordered by datetime. Both insert loops call this inside their timed part and so bear the same
// cost of making the values.
QVariantList valuesOf(int i, const QDateTime &start)
{
    return { i + 1, Own, 1, QUuid::createUuid().toString(), i % 2, 1, peerOf(i), QStringLiteral("王芳"),
        QStringLiteral("message %1 with some ordinary chat text in it").arg(i), start.addSecs(i), 1, Org, 0, 0 };
}

// The file path doubles as the connection name, which is how main() finds the model's connection
// again by modelFile alone.
QSqlDatabase openFile(const QString &file)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), file);
    db.setDatabaseName(file);
    SqlConnections::open(db);
    DatabaseSchema::upgrade(db);
    DatabaseSchema::ensureLookupIndexes(db);
    return db;
}

// Gives 0 when no time was measured, instead of dividing by zero; 100,000 rows in 2e9 ns give
// 50,000.
double perSecond(qint64 count, qint64 nanoseconds)
{
    return nanoseconds > 0 ? double(count) / (double(nanoseconds) / 1e9) : 0;
}

} // namespace

int main(int argc, char *argv[])
{
    // Keep the configuration the model reads away from the user's own folders.
    QTemporaryDir home;
    // Has to precede the application object and the singletons, so that paths they take from the
    // environment lie in the temporary folder.
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral(".config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral(".local/share")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", home.filePath(QStringLiteral(".cache")).toLocal8Bit());
    QCoreApplication app(argc, argv);
    const int rows = BenchSupport::intArgument(argc, argv, 1, 100000);
    QTextStream out(stdout);
    DataManager::getInstance()->setMyself(EKSDK_NAMESPACE::EkContact(Own.toUInt()));
    DataManager::getInstance()->setOrgId(Org);
    const QDateTime start(QDate(2017, 1, 18), QTime(8, 0));

    // Through the table model.
    const QString modelFile = home.filePath(QStringLiteral("model.db"));
    MsgRecordTableModel model(openFile(modelFile), nullptr);
    // Role k carries value k of valuesOf(): 257 gets the id, 270 the category. A column added
    // there needs its role at the same place here.
    const QList<int> roles { 257, 258, 259, 260, 261, 262, 263, 264, 265, 266, 267, 268, 269, 270 };
    QElapsedTimer timer;
    timer.start();
    {
        SqlTransaction transaction(modelFile);
        for (int i = 0; i < rows; ++i) {
            const QVariantList values = valuesOf(i, start);
            QMap<int, QVariant> row;
            for (int k = 0; k < roles.size(); ++k)
                row.insert(roles.at(k), values.at(k));
            model.insertOneRow(row);
        }
        // Committed before the clock is read, as in the plain loop, so both insert times include
        // the commit.
        transaction.commit();
    }
    const qint64 modelInsert = timer.nsecsElapsed();

    timer.restart();
    qint64 modelRead = 0;
    for (int p = 0; p < PeersRead; ++p) {
        // As every chat list does: a record model of its own for the peer.
        MsgRecordTableModel chat(QSqlDatabase::database(modelFile), nullptr);
        chat.getMsgRecords(peerOf(p), Org, 0);
        modelRead += chat.rowCount();
        // Adds the whole window after every growth, not just the new rows, to match the plain
        // loop, which reads the whole window again each time.
        for (int page = 0; page < PagesPerPeer && chat.getMoreRecords(peerOf(p), 0, PageGrowth) > 0; ++page)
            modelRead += chat.rowCount();
    }
    const qint64 modelPages = timer.nsecsElapsed();

    // The same statements, a plain loop.
    const QString rawFile = home.filePath(QStringLiteral("raw.db"));
    QSqlDatabase raw = openFile(rawFile);
    timer.restart();
    {
        QSqlQuery query(raw);
        query.exec(QStringLiteral("BEGIN IMMEDIATE"));
        // Prepared after BEGIN, because running a statement from text on the same query object
        // replaces the prepared one. Each exec() then starts the positional binding over at the
        // first placeholder.
        query.prepare(InsertSql);
        for (int i = 0; i < rows; ++i) {
            for (const QVariant &value : valuesOf(i, start))
                query.addBindValue(value);
            query.exec();
        }
        query.exec(QStringLiteral("COMMIT"));
    }
    const qint64 rawInsert = timer.nsecsElapsed();

    timer.restart();
    qint64 rawRead = 0;
    {
        QSqlQuery query(raw);
        // Must be set before the statement is prepared; Qt then need not cache rows for moving
        // backwards.
        query.setForwardOnly(true);
        query.prepare(PageSql);
        QVector<QVariantList> page;
        auto load = [&](const QString &peer, int limit) {
            page.clear();
            // Bound in the order of the placeholders in PageSql: ekid, orgid, category, loginekid,
            // limit.
            for (const QVariant &value : QVariantList { peer, Org, 0, Own, limit })
                query.addBindValue(value);
            query.exec();
            while (query.next()) {
                QVariantList record;
                for (int c = 0; c < 17; ++c)
                    record << query.value(c);
                // Rows arrive newest first; prepending leaves the oldest at the front.
                page.prepend(record);
            }
        };
        for (int p = 0; p < PeersRead; ++p) {
            load(peerOf(p), 3);
            rawRead += page.size();
            for (int grown = 0; grown < PagesPerPeer; ++grown) {
                const int before = page.size();
                // With 1,000 records a peer, the limits run 3, 53, up to 953, and the twentieth
                // growth asks for 1,003 and gets 1,000. With only 20 records, limit 53 gets 20,
                // then limit 70 gets 20 again and the loop ends without counting them.
                load(peerOf(p), before + PageGrowth);
                if (page.size() <= before)
                    break;
                rawRead += page.size();
            }
        }
    }
    const qint64 rawPages = timer.nsecsElapsed();

    out << "rows inserted: " << rows << " (one transaction), chat pages: " << PeersRead << " peers of " << rows / Peers
        << " records, window +" << PageGrowth << " per page, " << PagesPerPeer << " pages each\n";
    out << QStringLiteral("insert   table model %1 rows/s   plain QSqlQuery %2 rows/s   (%3 s / %4 s)\n")
               .arg(perSecond(rows, modelInsert), 0, 'f', 0)
               .arg(perSecond(rows, rawInsert), 0, 'f', 0)
               .arg(modelInsert / 1e9, 0, 'f', 2)
               .arg(rawInsert / 1e9, 0, 'f', 2);
    out << QStringLiteral("pages    table model %1 rows/s   plain QSqlQuery %2 rows/s   (%3 rows, %4 s / %5 s)\n")
               .arg(perSecond(modelRead, modelPages), 0, 'f', 0)
               .arg(perSecond(rawRead, rawPages), 0, 'f', 0)
               .arg(modelRead)
               .arg(modelPages / 1e9, 0, 'f', 2)
               .arg(rawPages / 1e9, 0, 'f', 2);
    // The first page of each peer counts beside its growths: 10 * 21 = 210.
    const int pages = PeersRead * (PagesPerPeer + 1);
    // Both ratios are model time over plain time, so 2.00 means the model took twice as long; the
    // divisor is kept at 1 ns or more.
    out << QStringLiteral("per page table model %1 us   plain QSqlQuery %2 us   ratio %3; insert ratio %4\n")
               .arg(modelPages / 1e3 / pages, 0, 'f', 0)
               .arg(rawPages / 1e3 / pages, 0, 'f', 0)
               .arg(double(modelPages) / double(qMax<qint64>(rawPages, 1)), 0, 'f', 2)
               .arg(double(modelInsert) / double(qMax<qint64>(rawInsert, 1)), 0, 'f', 2);
    return 0;
}
