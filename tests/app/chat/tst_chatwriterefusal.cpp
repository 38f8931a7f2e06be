#include "databasefiles.h"
#include "databasenotice.h"
#include "ektest.h"
#include "harness.h"
#include "orgsteps.h"
#include "programpeersteps.h"
#include "sqlconnections.h"
#include "testscene.h"

#include <QFile>
#include <QDir>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

using namespace DatabaseFiles;

namespace {

const QString kPassword = QStringLiteral("s3cret-seed");
const quint32 kAlice = 10001; // ekvo-programpeer, the program whose database refuses writes
const quint32 kBob = 10002;   // ekvo-testpeer
const int kWaitMs = 30000;
// Longer than a database page: storing it needs pages of its own.
const QString kLongText = QStringLiteral("一条较长的消息。").repeated(400);

// Byte 18 of an SQLite file: the format version a writer must know (1, or 2 in WAL mode). A newer
// one than SQLite knows (3) leaves the file to be read only, whoever the user is. The file leaves
// WAL mode first, so that its first page is in the file itself.
bool setWriteVersion(const QString &file, char version)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("patch"));
        db.setDatabaseName(file);
        const bool ok = db.open() && QSqlQuery(db).exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
        db.close();
        if (!ok)
            return false;
    }
    QSqlDatabase::removeDatabase(QStringLiteral("patch"));
    QFile database(file);
    if (QFile::exists(file + QStringLiteral("-wal")) || !database.open(QIODevice::ReadWrite) || !database.seek(18))
        return false;
    return database.write(&version, 1) == 1;
}

// Damages a program's database as a crash or a bad disk does: random bytes over its head, the file
// cut to 40 % or in the middle of a page, one page of random bytes, or 8 KB of random bytes over
// the history table's first pages. Its WAL is moved
// into the file first, so the file alone holds the database.
bool damage(const QString &file, const QString &how)
{
    int pageSize = 0;
    int historyPage = 0;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("damage"));
        db.setDatabaseName(file);
        QSqlQuery query(db);
        if (db.open() && query.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")) && query.exec("PRAGMA page_size")
            && query.next())
            pageSize = query.value(0).toInt();
        if (query.exec(QStringLiteral("select rootpage from sqlite_master where name = 'msgrecord'")) && query.next())
            historyPage = query.value(0).toInt();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("damage"));
    QFile database(file);
    if (pageSize == 0 || historyPage == 0 || QFile::exists(file + QStringLiteral("-wal"))
        || !database.open(QIODevice::ReadWrite))
        return false;
    if (how == QLatin1String("head"))
        return database.write(randomBytes(100, 1)) == 100;
    if (how == QLatin1String("cut"))
        return database.resize(database.size() * 2 / 5);
    if (how == QLatin1String("cut mid-page"))
        return database.resize(database.size() / pageSize / 2 * pageSize + pageSize / 2);
    // One whole page of random bytes: the middle one of the file, or page 2.
    const qint64 pages = database.size() / pageSize;
    if (how == QLatin1String("middle page"))
        return pages > 4 && database.seek(pages / 2 * pageSize) && database.write(randomBytes(pageSize, 3)) == pageSize;
    if (how == QLatin1String("page 2"))
        return database.seek(pageSize) && database.write(randomBytes(pageSize, 4)) == pageSize;
    return database.seek(qint64(historyPage - 1) * pageSize) && database.write(randomBytes(8192, 2)) == 8192;
}

// Messages of those uuids in a database file, read outside the program.
int storedIn(const QString &file, const QStringList &uuids)
{
    return numberIn(
        file, QStringLiteral("select count(*) from msgrecord where msgid in ('%1')").arg(uuids.join("','")));
}

bool isDamage(const QJsonArray &args)
{
    const int code = args.at(0).toInt();
    return code == SqlConnections::Corrupt || code == SqlConnections::NotADatabase;
}

std::function<bool(const QJsonArray &)> receivedWith(const QString &uuid)
{
    return [uuid](const QJsonArray &args) { return args.at(0).toString() == uuid; };
}

} // namespace

// Messages that arrive while the program's database refuses writes (read-only from the start, or
// full in the middle of a session) are neither stored nor acknowledged, and the user is told once;
// when the database takes writes again and the service passes them on again, each is stored once
// and acknowledged.
class TestChatWriteRefusal : public EkTest::CleanStart
{
    Q_OBJECT

private:
    Harness m_harness;
    PeerProcess *m_bob = nullptr;

    PeerProcess *startProgram(const QString &home) { return ProgramPeerSteps::start(m_harness, home); }

    bool logIn(PeerProcess &program)
    {
        return ProgramPeerSteps::logIn(m_harness, program, QStringLiteral("zhangwei"), kPassword, kWaitMs);
    }

    // Quits it; its log goes to the test's output when it does not end cleanly: a crash, an exit
    // code other than 0, or a window left to its views' models after the application object
    // ended (a view then starts a timer with no event dispatcher).
    static bool stop(PeerProcess &program)
    {
        if (program.stop() && !program.log().contains(QLatin1String("QBasicTimer")))
            return true;
        program.dumpLog();
        qWarning("exit status %d, code %d", int(program.process().exitStatus()), program.process().exitCode());
        return false;
    }

