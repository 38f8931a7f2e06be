/*
 * Drives the single DataManager instance through Qt Test and compares its answers with fixed
 * expected values. The instance outlives each slot, so whatever one slot sets is still there for
 * the next; Qt Test runs the slots in the order they are declared. For that reason the log-in
 * check resets the contact it sets, and the counter checks seed their counters before reading
 * them. The folder and download checks work on the real file system, first confirming that the
 * application root and the download location lie under the test home.
 */
#include "datamanager.h"
#include "ekpaths.h"
#include "ektest.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <climits>

// The program's session data: message-id counters and the folders and files of the client.
class TestDataManager : public QObject
{
    Q_OBJECT

private:
    DataManager *data() { return DataManager::getInstance(); }

    // Leaves an empty file at path, closed when the QFile goes out of scope. A failed QVERIFY
    // returns from this helper only, so the calling slot carries on after the failure is recorded.
    static void touch(const QString &path)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }

private slots:
    void beforeLogIn()
    {
        QCOMPARE(data()->getMyself()->ekid, 0u);
        QVERIFY(data()->orgId().isNull());
        // With ekid 0 the text is expected to be empty, not "0"; once an ekid is set, the text is
        // its decimal digits.
        QVERIFY(data()->myselfText().isEmpty());
        data()->setMyself(EKSDK_NAMESPACE::EkContact(1234567, QStringLiteral("13800138000")));
        QCOMPARE(data()->myselfText(), QString("1234567"));
        QCOMPARE(data()->getMyself()->phone, QString("13800138000"));
        // Puts the blank contact back, since the instance is shared with the slots that follow.
        data()->setMyself(EKSDK_NAMESPACE::EkContact());
    }

    // Every id handed out lies above the service's number and the stored ids, so no id is used
    // twice.
    void counters_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("second");
        QTest::newRow("service number") << 50 << 51 << 52;
        // The row before has already handed out 51 and 52 from the same instance, so getting 1
        // here requires the init calls to start over instead of keeping the higher count.
        QTest::newRow("nothing known") << 0 << 1 << 2;
        QTest::newRow("negative service number") << -7 << 1 << 2;
        QTest::newRow("largest int") << INT_MAX << 0 << 0;
        // INT_MAX would still fit as the next id, yet 0 is expected: the counter gives 0 from here
        // on and never wraps to a negative id.
        QTest::newRow("just below the largest") << INT_MAX - 1 << 0 << 0;
    }
    void counters()
    {
        QFETCH(int, value);
        QFETCH(int, first);
        QFETCH(int, second);
        data()->initMsgId(value);
        data()->initCircleMsgId(value);
        data()->initOrgMsgId(value);
        QCOMPARE(data()->createMsgId(), first);
        QCOMPARE(data()->createMsgId(), second);
        // A counter shared with createMsgId would give 53 here for the seed 50, so the first value
        // shows that each kind counts separately.
        QCOMPARE(data()->createCircleMsgId(), first);
        QCOMPARE(data()->createOrgMsgId(), first);
    }

    void countersAreIndependent()
    {
        data()->initMsgId(10);
        data()->initCircleMsgId(100);
        QCOMPARE(data()->createMsgId(), 11);
        QCOMPARE(data()->createCircleMsgId(), 101);
        QCOMPARE(data()->createMsgId(), 12);
        QVERIFY(data()->createNewMsgId() != data()->createNewMsgId());
    }

    void folders()
    {
        const QString root = EKSDK_NAMESPACE::EkPaths::appRoot();
        QVERIFY(root.startsWith(EkTest::TestEnvironment::home()));
        QCOMPARE(data()->getEkvoDir(), root);
        const QList<QPair<QString, QString>> folders = {
            { data()->getDatabaseDir(), "/data" },
            { data()->getFileDir(), "/file" },
            { data()->getImageDir(), "/image" },
            { data()->getTempDir(), "/cache" },
            { data()->getLogDir(), "/log" },
            { data()->getConfigDir(), "/config" },
        };
        for (const auto &folder : folders) {
            QCOMPARE(folder.first, root + folder.second);
            QVERIFY2(QDir(folder.first).exists(), qPrintable(folder.first));
        }
        QCOMPARE(data()->getDatabaseFile(), root + "/data/ekvo.db");
        QCOMPARE(data()->getConfigFile(), root + "/config/config.ini");
        QCOMPARE(data()->getApplicationFilePath(), QCoreApplication::applicationFilePath());
    }

    void folderRecreatedWhenRemoved()
    {
        const QString cache = data()->getTempDir();
        QVERIFY(QDir(cache).removeRecursively());
        QCOMPARE(data()->getTempDir(), cache);
        // Checked only after the second getTempDir call, because it is that call which has to make
        // the folder again.
        QVERIFY(QDir(cache).exists());
    }

    void folderThatCannotBeMade()
    {
        const QString map = EKSDK_NAMESPACE::EkPaths::appRoot() + "/map";
        // A plain file under the folder's name blocks its creation. This needs the map folder not
        // to exist yet, so no earlier slot may ask for it.
        touch(map);
        QCOMPARE(data()->getMapDir(), QString());
        QVERIFY(QFile::remove(map));
        // The same call succeeds once the file is gone, so an earlier failure must not be
        // remembered.
        QCOMPARE(data()->getMapDir(), map);
        QCOMPARE(data()->getPathAutoCreate(QString()), QString());
    }

    void downloadFolder()
    {
        const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
        QVERIFY(downloads.startsWith(EkTest::TestEnvironment::home()));
        QCOMPARE(data()->getEkvoDownLoadDir(), downloads + "/EkvoDownload");
        QCOMPARE(data()->getDefaultDir(), downloads + "/EkvoDownload");
    }

    void freeFileName_data()
    {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("asked");
        QTest::addColumn<QString>("proposed");
        QTest::newRow("free") << QStringList() << "report.pdf"
                              << "report.pdf";
        QTest::newRow("taken") << QStringList { "report.pdf" } << "report.pdf"
                               << "report(1).pdf";
        QTest::newRow("first two taken") << QStringList { "report.pdf", "report(1).pdf" } << "report.pdf"
                                         << "report(2).pdf";
        QTest::newRow("complete suffix") << QStringList { "archive.tar.gz" } << "archive.tar.gz"
                                         << "archive(1).tar.gz";
        QTest::newRow("no suffix") << QStringList { "notes" } << "notes"
                                   << "notes(1)";
        // The old digit is dropped and counting starts at 2, so a(7) becomes a(2) and not a(8).
        QTest::newRow("one-digit marker restarts at 2") << QStringList { "a(7).txt" } << "a(7).txt"
                                                        << "a(2).txt";
        QTest::newRow("two-digit marker gets another") << QStringList { "a(10).txt" } << "a(10).txt"
                                                       << "a(10)(1).txt";
        // Names the file system cannot hold (255 bytes; 报 takes 3) are shortened, suffix kept.
        const auto bao = [](int count) { return QString(count, QChar(0x62A5)); };
        QTest::newRow("over the limit") << QStringList() << bao(86) + ".txt" << bao(83) + ".txt";
        QTest::newRow("over the limit, the shortened name taken") << QStringList { bao(83) + ".txt" }
                                                                  << bao(86) + ".txt" << bao(82) + "(1).txt";
        QTest::newRow("at the limit, taken") << QStringList { bao(83) + ".txt" } << bao(83) + ".txt"
                                             << bao(82) + "(1).txt";
        QTest::newRow("at the limit, the first marked one taken too")
            << QStringList { bao(83) + ".txt", bao(82) + "(1).txt" } << bao(83) + ".txt" << bao(82) + "(2).txt";
        // The two-digit marker still fits without further shortening: 246 + 4 + 4 = 254 bytes.
        QTest::newRow("markers past nine") << QStringList { bao(83) + ".txt", bao(82) + "(1).txt", bao(82) + "(2).txt",
            bao(82) + "(3).txt", bao(82) + "(4).txt", bao(82) + "(5).txt", bao(82) + "(6).txt", bao(82) + "(7).txt",
            bao(82) + "(8).txt", bao(82) + "(9).txt" } << bao(83) + ".txt" << bao(82) + "(10).txt";
        // Here the complete suffix is itself too long to keep, so only the last part, ".gz",
        // survives: 2 + 250 + 3 = 255 bytes, exactly the limit.
        QTest::newRow("a long complete suffix") << QStringList() << "a." + QString(300, 'x') + ".tar.gz"
                                                << "a." + QString(250, 'x') + ".gz";
    }
    void freeFileName()
    {
        QFETCH(QStringList, existing);
        QFETCH(QString, asked);
        QFETCH(QString, proposed);
        // A new folder for each row keeps one row's files from making names taken in the next.
        // Declared before the QFile below, it is removed after that file has closed.
        QTemporaryDir dir;
        for (const QString &name : existing)
            touch(dir.filePath(name));
        const QUrl url = data()->getDownLoadFileUrl(QUrl::fromLocalFile(dir.filePath(asked)));
        QCOMPARE(url, QUrl::fromLocalFile(dir.filePath(proposed)));
        // The name proposed can be made.
        QFile made(url.toLocalFile());
        QVERIFY2(made.open(QIODevice::WriteOnly), qPrintable(made.errorString()));
    }
};

EK_TEST_GUILESS_MAIN(TestDataManager)
#include "tst_datamanager.moc"
