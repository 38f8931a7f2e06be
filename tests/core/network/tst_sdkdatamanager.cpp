/*
 * Checks the shared session store behind DataManager::getInstance(), the scaled timings and the
 * application's paths. Qt Test runs the slots in declaration order on one DataManager, so their
 * order matters: initTestCase writes the configuration before the first getInstance() call, and
 * freshSessionValues reads the defaults before later slots change hosts and ports. The device id
 * slots go through a file on disk and read it back with a QSettings object of their own. The
 * timing scale is shared too and is left at 1.
 */
#include "ekpaths.h"
#include "ektest.h"
#include "ektimings.h"
#include "sdkdatamanager.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSettings>
#include <QThread>

using namespace EKSDK_NAMESPACE;

class TestSdkDataManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void freshSessionValues();
    void osTextFollowsConfiguration_data();
    void osTextFollowsConfiguration();
    void deviceUuidIsKept();
    void brokenDeviceUuidIsReplaced();
    void clearingTheSubServerKeepsTheLoginServer();
    void fieldsAreSafeAcrossThreads();
    void timingsScale();
    void pathsLiveUnderDocuments();
};

void TestSdkDataManager::initTestCase()
{
    // timingsScale expects 0.25 as its starting value, so the variable has to be set before
    // EkTimings first reads it.
    qputenv("EKVO_TIMING_SCALE", "0.25");
    QSettings config(DataManager::getConfigureFileDir(), QSettings::IniFormat);
    config.setValue(QStringLiteral("hardware/accelerationHardWare"), QStringLiteral("true"));
}

void TestSdkDataManager::freshSessionValues()
{
    DataManager *data = DataManager::getInstance();
    QCOMPARE(data->appVersion.get(), QStringLiteral("3.6.0102"));
    QCOMPARE(data->loginPort.load(), quint16(4666));
    QCOMPARE(data->fileServerPort.load(), quint16(4667));
    QCOMPARE(data->loginHost.get(), data->fileServerHost.get());
    QVERIFY(data->subServerHost.get().isEmpty());
    QCOMPARE(data->loginState.load(), 2);
    QCOMPARE(data->user.get().getEkid(), 0u);
    // Braced lower-case form, as QUuid::toString() writes it: groups of 8, 4, 4, 4 and 12
    // hexadecimal digits.
    QVERIFY(QRegularExpression(QStringLiteral("^\\{[0-9a-f]{8}(-[0-9a-f]{4}){3}-[0-9a-f]{12}\\}$"))
                .match(data->sessionUuid)
                .hasMatch());
    QCOMPARE(data->osText, QStringLiteral(";1")); // config written before the first use
}

void TestSdkDataManager::osTextFollowsConfiguration_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("true") << QVariant(QStringLiteral("true")) << ";1";
    QTest::newRow("false") << QVariant(QStringLiteral("false")) << ";0";
    // An invalid QVariant tells the test to remove the key; a missing setting has to read like
    // "false".
    QTest::newRow("absent") << QVariant() << ";0";
}

void TestSdkDataManager::osTextFollowsConfiguration()
{
    QFETCH(QVariant, value);
    QFETCH(QString, expected);
    {
        // The inner scope destroys the QSettings object, which writes pending changes out, before
        // getOsVersion() reads the setting.
        QSettings config(DataManager::getConfigureFileDir(), QSettings::IniFormat);
        if (value.isValid())
            config.setValue(QStringLiteral("hardware/accelerationHardWare"), value);
        else
            config.remove(QStringLiteral("hardware/accelerationHardWare"));
    }
    QCOMPARE(DataManager::getOsVersion(), expected);
}

void TestSdkDataManager::deviceUuidIsKept()
{
    // Without a stored id the first createUuid() has to make one and write it; the second call
    // must then return the same text.
    QFile::remove(EkPaths::uuidFile());
    DataManager *data = DataManager::getInstance();
    const QString first = data->createUuid();
    QVERIFY(!QUuid(first).isNull());
    QVERIFY(QFile::exists(EkPaths::uuidFile()));
    QCOMPARE(data->createUuid(), first);
    QSettings stored(EkPaths::uuidFile(), QSettings::IniFormat);
    QCOMPARE(stored.value(QStringLiteral("Settings/uuid")).toString(), first);
}