    static int sql(PeerProcess &program, const QString &statement)
    {
        return ProgramPeerSteps::number(program, statement);
    }

    // A row of filler (removed when the fault clears); false when the file has no room for it.
    static bool fill(PeerProcess &program, int bytes)
    {
        return program
            .invoke(QStringLiteral("Program.sql"),
                { QStringLiteral("insert into msgrecord (loginekid, msgid, content) values ('filler', 'filler', "
                                 "randomblob(%1))")
                        .arg(bytes) })
            .ok();
    }

    static int storedOf(PeerProcess &program, const QStringList &uuids)
    {
        return sql(program, QStringLiteral("select count(*) from msgrecord where msgid in ('%1')").arg(uuids.join("','")));
    }

    static int refusals(const PeerProcess &program)
    {
        int count = 0;
        for (const QJsonObject &line : program.lines())
            count += line.value("signal").toString() == QLatin1String("CDatabase.writesRefused") ? 1 : 0;
        return count;
    }

    QString send(const QString &text) { return ProgramPeerSteps::sendText(*m_bob, kAlice, text); }

    // Sessions the stand-in passed Bob's message on to.
    int redeliver(const QString &uuid)
    {
        return m_harness.server()
            .control(QStringLiteral("redeliver %1 %2").arg(kBob).arg(uuid))
            .value("sessions")
            .toInt();
    }

