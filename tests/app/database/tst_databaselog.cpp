#include "databasefiles.h"
#include "databaselog.h"
#include "databaseschema.h"
#include "ektest.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtEndian>

#include <functional>

using namespace DatabaseFiles;

namespace {

const int kTexts = 40;
const int kPage = 4096;
const int kFrame = 24 + kPage;

bool run(QSqlDatabase db, const QString &sql)
{
    QSqlQuery query(db);
    if (query.exec(sql))
        return true;
    qWarning("%s: %s", qPrintable(sql), qPrintable(query.lastError().text()));
    return false;
}

// The program's tables in WAL mode, as its connections open them; the log is moved into the file
// only when the test says so.
QSqlDatabase writer(const QString &file)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("writer"));
    db.setDatabaseName(file);
    if (!db.open() || !run(db, "PRAGMA journal_mode=WAL") || !run(db, "PRAGMA synchronous=NORMAL")
        || !run(db, "PRAGMA wal_autocheckpoint=0") || !DatabaseSchema::upgrade(db)
        || !run(db, "PRAGMA wal_checkpoint(TRUNCATE)"))
        return QSqlDatabase();
    return db;
}

bool storeTexts(QSqlDatabase db, int from, int count)
{
    for (int i = from; i < from + count; ++i) {
        if (!run(db,
                QStringLiteral(
                    "insert into msgrecord (loginekid, msgid, content) values ('10001', 'text-%1', '第%1条')")
                    .arg(i)))
            return false;
    }
    return true;
}

// A transaction too large for the page cache: its pages go into the log before any commit.
bool spillUncommitted(QSqlDatabase db)
{
    return run(db, "PRAGMA cache_size = 8") && run(db, "BEGIN")
        && run(db,
            "insert into msgrecord (loginekid, msgid, content) select '10001', 'bulk', randomblob(60000) from "
            "(with recursive n(i) as (select 1 union all select i + 1 from n where i < 40) select i from n)");
}

// The files as a kill leaves them: the database, its log and the log's index as they are on disk
// while the writer still has them open.
bool snapshot(const QString &from, const QString &to)
{
    for (const char *suffix : { "", "-wal", "-shm" }) {
        QFile::remove(to + suffix);
        if (!QFile::copy(from + suffix, to + suffix))
            return false;
    }
    return true;
}

bool overwrite(const QString &file, qint64 at, const QByteArray &bytes)
{
    QFile out(file);
    return out.open(QIODevice::ReadWrite) && out.seek(at) && out.write(bytes) == bytes.size();
}

bool append(const QString &file, const QByteArray &bytes)
{
    QFile out(file);
    return out.open(QIODevice::Append) && out.write(bytes) == bytes.size();
}

qint64 frames(const QString &log)
{
    return (QFileInfo(log).size() - 32) / kFrame;
}

// The texts SQLite finds in the files when it opens them next.
int textsReplayed(const QString &file)
{
    return numberIn(file, QStringLiteral("select count(*) from msgrecord where msgid like 'text-%'"));
}

} // namespace

// Whether SQLite would replay a database's log whole, told before it opens the file: each case is
// the files a kill leaves (copied while the writer has them open), changed as the case says, and
// SQLite itself then shows what is lost.
class TestDatabaseLog : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    QString source() const { return m_dir.filePath("source.db"); }
    QString killed() const { return m_dir.filePath("killed.db"); }

