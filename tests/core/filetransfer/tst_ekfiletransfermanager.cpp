#include "devserverprocess.h"
#include "testscene.h"
#include "ekdownloadresume.h"
#include "ekfiletransfermanager.h"
#include "eklockedfile.h"
#include "ekloggermanager.h"
#include "eknetworkwatch.h"
#include "ekpaths.h"
#include "ektest.h"
#include "ektimings.h"
#include "fakefileserver.h"
#include "transfersession.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUuid>

#include <sys/stat.h>

using namespace EKSDK_NAMESPACE;

// The transfer manager in this process against the stand-in's file server (or, where a held answer
// is needed, the small fake one), with the session's account set directly.
namespace {

const QString kPassword = QStringLiteral("manager-seed");
const QString kOrg = QStringLiteral("1001");
const quint32 kEkid = 10001;
const int kWait = 30000;
const qint64 kStoredSize = 100000;

QByteArray pattern(int size, int seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 state = quint32(seed) * 2654435761u + 1;
    for (int i = 0; i < size; ++i) {
        state = state * 1664525u + 1013904223u;
        bytes[i] = char(state >> 24);
    }
    return bytes;
}

QString md5Of(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString newUuid()
{
    return QUuid::createUuid().toString();
}

// Every report of a manager, in order.
class Reports : public QObject
{
public:
    explicit Reports(EKFileTransferManager *manager)
    {
        connect(manager, &EKFileTransferManager::sigTranferDataChanged, this,
            [this](const EK_FILE_THRANSFER_ITEM &item) { all.append(item); });
    }

    // The first end of the transfer reported from the report with index from on.
    EK_FILE_THRANSFER_ITEM end(uint id, int from = 0)
    {
        EK_FILE_THRANSFER_ITEM found;
        EkTest::waitUntil(
            [&] {
                for (int i = from; i < all.size(); ++i) {
                    const EK_FILE_THRANSFER_ITEM &item = all.at(i);
                    if (item.nTransferId == id && isFinalStatus(item.eStatus) && item.eStatus != StatusSwitched) {
                        found = item;
                        return true;
                    }
                }
                return false;
            },
            kWait);
        return found;
    }

    QList<EK_FILE_THRANSFER_ITEM> all;
};

// True once the file has a lock request waiting for it (Linux lists waiters in /proc/locks).
bool hasLockWaiter(const QString &path)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return false;
    const QRegularExpression waiter(QStringLiteral("-> .*:%1 ").arg(qulonglong(info.st_ino)));
    return waiter.match(QString::fromLatin1(locks.readAll())).hasMatch();
}

} // namespace

class TestEKFileTransferManager : public EkTest::CleanStart
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void unreadableChunkEndsTheJobAndFreesTheWorker();
    void machineGoingOffLineEndsTheTransferAtOnce();
    void resumeTrustsOnlyAMatchingRecordWithItsData_data();
    void resumeTrustsOnlyAMatchingRecordWithItsData();
    void downloadReplacesALongerTargetWhole();
    void quittingWaitsForAStuckWorkerOnlyABoundedTime();
    void workersEndWithTheApplicationObject_data();
    void workersEndWithTheApplicationObject();

private:
    // Downloads the stored file through the stand-in and waits for the end.
    EK_FILE_THRANSFER_ITEM download(const QString &target, bool resume);

    DevServerProcess m_server;
    QByteArray m_stored;
    QString m_storedName;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestEKFileTransferManager::initTestCase()
{
    EkTimings::setScale(0.1);
    QVERIFY2(m_server.start({ QStringLiteral("--seed-password"), kPassword }), qPrintable(m_server.errorText()));
    TransferSession::signIn(kEkid, kOrg, kPassword);

    // The stand-in holds one file for the downloads below.
    m_stored = pattern(int(kStoredSize), 1);
    m_storedName = md5Of(m_stored);
    QTemporaryDir source;
    const QString path = source.filePath(QStringLiteral("stored.bin"));
    QVERIFY(writeFile(path, m_stored));
    TransferSession::useFileServer(m_server.port(QStringLiteral("file")));
    EkLoggerManager::getInstance()->addDestination(QStringLiteral("upload-errors.log"), { QStringLiteral("eksdk") }, Error);
    EKFileTransferManager manager;
    Reports reports(&manager);
    const uint id = manager.uploadFile(path, newUuid(), TransferOffline);
    QCOMPARE(reports.end(id).eStatus, StatusFinished);
    // An upload from its first byte is no error.
    QFile errors(EkPaths::logFolder() + QStringLiteral("/upload-errors.log"));
    QVERIFY(!errors.open(QIODevice::ReadOnly) || !errors.readAll().contains("Start Position"));
}