void TestSdkDataManager::brokenDeviceUuidIsReplaced()
{
    {
        QSettings stored(EkPaths::uuidFile(), QSettings::IniFormat);
        // "abc" does not parse as a UUID, so QUuid("abc") is null and createUuid() must replace
        // the stored text, not return it.
        stored.setValue(QStringLiteral("Settings/uuid"), QStringLiteral("abc"));
    }
    const QString fresh = DataManager::getInstance()->createUuid();
    QVERIFY(!QUuid(fresh).isNull());
    QSettings stored(EkPaths::uuidFile(), QSettings::IniFormat);
    QCOMPARE(stored.value(QStringLiteral("Settings/uuid")).toString(), fresh);
}

void TestSdkDataManager::clearingTheSubServerKeepsTheLoginServer()
{
    DataManager *data = DataManager::getInstance();
    data->loginHost = QStringLiteral("127.0.0.1");
    data->loginPort = 5000;
    data->subServerHost = QStringLiteral("10.0.0.2");
    data->subServerPort = 6000;
    data->clearSubServer();
    QVERIFY(data->subServerHost.get().isEmpty());
    QCOMPARE(data->subServerPort.load(), quint16(0));
    QCOMPARE(data->loginHost.get(), QStringLiteral("127.0.0.1"));
    QCOMPARE(data->loginPort.load(), quint16(5000));
}

void TestSdkDataManager::fieldsAreSafeAcrossThreads()
{
    DataManager *data = DataManager::getInstance();
    // The two names differ in length and content, so a read that mixed both writes would equal
    // neither.
    const QString a = QStringLiteral("host-a.example"), b = QStringLiteral("another-host-b.example");
    QThread *writer = QThread::create([data, a, b] {
        for (int i = 0; i < 20000; ++i) {
            data->subServerHost = (i % 2) ? a : b;
            data->user.update([i](EkUser &user) { user.setEkid(quint32(i)); });
        }
    });
    writer->start();
    // The result is collected here because a failing QVERIFY inside the loop would leave the
    // function while the writer still runs.
    bool allWhole = true;
    while (!writer->isFinished()) {
        const QString seen = data->subServerHost;
        // Empty is allowed: the previous slot cleared the host, and the first read may come before
        // the writer's first assignment.
        allWhole = allWhole && (seen.isEmpty() || seen == a || seen == b);
    }
    // Destroying a running QThread aborts the program, so the object is deleted only after wait()
    // has succeeded.
    QVERIFY(writer->wait(10000));
    delete writer;
    QVERIFY(allWhole);
    // The loop ends with i = 19999, so that is the last ekid stored.
    QCOMPARE(data->user.get().getEkid(), 19999u);
}

void TestSdkDataManager::timingsScale()
{
    QCOMPARE(EkTimings::scale(), 0.25);
    QCOMPARE(EkTimings::ms(EkTimings::HeartbeatTick), 250);
    // From here setScale() replaces the scale taken from the environment. ConnectWait is 20000 ms
    // unscaled, so 0.001 gives 20.
    EkTimings::setScale(0.001);
    QCOMPARE(EkTimings::ms(EkTimings::SendTick), 1); // never below one millisecond
    QCOMPARE(EkTimings::ms(EkTimings::ConnectWait), 20);
    EkTimings::setScale(1);
    QCOMPARE(EkTimings::ms(EkTimings::ConnectWait), 20000);
}

void TestSdkDataManager::pathsLiveUnderDocuments()
{
    const QString root = EkTest::TestEnvironment::home() + QStringLiteral("/Documents/Ekvo Enterprise");
    QCOMPARE(EkPaths::appRoot(), QDir::toNativeSeparators(root));
    QCOMPARE(DataManager::getConfigureFileDir(), QDir::toNativeSeparators(root + QStringLiteral("/config/config.ini")));
    QVERIFY(QDir(EkPaths::logFolder()).exists());
    QCOMPARE(EkPaths::uuidFile(),
             QDir::toNativeSeparators(EkTest::TestEnvironment::home() + QStringLiteral("/.config/uuid.ini")));
}

EK_TEST_GUILESS_MAIN(TestSdkDataManager)
#include "tst_sdkdatamanager.moc"
