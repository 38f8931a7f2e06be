#include "ekvohome.h"
#include "ektestgui.h"
#include "harness.h"
#include "orgsteps.h"
#include "testscene.h"
#include "virtualdisplay.h"

#include <QJsonArray>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>
#include <QtEndian>

namespace {

const QString kPassword = QStringLiteral("s3cret-seed");
const double kAlice = 10001; // the program: first as ekvo-programpeer, then ekvo itself
const int kTexts = 40;
const int kWaitMs = 30000;

QString databaseOf(const QString &home)
{
    return home + QStringLiteral("/Documents/Ekvo Enterprise/data/ekvo.db");
}

QByteArray contentsOf(const QString &file)
{
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

QByteArray randomBytes(int size, quint32 seed)
{
    QRandomGenerator generator(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &byte : bytes)
        byte = char(generator.bounded(256));
    return bytes;
}

// The texts SQLite finds in the files: opened as they are, or, with copy, in a copy
// of the database, its log and the log's index, which leaves them as they are.
int textsIn(const QString &file, const QString &condition, bool copy)
{
    QTemporaryDir dir;
    QString opened = file;
    if (copy) {
        opened = dir.filePath(QStringLiteral("copy.db"));
        for (const char *suffix : { "", "-wal", "-shm" }) {
            if (QFile::exists(file + suffix) && !QFile::copy(file + suffix, opened + suffix))
                return -1;
        }
    }
    int texts = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("texts"));
        db.setDatabaseName(opened);
        QSqlQuery query(db);
        if (db.open() && query.exec(QStringLiteral("select count(*) from msgrecord where %1").arg(condition)) && query.next())
            texts = query.value(0).toInt();
        query = QSqlQuery();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("texts"));
    return texts;
}

// Junk over the log, or a frame torn after its last commit (a kill between a frame's header and
// its page), as the case says; its index removed when it ends so.
bool spoil(const QString &log, const QString &how)
{
    QFile file(log);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    const QByteArray header = file.read(32);
    const int frame = 24 + int(qFromBigEndian<quint32>(header.constData() + 8));
    if (file.size() < 32 + 4 * frame)
        return false;
    bool done = true;
    if (how.startsWith(QLatin1String("junk first frames")))
        done = file.seek(32 + frame) && file.write(randomBytes(2 * frame, 1)) == 2 * frame;
    else if (how == QLatin1String("junk header"))
        done = file.seek(0) && file.write(randomBytes(32, 2)) == 32;
    else if (how == QLatin1String("torn frame")) {
        file.seek(32);
        QByteArray torn = file.read(24);
        qToBigEndian<quint32>(9999, torn.data() + 4);
        done = file.seek(file.size()) && file.write(torn + randomBytes(frame / 3, 3)) == 24 + frame / 3;
    }
    file.close();
    if (how.endsWith(QLatin1String("no index")))
        done = done && QFile::remove(log.chopped(4) + QStringLiteral("-shm"));
    return done;
}

} // namespace

// The program killed with received texts in its database's log, the log spoilt or not, then ekvo
// started on the same data folder: a log that SQLite would not replay whole is a damaged database
// (kept as it is, the user told in the box "databaseNotice"); a log a kill left as it was, or with
// a torn frame after its last commit, opens with every text.
class TestKilledLog : public EkTest::CleanStart
{
    Q_OBJECT

private:
    Harness m_harness;
    PeerProcess *m_bob = nullptr;
    // The uuids of the case's texts (the log-in also brings earlier ones from the service's history).
    QStringList m_texts;

    QString ofTheTexts() const { return QStringLiteral("msgid in ('%1')").arg(m_texts.join("','")); }

    PeerProcess *startProgram(const QString &home)
    {
        PeerOptions options;
        options.program = QStringLiteral(EKVO_PROGRAMPEER);
        options.home = home;
        options.timingScale = 0.1;
        return m_harness.addPeer(options);
    }

    static int firstNumber(PeerProcess &program, const QString &statement)
    {
        const PeerReply reply = program.invoke(QStringLiteral("Program.sql"), { statement });
        return reply.ok() && !reply.result.toArray().isEmpty()
            ? reply.result.toArray().first().toArray().first().toString().toInt()
            : -1;
    }

    // Texts the program acknowledged to the service.
    int receipts()
    {
        return m_harness.server().countLogLines(
            QRegularExpression(QStringLiteral("^organisation receipt ekid=%1 to=10002 type=0 ").arg(kAlice)));
    }

    QString send(const QString &text)
    {
        const QString uuid = QUuid::createUuid().toString();
        const QJsonObject message { { "contact", QJsonObject { { "ekid", kAlice }, { "status", 2 } } },
            { "uuid", uuid }, { "msg", text }, { "type", 0 }, { "sign", 0 }, { "extraList", QJsonArray() } };
        return OrgSteps::callFails(*m_bob, "EkMessage.sendMessage", { message }).isEmpty() ? uuid : QString();
    }