private slots:
    void cases_data()
    {
        QTest::addColumn<QString>("how");
        // Committed texts SQLite would not find.
        QTest::addColumn<bool>("lost");
        QTest::newRow("as the kill left it") << "" << false;
        QTest::newRow("junk over a page in the middle") << "junk middle" << true;
        QTest::newRow("junk over a frame's header in the middle") << "junk frame header" << true;
        QTest::newRow("junk over the log's header") << "junk header" << true;
        // Only the index tells this one from a torn end.
        QTest::newRow("junk over the last commit") << "junk last commit" << true;
        QTest::newRow("cut in the middle") << "cut middle" << true;
        QTest::newRow("junk in the middle, the index gone") << "junk middle, no index" << true;
        QTest::newRow("junk over the log's header, the index gone") << "junk header, no index" << true;
        QTest::newRow("junk over the index") << "junk index" << false;
        QTest::newRow("a frame torn after the last commit") << "torn frame" << false;
        QTest::newRow("a whole frame of junk after the last commit") << "junk frame at the end" << false;
        QTest::newRow("a transaction cut off") << "cut transaction" << false;
        QTest::newRow("a transaction cut off, the index gone") << "cut transaction, no index" << false;
        QTest::newRow("an earlier round of the log after the current one") << "earlier round" << false;
        QTest::newRow("an earlier round, the index gone") << "earlier round, no index" << false;
        QTest::newRow("a rolled back transaction beyond a shorter commit") << "rolled back" << false;
        QTest::newRow("a rolled back transaction, the index gone") << "rolled back, no index" << false;
    }

    void cases()
    {
        QFETCH(QString, how);
        QFETCH(bool, lost);

        for (const char *suffix : { "", "-wal", "-shm" })
            QFile::remove(source() + suffix);
        {
            QSqlDatabase db = writer(source());
            QVERIFY(db.isOpen());
            QVERIFY(storeTexts(db, 0, kTexts));
            if (how.startsWith("earlier round")) {
                // The log moved into the file and begun again: a shorter round over the older one.
                QVERIFY(run(db, "PRAGMA wal_checkpoint(RESTART)"));
                QVERIFY(storeTexts(db, kTexts, 2));
            }
            if (how.startsWith("rolled back")) {
                QVERIFY(spillUncommitted(db));
                QVERIFY(run(db, "ROLLBACK"));
                QVERIFY(storeTexts(db, kTexts, 1));
            }
            if (how.startsWith("cut transaction"))
                QVERIFY(spillUncommitted(db));
            QVERIFY(snapshot(source(), killed()));
            if (how.startsWith("cut transaction"))
                QVERIFY(run(db, "ROLLBACK"));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("writer"));

        const QString log = killed() + "-wal";
        const qint64 logFrames = frames(log);
        QVERIFY(logFrames >= kTexts);
        const qint64 middle = 32 + logFrames / 3 * kFrame;
        if (how.startsWith("junk middle"))
            QVERIFY(overwrite(log, middle + 24 + 512, randomBytes(256, 1)));
        else if (how == "junk last commit")
            QVERIFY(overwrite(log, 32 + (logFrames - 1) * kFrame + 24, randomBytes(kPage, 8)));
        else if (how == "junk frame header")
            QVERIFY(overwrite(log, middle, randomBytes(24, 2)));
        else if (how.startsWith("junk header"))
            QVERIFY(overwrite(log, 0, randomBytes(32, 3)));
        else if (how == "cut middle")
            QVERIFY(QFile::resize(log, middle + kFrame / 2));
        else if (how == "junk index")
            QVERIFY(overwrite(killed() + "-shm", 0, randomBytes(136, 4)));
        else if (how == "torn frame") {
            // A kill between a frame's header and its page: the header, the page's first bytes.
            QFile in(log);
            QVERIFY(in.open(QIODevice::ReadOnly) && in.seek(32));
            QByteArray header = in.read(24);
            qToBigEndian<quint32>(7, header.data() + 4);
            QVERIFY(append(log, header + randomBytes(kPage / 3, 5)));
        } else if (how == "junk frame at the end") {
            QVERIFY(append(log, randomBytes(kFrame, 6)));
        }
        if (how.endsWith("no index"))
            QVERIFY(QFile::remove(killed() + "-shm"));

        const QString why = DatabaseLog::unreplayable(killed());
        // What SQLite itself replays of the same files.
        const int replayed = textsReplayed(killed());
        const int committed = how.startsWith("earlier round") ? kTexts + 2
            : how.startsWith("rolled back")                   ? kTexts + 1
                                                              : kTexts;
        QCOMPARE(replayed < committed, lost);
        QVERIFY2(why.isEmpty() != lost, qPrintable(why));
    }

    // No log, an empty one, and a log shorter than its header: nothing to replay.
    void nothingToReplay()
    {
        const QString file = m_dir.filePath("alone.db");
        QVERIFY(DatabaseLog::unreplayable(file).isEmpty());
        QVERIFY(append(file + "-wal", QByteArray()));
        QVERIFY(DatabaseLog::unreplayable(file).isEmpty());
        QVERIFY(append(file + "-wal", randomBytes(20, 7)));
        QVERIFY(DatabaseLog::unreplayable(file).isEmpty());
    }
};

EK_TEST_GUILESS_MAIN(TestDatabaseLog)
#include "tst_databaselog.moc"