void TestEKFileTransferManager::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    TransferSession::useFileServer(m_server.port(QStringLiteral("file")));
}

void TestEKFileTransferManager::cleanupTestCase()
{
    if (QTest::currentTestFailed())
        m_server.dumpLog();
    m_server.stop();
}

EK_FILE_THRANSFER_ITEM TestEKFileTransferManager::download(const QString &target, bool resume)
{
    EKFileTransferManager manager;
    Reports reports(&manager);
    const uint id = manager.downloadFile(target, newUuid(), resume, m_storedName, TransferOffline);
    return reports.end(id);
}

// The source shrank after the job opened it: the chunk cannot be read, and the job ends as failed
// instead of keeping its worker.
void TestEKFileTransferManager::unreadableChunkEndsTheJobAndFreesTheWorker()
{
    FakeFileServer fake;
    fake.holdUploadAnswer = true;
    TransferSession::useFileServer(fake.port());
    const QString path = m_dir->filePath(QStringLiteral("shrinking.bin"));
    QVERIFY(writeFile(path, pattern(100000, 2)));
    EKFileTransferManager manager;
    Reports reports(&manager);
    const QString uuid = newUuid();
    const uint id = manager.uploadFile(path, uuid, TransferOffline);
    QVERIFY(id > 0);
    QCOMPARE(manager.uploadFile(path, newUuid(), TransferOffline), 0u);
    QVERIFY(EkTest::waitUntil([&] { return fake.actions(uuid, 1).contains(ActionUpload); }, kWait));
    QVERIFY(QFile::resize(path, 10));
    fake.releaseUploadAnswer();

    const EK_FILE_THRANSFER_ITEM end = reports.end(id);
    QCOMPARE(end.eStatus, StatusFailed);
    QCOMPARE(end.eResult, ResultReadFailed);
    QVERIFY(EkTest::waitUntil([&] { return fake.actions(uuid, 1).contains(ActionCancel); }, kWait));
    QCOMPARE(fake.dataBytes(uuid, 1, ActionUploadData), qint64(0));

    // The worker takes the next job.
    const QString next = m_dir->filePath(QStringLiteral("next.bin"));
    QVERIFY(writeFile(next, pattern(40000, 3)));
    const int from = reports.all.size();
    const uint again = manager.uploadFile(next, newUuid(), TransferOffline);
    QCOMPARE(again, id);
    QCOMPARE(reports.end(again, from).eStatus, StatusFinished);
}

// The machine goes off line while the file server holds its answer: the transfer ends at once as
// a lost network, long before the receive watch (12 s here) would end it as silent; coming back on
// line ends nothing.
void TestEKFileTransferManager::machineGoingOffLineEndsTheTransferAtOnce()
{
    EkTimings::setScale(1);
    const std::unique_ptr<void, void (*)(void *)> scaleBack(this, [](void *) { EkTimings::setScale(0.1); });
    FakeFileServer fake;
    fake.holdUploadAnswer = true;
    TransferSession::useFileServer(fake.port());
    const QString path = m_dir->filePath(QStringLiteral("offline.bin"));
    QVERIFY(writeFile(path, pattern(100000, 4)));
    EKFileTransferManager manager;
    Reports reports(&manager);
    const QString uuid = newUuid();
    const uint id = manager.uploadFile(path, uuid, TransferOffline);
    QVERIFY(id > 0);
    QVERIFY(EkTest::waitUntil([&] { return fake.actions(uuid, 1).contains(ActionUpload); }, kWait));
    QVERIFY(EkNetworkWatch::instance());
    EkNetworkWatch::instance()->report(true);
    EkNetworkWatch::instance()->report(false);
    QElapsedTimer waited;
    waited.start();
    const EK_FILE_THRANSFER_ITEM end = reports.end(id);
    QCOMPARE(end.eStatus, StatusFailed);
    QCOMPARE(end.eResult, ResultNetworkDown);
    QVERIFY2(waited.elapsed() < EkTimings::ms(EkTimings::PooledReceiveTimeout), qPrintable(QString::number(waited.elapsed())));
    fake.releaseUploadAnswer();
}

void TestEKFileTransferManager::resumeTrustsOnlyAMatchingRecordWithItsData_data()
{
    QTest::addColumn<bool>("record"); // a resume record at 64000
    QTest::addColumn<int>("dataBytes"); // -1: no data file
    QTest::addColumn<bool>("dataIsRight"); // the data file holds the file's own bytes
    QTest::addColumn<qint64>("from");
    QTest::newRow("record and its data") << true << 64000 << true << qint64(64000);
    QTest::newRow("record, data file missing") << true << -1 << true << qint64(0);
    QTest::newRow("record, data file short") << true << 1000 << true << qint64(0);
    QTest::newRow("longer stale data, no record") << false << 200000 << false << qint64(0);
}

