#include "ektest.h"
#include "testscene.h"
#include "filesharemsgtablemodel.h"
#include "harness.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QUrl>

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
class TestFileShareCutShort : public EkTest::CleanStart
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

    QJsonArray transferRecords(PeerProcess &program)
    {
        return program.invoke(QStringLiteral("Program.transferRecords")).result.toArray();
    }

    // The organisation share's file of that name, as the program lists it; -1 when not listed.
    int listedFileId(PeerProcess &program, const QString &filename)
    {
        int id = -1;
        EkTest::waitUntil(
            [&] {
                if (!program.invoke(QStringLiteral("FileShareController.downloadOrgFolderList")).ok()
                    || !program.invoke(QStringLiteral("FileShareController.downloadFileInfo")).ok()
                    || !program.invoke(QStringLiteral("FileShareController.setCurrentShareModel"), { "1001", 1 }).ok())
                    return false;
                for (const QJsonValue &row : program.invoke(QStringLiteral("Program.listing")).result.toArray()) {
                    if (row.toObject().value(QStringLiteral("filename")).toString() == filename)
                        id = row.toObject().value(QStringLiteral("id")).toInt();
                }
                return id > 0;
            },
            kWaitMs);
        return id;
    }

    // A file uploaded whole, then its download the file server takes and holds.
    bool startHeldDownload(PeerProcess &program, const QString &name)
    {
        const QString path = m_files.filePath(name);
        if (!EkTest::writeSeededFile(path, 2 * 1024 * 1024, 'd')
            || !program.invoke(QStringLiteral("Program.sendFiles"), { QString(), QJsonArray { path }, 1, QJsonValue() }).ok()
            || !EkTest::waitUntil([&] { return stateOf(program, name) == FileShareMsgTableModel::UploadDone; }, kWaitMs))
            return false;
        const int id = listedFileId(program, name);
        const QString target = program.invoke(QStringLiteral("Program.defaultDir")).result.toString() + '/' + name;
        m_harness.server().control(QStringLiteral("file-end hold download"));
        return id > 0
            && program.invoke(QStringLiteral("FileShareController.downloadFiles"), { QString(), QJsonArray { id }, 1 }).ok()
            && EkTest::waitUntil(
                [&] { return stateOfPath(program, target) == FileShareMsgTableModel::ListedDownload; }, kWaitMs)
            && m_harness.server().waitForLog(QRegularExpression(QStringLiteral("^file end hold name=")), ++m_holds, kWaitMs);
    }

    static int stateOfPath(PeerProcess &program, const QString &path)
    {
        int state = 0x7fff;
        for (const QJsonValue &row : program.invoke(QStringLiteral("Program.records")).result.toArray()) {
            if (QUrl(row.toObject().value(QStringLiteral("filepath")).toString()).toLocalFile() == path)
                state = row.toObject().value(QStringLiteral("filestate")).toInt();
        }
        return state;
    }

    // A folder of three files: the first goes up whole, the file server holds the second, the
    // third waits in the queue.
    bool startFolderWithOneOfThreeDone(PeerProcess &program, const QString &folder)
    {
        const QString path = m_files.filePath(folder);
        if (!QDir().mkpath(path))
            return false;
        for (const QString &name : { QStringLiteral("1-计划.txt"), QStringLiteral("2-预算.txt"), QStringLiteral("3-总结.txt") }) {
            if (!EkTest::writeSeededFile(path + '/' + name, 1024 * 1024, name.at(0).toLatin1()))
                return false;
        }
        m_harness.server().control(QStringLiteral("file-end hold upload 1"));
        return program.invoke(QStringLiteral("Program.sendFiles"), { QString(), QJsonArray { path }, 1, QJsonValue() }).ok()
            && m_harness.server().waitForLog(QRegularExpression(QStringLiteral("^file end hold name=")), ++m_holds, kWaitMs)
            && EkTest::waitUntil(
                [&] {
                    return stateOf(program, "1-计划.txt") == FileShareMsgTableModel::UploadDone
                        && stateOf(program, "2-预算.txt") == FileShareMsgTableModel::Listed
                        && stateOf(program, "3-总结.txt") == FileShareMsgTableModel::Listed;
                },
                kWaitMs);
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

    // Killed during a download, or during a folder upload with one of its three files gone up:
    // the next run's first log-in marks what was cut short failed, and 传输记录 lists it so.
    void killedTransferFailsAtTheFirstLogIn_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("shownAfter");
        QTest::newRow("download") << "download" << QStringList { "下载中断的报表.xlsx:6", "下载中断的报表.xlsx:0" };
        QTest::newRow("folder, one of three files done")
            << "folder" << QStringList { "3-总结.txt:5", "2-预算.txt:5", "1-计划.txt:0" };
    }

    void killedTransferFailsAtTheFirstLogIn()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, shownAfter);
        QTemporaryDir home;
        PeerProcess *program = startProgram(home.path());
        QVERIFY(program);
        QVERIFY(logIn(*program));
        QVERIFY2(kind == "download" ? startHeldDownload(*program, "下载中断的报表.xlsx")
                                    : startFolderWithOneOfThreeDone(*program, "三个文件"),
            QJsonDocument(transferRecords(*program)).toJson(QJsonDocument::Compact).constData());
        program->process().kill();
        QVERIFY(program->waitForFinished());

        program = startProgram(home.path());
        QVERIFY(program);
        QVERIFY(logIn(*program));
        QCOMPARE(logOf(home.path()).count(kCutShortLine), 1);
        QStringList shown;
        for (const QJsonValue &row : transferRecords(*program))
            shown << row.toString();
        QCOMPARE(shown, shownAfter);
        QVERIFY(program->stop());
    }
};

EK_TEST_GUILESS_MAIN(TestFileShareCutShort)
#include "tst_filesharecutshort.moc"
