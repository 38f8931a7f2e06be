#include "ekpaths.h"
#include "ektestgui.h"
#include "keyringanswers.h"
#include "utils.h"

#include <QNetworkProxy>
#include <QSettings>

#ifdef EKVO_PRIVATE_KEYRING
#include "privatekeyring.h"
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

    // The proxy's password once the keyring has answered.
    static QString proxyPassword()
    {
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        Utils::getInstance()->loadProxy();
        KeyringAnswers::settle();
        return QNetworkProxy::applicationProxy().password();
    }

#ifdef EKVO_PRIVATE_KEYRING
    PrivateKeyring m_keyring;
#endif

private slots:
    void initTestCase()
    {
#ifdef EKVO_PRIVATE_KEYRING
        QVERIFY2(m_keyring.start(), "no private keyring (dbus-daemon and gnome-keyring-daemon of scripts/setup)");
#endif
    }

#ifdef EKVO_PRIVATE_KEYRING
    void roundTrip()
    {
        using namespace KeyringAnswers;
        QCOMPARE(read("ekvo-test:a").result, Keyring::NotFound);
        QCOMPARE(write("ekvo-test:a", "first"), Keyring::Ok);
        QCOMPARE(write("ekvo-test:b", "other"), Keyring::Ok);
        QCOMPARE(write("ekvo-test:a", "密码 second"), Keyring::Ok);
        QCOMPARE(read("ekvo-test:a").result, Keyring::Ok);
        QCOMPARE(read("ekvo-test:a").secret, QString("密码 second"));
        QCOMPARE(KeyringAnswers::remove("ekvo-test:a"), Keyring::Ok);
        const Answer gone = read("ekvo-test:a");
        QCOMPARE(gone.result, Keyring::NotFound);
        QVERIFY(gone.secret.isEmpty());
        QCOMPARE(KeyringAnswers::remove("ekvo-test:a"), Keyring::Ok);
        QCOMPARE(read("ekvo-test:b").secret, QString("other"));
    }

    // No call waits: each returns at once and answers later, in the order the calls were made;
    // an answer whose context is gone is dropped.
    void callsNeverWait()
    {
        QStringList order;
        QObject context;
        QElapsedTimer clock;
        clock.start();
        Keyring::write("ekvo-test:c", "third", &context, [&](Keyring::Result r, const QString &) { order << QString("write %1").arg(r); });
        Keyring::read("ekvo-test:c", &context, [&](Keyring::Result, const QString &s) { order << "read " + s; });
        {
            QObject gone;
            Keyring::read("ekvo-test:c", &gone, [&](Keyring::Result, const QString &) { order << "gone"; });
        }
        Keyring::remove("ekvo-test:c", &context, [&](Keyring::Result r, const QString &) { order << QString("remove %1").arg(r); });
        QVERIFY(order.isEmpty());
        QVERIFY(clock.elapsed() < 1000);
        QTRY_COMPARE_WITH_TIMEOUT(order.size(), 3, 20000);
        KeyringAnswers::settle();
        QCOMPARE(order, (QStringList { "write 0", "read third", "remove 0" }));
    }

    // A keyring slower than the read's time limit: the write waits for it and keeps the secret;
    // the read is told as unavailable meanwhile, still hands over what the keyring answers, and
    // the keyring's late answer has it asked again.
    void slowKeyringStillServes()
    {
        using namespace KeyringAnswers;
        Keyring::forgetUnavailable();
        m_keyring.pause();
        QObject context;
        Answer written;
        Answer read;
        Keyring::write("ekvo-test:slow", "kept", &context, into(&written));
        Keyring::read("ekvo-test:slow", &context, into(&read));
        QTRY_VERIFY_WITH_TIMEOUT(!Keyring::unavailableReason().isEmpty(), Keyring::AnswerWaitMs + 10000);
        QVERIFY(!written.came);
        QVERIFY(!read.came);
        m_keyring.resume();
        QVERIFY(waitFor(written));
        QCOMPARE(written.result, Keyring::Ok);
        QVERIFY(waitFor(read));
        QCOMPARE(read.result, Keyring::Ok);
        QCOMPARE(read.secret, QString("kept"));
        QVERIFY(Keyring::unavailableReason().isEmpty());
        QCOMPARE(KeyringAnswers::read("ekvo-test:slow").secret, QString("kept"));
        QCOMPARE(KeyringAnswers::remove("ekvo-test:slow"), Keyring::Ok);
    }

    // A password typed into config.ini moves to the keyring and serves every later start.
    void proxyPasswordRemembered()
    {
        setConfig({ { "proxy/enabled", "true" }, { "proxy/password", "s3cret-pw" } });
        QCOMPARE(proxyPassword(), QString("s3cret-pw"));
        QVERIFY(!configText().contains("s3cret-pw"));
        QCOMPARE(KeyringAnswers::read(Utils::proxyPasswordKey()).secret, QString("s3cret-pw"));
        QCOMPARE(proxyPassword(), QString("s3cret-pw"));

        // An emptied password line forgets it.
        QSettings(configFile(), QSettings::IniFormat).setValue("proxy/password", QString());
        QCOMPARE(proxyPassword(), QString());
        QCOMPARE(KeyringAnswers::read(Utils::proxyPasswordKey()).result, Keyring::NotFound);
        QCOMPARE(proxyPassword(), QString());
    }
#else
    void noKeyringAnswers()
    {
        using namespace KeyringAnswers;
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(write("ekvo-test:a", "x"), Keyring::Unavailable);
        const Answer answer = read("ekvo-test:a");
        QVERIFY(answer.came);
        QCOMPARE(answer.result, Keyring::Unavailable);
        QVERIFY(answer.secret.isEmpty());
        QCOMPARE(KeyringAnswers::remove("ekvo-test:a"), Keyring::Unavailable);
        QVERIFY2(clock.elapsed() < 3 * Keyring::AnswerWaitMs + 5000, "each call answers within its time limit");
    }

    // After the first failure the keyring is left alone for the session, and the log-in windows
    // can say why nothing is kept.
    void askedOnceASession()
    {
        using namespace KeyringAnswers;
        Keyring::forgetUnavailable();
        QVERIFY(Keyring::unavailableReason().isEmpty());
        QCOMPARE(write("ekvo-test:a", "x"), Keyring::Unavailable);
        QCOMPARE(Keyring::unavailableReason(), QString("系统密钥环不可用，密码未保存"));
        QElapsedTimer clock;
        clock.start();
        QStringList order;
        QObject context;
        Keyring::read("ekvo-test:a", &context, [&](Keyring::Result r, const QString &) { order << QString("read %1").arg(r); });
        Keyring::remove("ekvo-test:a", &context, [&](Keyring::Result r, const QString &) { order << QString("remove %1").arg(r); });
        QVERIFY2(order.isEmpty(), "answers come later, never inside the call");
        QTRY_COMPARE(order, (QStringList { "read 2", "remove 2" }));
        QVERIFY(clock.elapsed() < Keyring::AnswerWaitMs);
        Keyring::forgetUnavailable();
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
