#include "ektest.h"
#include "filesharemsgtablemodel.h"
#include "harness.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

namespace {

const QString kPassword = QStringLiteral("s3cret-seed");
const quint32 kWangFang = 10002;
const int kWaitMs = 30000;
const QString kCutShortLine = QStringLiteral("transfer(s) cut short by the end of an earlier run");

QString logOf(const QString &home)
{
    QFile log(home + QStringLiteral("/Documents/Ekvo Enterprise/log/eksdk.log"));
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

} // namespace

// Cloud-disk transfers of a program that was killed (kill -9) while they ran: at the next start
// its first log-in marks them failed, so that 传输记录 shows them with 重新上传; a re-login later in
// that run marks nothing, least of all a transfer of this run still going.
class TestFileShareCutShort : public QObject
{
    Q_OBJECT

private:
    Harness m_harness;
    QTemporaryDir m_files;
    int m_logins = 0;
    int m_holds = 0;

    // Real timings: an upload the file server holds stays listed for its 5 s wait.
    PeerProcess *startProgram(const QString &home)
    {
        PeerOptions options;
        options.program = QStringLiteral(EKVO_PROGRAMPEER);
        options.home = home;
        options.timingScale = 1.0;
        m_logins = 0;
        return m_harness.addPeer(options);
    }

    bool logIn(PeerProcess &program)
    {
        return program
                   .invoke(QStringLiteral("Program.logIn"),
                       { m_harness.server().loginPort(), m_harness.server().port(QStringLiteral("file")),
                           QStringLiteral("wangfang"), kPassword })
                   .ok()
            && loginAnswered(program);
    }

    // The next organisation log-in answer of this process (the first, or a re-login).
    bool loginAnswered(PeerProcess &program)
    {
        const int wanted = ++m_logins;
        int seen = 0;
        return bool(program.waitForSignal(
            QStringLiteral("OrgArchController.loginOrgResult"), [&seen, wanted](const QJsonArray &) { return ++seen == wanted; },
            kWaitMs));
    }

    static int stateOf(PeerProcess &program, const QString &filename)
    {
        int state = 0x7fff;
        for (const QJsonValue &row : program.invoke(QStringLiteral("Program.records")).result.toArray()) {
            if (row.toObject().value(QStringLiteral("filename")).toString() == filename)
                state = row.toObject().value(QStringLiteral("filestate")).toInt();
        }
        return state;
    }

    // An upload to the organisation's space that the file server takes and then holds.
    bool startHeldUpload(PeerProcess &program, const QString &name)
    {
        const QString path = m_files.filePath(name);
        m_harness.server().control(QStringLiteral("file-end hold upload"));
        return EkTest::writeSeededFile(path, 4 * 1024 * 1024, 'c')
            && program.invoke(QStringLiteral("Program.sendFiles"), { QString(), QJsonArray { path }, 1, QJsonValue() })
                   .ok()
            && EkTest::waitUntil([&] { return stateOf(program, name) == FileShareMsgTableModel::Listed; }, kWaitMs)
            && m_harness.server().waitForLog(QRegularExpression(QStringLiteral("^file end hold name=")), ++m_holds, kWaitMs);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_harness.start(0, { "--seed-password", kPassword }, Harness::realTimings()),
            qPrintable(m_harness.errorText()));
        QVERIFY(m_files.isValid());
    }

    void killedUploadFailsAtTheFirstLogInAndARelogInMarksNothing()
    {
        QTemporaryDir home;
        PeerProcess *program = startProgram(home.path());
        QVERIFY(program);
        QVERIFY(logIn(*program));
        QVERIFY(startHeldUpload(*program, QStringLiteral("被打断的方案.pdf")));
        program->process().kill();
        QVERIFY(program->waitForFinished());

        program = startProgram(home.path());
        QVERIFY(program);
        QVERIFY(logIn(*program));
        // Marked by the first log-in of the run, in its answer's handling.
        QCOMPARE(stateOf(*program, QStringLiteral("被打断的方案.pdf")), int(FileShareMsgTableModel::UploadFailed));
        QCOMPARE(logOf(home.path()).count(kCutShortLine), 1);

        // A transfer of this run, going while the service asks for a re-login: left alone.
        QVERIFY(startHeldUpload(*program, QStringLiteral("还在传的方案.pdf")));
        QCOMPARE(m_harness.server().control(QStringLiteral("relogin %1").arg(kWangFang)).value("sent").toInt(), 1);
        QVERIFY(loginAnswered(*program));
        QCOMPARE(logOf(home.path()).count(kCutShortLine), 1);
        QVERIFY(program->stop());
    }
};

EK_TEST_GUILESS_MAIN(TestFileShareCutShort)
#include "tst_filesharecutshort.moc"
