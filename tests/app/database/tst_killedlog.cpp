#include "databasefiles.h"
#include "ektestgui.h"
#include "ekvohome.h"
#include "harness.h"
#include "orgsteps.h"
#include "programpeersteps.h"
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

using namespace DatabaseFiles;

namespace {

const QString kPassword = QStringLiteral("s3cret-seed");
const quint32 kAlice = 10001; // the program: first as ekvo-programpeer, then ekvo itself
const quint32 kBob = 10002;
const int kTexts = 40;
const int kWaitMs = 30000;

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
    return numberIn(opened, QStringLiteral("select count(*) from msgrecord where %1").arg(condition));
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

    // The program logs in, takes 40 texts into its log alone and is killed.
    bool killedWithTexts(const QString &home)
    {
        const auto fails = [](const char *step) {
            qWarning("killedWithTexts: %s", step);
            return false;
        };
        PeerProcess *alice = ProgramPeerSteps::start(m_harness, home);
        if (!alice || !ProgramPeerSteps::logIn(m_harness, *alice, QStringLiteral("zhangwei"), kPassword, kWaitMs)
            || !alice->waitForSignal(QStringLiteral("OrgArchController.loadCompleteResult"), {}, kWaitMs))
            return fails("log-in");
        // What the log-in wrote moved into the file: the log begins anew.
        if (!EkTest::waitUntil(
                [&] { return ProgramPeerSteps::number(*alice, "PRAGMA wal_checkpoint(TRUNCATE)") == 0; }, kWaitMs))
            return fails("checkpoint");
        const auto receipts = [this] { return ProgramPeerSteps::receipts(m_harness.server(), kAlice, kBob); };
        const int receiptsBefore = receipts();
        m_texts.clear();
        for (int i = 1; i <= kTexts; ++i) {
            m_texts << ProgramPeerSteps::sendText(*m_bob, kAlice, QStringLiteral("断电前第%1条").arg(i));
            if (m_texts.last().isEmpty())
                return fails("send");
        }
        // Stored and acknowledged, so that the service brings none of them again.
        if (!EkTest::waitUntil([&] { return receipts() >= receiptsBefore + kTexts; }, kWaitMs)
            || ProgramPeerSteps::number(
                   *alice, QStringLiteral("select count(*) from msgrecord where %1").arg(ofTheTexts()))
                != kTexts)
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
                QStringLiteral("killedlog-%1.png")
                    .arg(QString(how).replace(QLatin1String(", "), QLatin1String("-")).replace(' ', '-')));
            QVERIFY(folder.control("screenshot " + shot).value("saved").toBool());
        }
        QCOMPARE(folder.control("quit").value("ok").toBool(), true);
        QVERIFY(ekvo->waitForFinished(kWaitMs));
        QCOMPARE(ekvo->exitCode(), 0);
        const bool told
            = !folder.find([pid](const QJsonObject &e) { return isShown(e, "databaseNotice") && pidOf(e) == pid; })
                   .isEmpty();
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