    // The program logs in, takes 40 texts into its log alone and is killed.
    bool killedWithTexts(const QString &home)
    {
        const auto fails = [](const char *step) {
            qWarning("killedWithTexts: %s", step);
            return false;
        };
        PeerProcess *alice = startProgram(home);
        if (!alice
            || !alice
                    ->invoke(QStringLiteral("Program.logIn"),
                        { m_harness.server().loginPort(), m_harness.server().port(QStringLiteral("file")),
                            QStringLiteral("zhangwei"), kPassword })
                    .ok()
            || !alice->waitForSignal(QStringLiteral("OrgArchController.loginOrgResult"), {}, kWaitMs)
            || !alice->waitForSignal(QStringLiteral("OrgArchController.loadCompleteResult"), {}, kWaitMs))
            return fails("log-in");
        // What the log-in wrote moved into the file: the log begins anew.
        if (!EkTest::waitUntil([&] { return firstNumber(*alice, "PRAGMA wal_checkpoint(TRUNCATE)") == 0; }, kWaitMs))
            return fails("checkpoint");
        const int receiptsBefore = receipts();
        m_texts.clear();
        for (int i = 1; i <= kTexts; ++i) {
            m_texts << send(QStringLiteral("断电前第%1条").arg(i));
            if (m_texts.last().isEmpty())
                return fails("send");
        }
        // Stored and acknowledged, so that the service brings none of them again.
        if (!EkTest::waitUntil([&] { return receipts() >= receiptsBefore + kTexts; }, kWaitMs)
            || firstNumber(*alice, QStringLiteral("select count(*) from msgrecord where %1").arg(ofTheTexts())) != kTexts)
            return fails("stored");
        alice->process().kill();
        return alice->waitForFinished(kWaitMs);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_harness.start(1, { "--seed-password", kPassword }, Harness::realTimings()),
            qPrintable(m_harness.errorText()));
        m_bob = &m_harness.peer(0);
        QCOMPARE(OrgSteps::logIn(*m_bob, "wangfang", kPassword).value("result").toInt(-1), 0);
    }

    void cleanup()
    {
        if (QTest::currentTestFailed())
            m_harness.dumpLogs();
    }

    void startAfterAKill_data()
    {
        QTest::addColumn<QString>("how");
        // SQLite would not replay the log whole: the texts after the junk are gone.
        QTest::addColumn<bool>("damaged");
        QTest::newRow("junk over the log's first frames") << "junk first frames" << true;
        QTest::newRow("junk over the log's header") << "junk header" << true;
        QTest::newRow("junk over the first frames, the log's index gone") << "junk first frames, no index" << true;
        QTest::newRow("a frame torn after the last commit") << "torn frame" << false;
        QTest::newRow("as the kill left it") << "" << false;
    }

    void startAfterAKill()
    {
        QFETCH(QString, how);
        QFETCH(bool, damaged);
        EkvoHome folder;
        QVERIFY(killedWithTexts(folder.home()));
        const QString database = databaseOf(folder.home());
        const QString log = database + QStringLiteral("-wal");
        QVERIFY(QFile::exists(database + QStringLiteral("-shm")));
        if (!how.isEmpty())
            QVERIFY(spoil(log, how));
        // What SQLite alone would make of them.
        const int replayed = textsIn(database, ofTheTexts(), true);
        if (damaged)
            QVERIFY2(replayed >= 0 && replayed < kTexts, qPrintable(QString::number(replayed)));
        else
            QCOMPARE(replayed, kTexts);
        const QByteArray file = contentsOf(database);
        const QByteArray spoilt = contentsOf(log);

        QProcess *ekvo = folder.start();
        QVERIFY(ekvo->waitForStarted());
        const qint64 pid = ekvo->processId();
        QVERIFY2(!folder.waitForEvent("started", pid, ekvo).isEmpty(), qPrintable(output(ekvo)));
        if (damaged) {
            QVERIFY2(!folder.waitFor([](const QJsonObject &e) { return isShown(e, "databaseNotice"); }).isEmpty(),
                qPrintable(output(ekvo)));
            const QString shot = EkTest::screenshotPath(
                QStringLiteral("killedlog-%1.png").arg(QString(how).replace(QLatin1String(", "), QLatin1String("-")).replace(' ', '-')));
            QVERIFY(folder.control("screenshot " + shot).value("saved").toBool());
        }
        QCOMPARE(folder.control("quit").value("ok").toBool(), true);
        QVERIFY(ekvo->waitForFinished(kWaitMs));
        QCOMPARE(ekvo->exitCode(), 0);
        const bool told
            = !folder.find([pid](const QJsonObject &e) { return isShown(e, "databaseNotice") && pidOf(e) == pid; }).isEmpty();
        QCOMPARE(told, damaged);
        if (damaged) {
            // Kept as the kill and the junk left it: neither written nor its log replayed.
            QCOMPARE(contentsOf(database), file);
            QCOMPARE(contentsOf(log), spoilt);
        } else {
            // Opened, the log replayed and moved into the file at the end: every text there.
            QCOMPARE(QFileInfo(log).size(), 0);
            QCOMPARE(textsIn(database, ofTheTexts(), false), kTexts);
        }
    }
};

EK_TEST_WINDOW_MAIN(TestKilledLog)
#include "tst_killedlog.moc"