// A record is trusted only with as many bytes of data as it names; otherwise the download starts
// at 0 and the file that arrives is the file, not a gap of zeros or a stale tail.
void TestEKFileTransferManager::resumeTrustsOnlyAMatchingRecordWithItsData()
{
    QFETCH(bool, record);
    QFETCH(int, dataBytes);
    QFETCH(bool, dataIsRight);
    QFETCH(qint64, from);
    const QString target = m_dir->filePath(QStringLiteral("down/stored.bin"));
    QVERIFY(QDir().mkpath(QFileInfo(target).absolutePath()));
    const EkDownloadResume interim(target, m_storedName, kOrg, QString::number(kEkid));
    if (record)
        QVERIFY(interim.write(kStoredSize, 64000));
    if (dataBytes >= 0)
        QVERIFY(writeFile(interim.dataPath(), dataIsRight ? m_stored.left(dataBytes) : pattern(dataBytes, 9)));

    const int fromLine = m_server.logLines().size();
    const EK_FILE_THRANSFER_ITEM end = download(target, true);
    QCOMPARE(end.eStatus, StatusFinished);
    QCOMPARE(end.eResult, ResultDownloadDone);
    QCOMPARE(readFile(target), m_stored);
    QVERIFY(!QFile::exists(interim.dataPath()));
    QVERIFY(!QFile::exists(interim.recordPath()));
    const QRegularExpression sent(QStringLiteral("^file send name=%1 from=(\\d+) ").arg(m_storedName));
    qint64 asked = -1;
    const QStringList lines = m_server.logLines();
    for (int i = fromLine; i < lines.size(); ++i) {
        const QRegularExpressionMatch match = sent.match(lines.at(i));
        if (match.hasMatch())
            asked = match.captured(1).toLongLong();
    }
    QCOMPARE(asked, from);
}

void TestEKFileTransferManager::downloadReplacesALongerTargetWhole()
{
    const QString target = m_dir->filePath(QStringLiteral("old.bin"));
    QVERIFY(writeFile(target, pattern(250000, 7)));
    const EK_FILE_THRANSFER_ITEM end = download(target, false);
    QCOMPARE(end.eStatus, StatusFinished);
    QCOMPARE(readFile(target), m_stored);
}

// A worker waits for a lock that this very process holds on another open of the target: it cannot
// stop. The manager gives up on it after its bound instead of waiting for ever.
void TestEKFileTransferManager::quittingWaitsForAStuckWorkerOnlyABoundedTime()
{
    const QString target = m_dir->filePath(QStringLiteral("held.bin"));
    QVERIFY(writeFile(target, QByteArray()));
    EkLockedFile holder(target);
    QVERIFY(holder.open(QIODevice::ReadWrite));
    QVERIFY(holder.lock(EkLockedFile::WriteLock, false));

    auto *manager = new EKFileTransferManager;
    manager->downloadFile(target, newUuid(), false, m_storedName, TransferOffline);
    QTRY_VERIFY_WITH_TIMEOUT(hasLockWaiter(target), kWait);
    QElapsedTimer clock;
    clock.start();
    delete manager;
    const qint64 bound = EkTimings::ms(EkTimings::TransferPoolQuitWait);
    QVERIFY2(clock.elapsed() < bound + 2000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(hasLockWaiter(target));
    QVERIFY(holder.unlock());
    QTRY_VERIFY_WITH_TIMEOUT(!hasLockWaiter(target), kWait);
}

// A worker that reaches its event loop only once the application object is gone takes the
// process down: the workers end with the application object, not with the singletons after it.
// The probe counts the pool's own threads by their name: quitting at once, and once all twenty
// stand (which shows that it sees them).
void TestEKFileTransferManager::workersEndWithTheApplicationObject_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("printed");
    QTest::newRow("quit at once") << QStringList() << QByteArray("0 workers left\n");
    QTest::newRow("quit once all stand") << QStringList { QStringLiteral("--stood") }
                                         << QByteArray("20 workers stood, 0 workers left\n");
}

void TestEKFileTransferManager::workersEndWithTheApplicationObject()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, printed);
    QTemporaryDir home;
    QProcess probe;
    probe.setProcessEnvironment(EkTest::childEnvironment(home.path()));
    probe.start(QStringLiteral(EKVO_POOLEXITPROBE_PROGRAM), arguments);
    QVERIFY(probe.waitForFinished(60000));
    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    QCOMPARE(probe.exitCode(), 0);
    QCOMPARE(probe.readAllStandardOutput(), printed);
    QCOMPARE(probe.readAllStandardError(), QByteArray());
}

EK_TEST_GUILESS_MAIN(TestEKFileTransferManager)
#include "tst_ekfiletransfermanager.moc"
