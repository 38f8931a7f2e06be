#include "ekpaths.h"
#include "ektestgui.h"
#include "keyring.h"
#include "utils.h"

#include <QNetworkProxy>
#include <QProcess>
#include <QSettings>

#ifdef EKVO_PRIVATE_KEYRING
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#endif

// The keyring wrapper and the proxy password kept in it. Built twice: with a real keyring (a
// private D-Bus session with gnome-keyring, unlocked) and with no keyring at all (no bus).
class TestKeyring : public QObject
{
    Q_OBJECT

private:
    static QString configFile() { return EKSDK_NAMESPACE::EkPaths::configFile(); }

    static QByteArray configText()
    {
        QFile file(configFile());
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }

    static void setConfig(const QVariantMap &values)
    {
        QFile::remove(configFile());
        QSettings settings(configFile(), QSettings::IniFormat);
        for (auto it = values.begin(); it != values.end(); ++it)
            settings.setValue(it.key(), it.value());
    }

    static QString proxyPassword()
    {
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        Utils::getInstance()->loadProxy();
        return QNetworkProxy::applicationProxy().password();
    }

#ifdef EKVO_PRIVATE_KEYRING
    QProcess m_bus;
    QProcess m_keyring;

    bool startKeyring()
    {
        m_bus.start(QStringLiteral(EKVO_DBUS_DAEMON), { "--session", "--nofork", "--print-address=1" });
        QByteArray address;
        EkTest::waitUntil(
            [&] {
                address += m_bus.readAllStandardOutput();
                return address.contains('\n') || m_bus.state() == QProcess::NotRunning;
            },
            10000);
        address = address.trimmed();
        if (address.isEmpty())
            return false;
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        m_keyring.setProcessEnvironment(environment);
        m_keyring.start(QStringLiteral(EKVO_GNOME_KEYRING), { "--foreground", "--unlock", "--components=secrets" });
        m_keyring.write("test-keyring-password");
        m_keyring.closeWriteChannel();
        QDBusConnection probe = QDBusConnection::connectToBus(QString::fromLatin1(address), "ekvo-test-probe");
        bool registered = probe.interface()->isServiceRegistered("org.freedesktop.secrets");
        QDBusServiceWatcher watcher("org.freedesktop.secrets", probe, QDBusServiceWatcher::WatchForRegistration);
        connect(&watcher, &QDBusServiceWatcher::serviceRegistered, this, [&] { registered = true; });
        registered = registered || probe.interface()->isServiceRegistered("org.freedesktop.secrets");
        EkTest::waitUntil([&] { return registered; }, 15000);
        return registered;
    }
#endif

private slots:
    void initTestCase()
    {
#ifdef EKVO_PRIVATE_KEYRING
        QVERIFY2(startKeyring(), "no private keyring (dbus-daemon and gnome-keyring-daemon of scripts/setup)");
#endif
    }

    void cleanupTestCase()
    {
#ifdef EKVO_PRIVATE_KEYRING
        for (QProcess *process : { &m_keyring, &m_bus }) {
            process->terminate();
            if (!process->waitForFinished(5000))
                process->kill();
        }
#endif
    }

#ifdef EKVO_PRIVATE_KEYRING
    void roundTrip()
    {
        QString secret;
        QCOMPARE(Keyring::read("ekvo-test:a", &secret), Keyring::NotFound);
        QCOMPARE(Keyring::write("ekvo-test:a", "first"), Keyring::Ok);
        QCOMPARE(Keyring::write("ekvo-test:b", "other"), Keyring::Ok);
        QCOMPARE(Keyring::write("ekvo-test:a", "密码 second"), Keyring::Ok);
        QCOMPARE(Keyring::read("ekvo-test:a", &secret), Keyring::Ok);
        QCOMPARE(secret, QString("密码 second"));
        QCOMPARE(Keyring::remove("ekvo-test:a"), Keyring::Ok);
        QCOMPARE(Keyring::read("ekvo-test:a", &secret), Keyring::NotFound);
        QVERIFY(secret.isEmpty());
        QCOMPARE(Keyring::remove("ekvo-test:a"), Keyring::Ok);
        QCOMPARE(Keyring::read("ekvo-test:b", &secret), Keyring::Ok);
        QCOMPARE(secret, QString("other"));
    }

    // A password typed into config.ini moves to the keyring and serves every later start.
    void proxyPasswordRemembered()
    {
        setConfig({ { "proxy/enabled", "true" }, { "proxy/password", "s3cret-pw" } });
        QCOMPARE(proxyPassword(), QString("s3cret-pw"));
        QVERIFY(!configText().contains("s3cret-pw"));
        QString kept;
        QCOMPARE(Keyring::read(Utils::proxyPasswordKey(), &kept), Keyring::Ok);
        QCOMPARE(kept, QString("s3cret-pw"));
        QCOMPARE(proxyPassword(), QString("s3cret-pw"));

        // An emptied password line forgets it.
        QSettings(configFile(), QSettings::IniFormat).setValue("proxy/password", QString());
        QCOMPARE(proxyPassword(), QString());
        QCOMPARE(Keyring::read(Utils::proxyPasswordKey(), &kept), Keyring::NotFound);
        QCOMPARE(proxyPassword(), QString());
    }
#else
    void noKeyringAnswers()
    {
        QElapsedTimer clock;
        clock.start();
        QString secret = QStringLiteral("stale");
        QCOMPARE(Keyring::write("ekvo-test:a", "x"), Keyring::Unavailable);
        QCOMPARE(Keyring::read("ekvo-test:a", &secret), Keyring::Unavailable);
        QVERIFY(secret.isEmpty());
        QCOMPARE(Keyring::remove("ekvo-test:a"), Keyring::Unavailable);
        QVERIFY2(clock.elapsed() < 15000, "each call waits at most a few seconds");
    }

    void proxyPasswordNotRemembered()
    {
        setConfig({ { "proxy/enabled", "true" }, { "proxy/password", "s3cret-pw" } });
        QCOMPARE(proxyPassword(), QString("s3cret-pw"));
        QVERIFY(!configText().contains("s3cret-pw"));
        QCOMPARE(proxyPassword(), QString());
    }
#endif
};

EK_TEST_MAIN(TestKeyring)
#include "tst_keyring.moc"