    int receipts() { return ProgramPeerSteps::receipts(m_harness.server(), kAlice, kBob); }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_harness.start(1, { "--seed-password", kPassword }, Harness::realTimings()),
            qPrintable(m_harness.errorText()));
        m_bob = &m_harness.peer(0);
        QCOMPARE(OrgSteps::logIn(*m_bob, "wangfang", kPassword).value("result").toInt(-1), 0);
    }

    void receivedWhileWritesAreRefused_data()
    {
        QTest::addColumn<int>("refusal");
        // The program ends while the file still refuses, and starts again once it takes writes.
        QTest::addColumn<bool>("clearsAfterAQuit");
        QTest::newRow("read-only at start") << int(SqlConnections::ReadOnly) << true;
        QTest::newRow("full in the middle") << int(SqlConnections::Full) << false;
        // The file cannot be opened at all (its WAL file cannot be made, as in a folder
        // that takes no new files): the session runs on a stand-in until the file can be used.
        QTest::newRow("unreachable at start") << int(SqlConnections::IoError) << false;
        QTest::newRow("unreachable at start, usable after a quit") << int(SqlConnections::IoError) << true;
    }

    void receivedWhileWritesAreRefused()
    {
        QFETCH(int, refusal);
        QFETCH(bool, clearsAfterAQuit);
        QTemporaryDir home;
        PeerProcess *alice = startProgram(home.path());
        QVERIFY(alice);
        QVERIFY(logIn(*alice));
        const QString blocker = databaseOf(home.path()) + QStringLiteral("-wal");
        if (refusal == SqlConnections::IoError) {
            QVERIFY(stop(*alice));
            // Quit right after the log-in, while the directory's pages still come: every
            // connection, the workers' too, closed, the last one removed the WAL.
            QVERIFY(!QFile::exists(blocker));
            QVERIFY(QDir().mkpath(blocker));
            alice = startProgram(home.path());
            QVERIFY(alice);
            QVERIFY(alice->waitForSignal(QStringLiteral("CDatabase.writesRefused"),
                [](const QJsonArray &args) { return args.at(0).toInt() == SqlConnections::IoError; }, kWaitMs));
            QVERIFY(logIn(*alice));
        } else if (refusal == SqlConnections::ReadOnly) {
            // The database of an earlier run, which a newer SQLite then marked as one to read only.
            QVERIFY(stop(*alice));
            QVERIFY(setWriteVersion(databaseOf(home.path()), 3));
            alice = startProgram(home.path());
            QVERIFY(alice);
            // Said at start, before anything arrived.
            QVERIFY(alice->waitForSignal(QStringLiteral("CDatabase.writesRefused"),
                [](const QJsonArray &args) { return args.at(0).toInt() == SqlConnections::ReadOnly; }, kWaitMs));
            QVERIFY(logIn(*alice));
        } else {
            // No room for another page: the file may not grow past its size (a cap below it
            // gives its size), and rows of shrinking size fill its free pages.
            QVERIFY(sql(*alice, "PRAGMA max_page_count = 1") > 1);
            for (int size = sql(*alice, "PRAGMA page_size"); size >= 64;) {
                if (!fill(*alice, size))
                    size /= 2;
            }
            QCOMPARE(sql(*alice, "PRAGMA freelist_count"), 0);
        }

        const int receiptsBefore = receipts();
        const QStringList uuids { send(kLongText + "一"), send(kLongText + "二") };
        for (const QString &uuid : uuids) {
            QVERIFY(!uuid.isEmpty());
            QVERIFY(alice->waitForSignal(QStringLiteral("Program.received"), receivedWith(uuid), kWaitMs));
        }
        QCOMPARE(storedOf(*alice, uuids), 0);
        QCOMPARE(refusals(*alice), 1);
        QCOMPARE(receipts(), receiptsBefore);

        // The fault clears, and the service passes them on again: the messages left unconfirmed
        // when the program ended wait for its next log-in; a session that stays finds that the
        // database takes writes again and logs in anew at once, which brings them.
        if (clearsAfterAQuit) {
            QVERIFY(stop(*alice));
            if (refusal == SqlConnections::ReadOnly)
                QVERIFY(setWriteVersion(databaseOf(home.path()), 1));
            else
                QVERIFY(QDir(blocker).removeRecursively());
            alice = startProgram(home.path());
            QVERIFY(alice);
            QVERIFY(logIn(*alice));
        } else if (refusal == SqlConnections::IoError) {
            // Taken back by the session, which then logs in anew: into the program's own file.
            QVERIFY(QDir(blocker).removeRecursively());
            QVERIFY(alice->waitForSignal(QStringLiteral("CDatabase.writesAccepted"), {}, kWaitMs));
        } else {
            QVERIFY(alice->invoke("Program.sql", { "PRAGMA max_page_count = 1073741823" }).ok());
            QVERIFY(alice->invoke("Program.sql", { "delete from msgrecord where loginekid = 'filler'" }).ok());
        }
        // Each is handed to the program, stored once and acknowledged.
        for (const QString &uuid : uuids)
            QVERIFY(alice->waitForSignal(QStringLiteral("Program.received"), receivedWith(uuid), kWaitMs));
        QTRY_COMPARE_WITH_TIMEOUT(receipts(), receiptsBefore + 2, kWaitMs);
        QCOMPARE(storedOf(*alice, uuids), 2);
        // Once more: the library acknowledges them again without handing them on.
        for (const QString &uuid : uuids)
            QCOMPARE(redeliver(uuid), 1);
        QTRY_COMPARE_WITH_TIMEOUT(receipts(), receiptsBefore + 4, kWaitMs);
        QCOMPARE(storedOf(*alice, uuids), 2);
        QVERIFY(!alice->waitForSignal(QStringLiteral("Program.received"), {}, 0));
        QCOMPARE(refusals(*alice), clearsAfterAQuit ? 0 : 1);
        QVERIFY(stop(*alice));
        // In the program's own file, kept after the program ended.
        QCOMPARE(storedIn(databaseOf(home.path()), uuids), 2);
    }

    void damagedDatabaseIsReported_data()
    {
        QTest::addColumn<QString>("how");
        // The file cannot be taken into use: the program runs on a temporary one.
        QTest::newRow("random head") << "head";
        QTest::newRow("cut to 40 %") << "cut";
        QTest::newRow("cut in the middle of a page") << "cut mid-page";
        // The file opens; the history table's pages are garbage, so storing a message fails.
        QTest::newRow("random pages inside") << "inside";
        // One page of random bytes, met by nothing before the first writes of a log-in.
        QTest::newRow("random middle page") << "middle page";
        QTest::newRow("random page 2") << "page 2";
    }

    // A damaged database is reported once, as damaged, with the path of the file, which stays as
    // the damage left it.
    void damagedDatabaseIsReported()
    {
        QFETCH(QString, how);
        QTemporaryDir home;
        PeerProcess *alice = startProgram(home.path());
        QVERIFY(alice);
        QVERIFY(logIn(*alice));
        const QString before = send(QStringLiteral("损坏之前"));
        QVERIFY(alice->waitForSignal(QStringLiteral("Program.received"), receivedWith(before), kWaitMs));
        QTRY_COMPARE_WITH_TIMEOUT(storedOf(*alice, { before }), 1, kWaitMs);
        QVERIFY(stop(*alice));
        const QString file = databaseOf(home.path());
        QVERIFY(damage(file, how));
        const QByteArray damaged = contentsOf(file);

        alice = startProgram(home.path());
        QVERIFY(alice);
        QVERIFY(logIn(*alice));
        const QString after = send(QStringLiteral("损坏之后"));
        QVERIFY(!after.isEmpty());
        QVERIFY(alice->waitForSignal(QStringLiteral("CDatabase.writesRefused"), isDamage, kWaitMs));
        QCOMPARE(refusals(*alice), 1);
        QVERIFY(stop(*alice));
        // Never written, its WAL never moved into it: as the damage left it, and nothing beside it.
        QCOMPARE(contentsOf(file), damaged);
        for (const char *suffix : { "-wal", "-shm", "-journal" })
            QVERIFY2(!QFile::exists(file + QLatin1String(suffix)), suffix);
        const QString notice = DatabaseNotice::text(SqlConnections::Corrupt, file);
        QVERIFY2(notice.contains(QDir::toNativeSeparators(file)) && notice.contains(QStringLiteral("损坏")),
            qPrintable(notice));
    }
};

EK_TEST_GUILESS_MAIN(TestChatWriteRefusal)
#include "tst_chatwriterefusal.moc"
