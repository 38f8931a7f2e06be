/*
 * Checks from C++ how settings are stored, defaulted and applied, and how the log-in and version
 * XML is read. The configuration tests work on one real file through Utils and SettingsController,
 * sometimes looking at its raw text to see what reached the disk. The XML tests call static
 * functions with bytes or a temporary folder, so they need no stored settings. The config file and
 * the application proxy are process-wide, and init() resets them before a test function or data
 * row; other state, such as the identifier file, is prepared by the test that uses it.
 */
#include "datamanager.h"
#include "ekpaths.h"
#include "ektestgui.h"
#include "logincontroller.h"
#include "settingscontroller.h"
#include "shellplatform.h"
#include "updater.h"
#include "utils.h"

#include <QFontDatabase>
#include <QNetworkProxy>
#include <QSettings>
#include <QTemporaryDir>
#include <QUuid>

#include <sys/stat.h>

// config.ini access, the start-up proxy (here without any keyring), the device identifier, the
// font family, the QML settings facade, the log-in file and the version file.
class TestShellConfig : public QObject
{
    Q_OBJECT

private:
    Utils *utils() { return Utils::getInstance(); }

    static QString configFile() { return EKSDK_NAMESPACE::EkPaths::configFile(); }

    static QByteArray configText()
    {
        QFile file(configFile());
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }

    // Replaces the whole file, so nothing from an earlier call mixes in. A key such as
    // "proxy/port" becomes "port" in section [proxy]. The QSettings object writes its changes when
    // it is destroyed on return, so the file is complete when the caller goes on to loadProxy().
    static void setConfig(const QVariantMap &values)
    {
        QFile::remove(configFile());
        QSettings settings(configFile(), QSettings::IniFormat);
        for (auto it = values.begin(); it != values.end(); ++it)
            settings.setValue(it.key(), it.value());
    }

private slots:
    void init()
    {
        QFile::remove(configFile());
        // A SOCKS proxy left by one row would otherwise still be in force in the next, and the
        // rows that expect none would fail.
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    }

    void configFileIsTheLibrarysOne()
    {
        QCOMPARE(DataManager::getInstance()->getConfigFile(), configFile());
        // init() deletes this file again and again, so it must lie in the test environment's home
        // and not in the developer's own.
        QVERIFY(configFile().startsWith(EkTest::TestEnvironment::home()));
        QVERIFY(configFile().endsWith("/Documents/Ekvo Enterprise/config/config.ini"));
    }

    void readAndWrite()
    {
        // The default comes back with its type, here an integer. Asking must not create the file,
        // which the next line checks.
        QCOMPARE(utils()->readConfig("port", "login", 4666), QVariant(4666));
        QVERIFY(!QFile::exists(configFile()));
        // With this mask a file created with mode 0666 would end up as 0644, readable by others,
        // so the check shows that the restriction does not come from the umask. The old mask is
        // put back at once because it applies to the whole process. In the permission test, 0x0FFF
        // drops QFile's separate owner bits and keeps those for user, group and others.
        const mode_t umaskBefore = ::umask(022);
        utils()->writeConfig("port", "login", QStringLiteral("4667"));
        ::umask(umaskBefore);
        // The user's alone from the first write on.
        QCOMPARE(QFile::permissions(configFile()) & 0x0FFF, QFile::ReadUser | QFile::WriteUser);
        // Once a value is stored, the default no longer counts, and the type follows what was
        // written: text here, not the integer 4666.
        QCOMPARE(utils()->readConfig("port", "login", 4666), QVariant(QStringLiteral("4667")));
        utils()->writeConfig("showwidget", "model", false);
        QCOMPARE(utils()->readConfig("showwidget", "model", true).toBool(), false);
        // Looks at the text itself, so the section and the spelling of the truth value are fixed
        // as well as the value read back.
        QVERIFY(configText().contains("[model]\nshowwidget=false"));
        // Groups and keys are case-sensitive, and other groups stay as they were.
        QCOMPARE(utils()->readConfig("Port", "login", 1), QVariant(1));
        QCOMPARE(utils()->readConfig("port", "login"), QVariant(QStringLiteral("4667")));
    }

    void settingsFacade()
    {
        SettingsController *settings = SettingsController::getInstance();
        // An invalid QVariant is what QML sees as undefined.
        QVERIFY(!settings->getValue("enterToSend", "chat").isValid());
        settings->setValue("false", "enterToSend", "chat");
        QCOMPARE(settings->getValue("enterToSend", "chat"), QVariant(QStringLiteral("false")));
        settings->setValue(true, "autoUpdate");
        QCOMPARE(utils()->readConfig("autoUpdate", "Settings").toString(), QString("true"));
        const QByteArray before = configText();
        // Even with the group "Settings" given, this key must not reach the file, so the text is
        // compared before and after.
        settings->setValue(true, "autoStart", "Settings");
        QCOMPARE(configText(), before);
        // The start-up registration answers as a truth value, group and default ignored.
        QCOMPARE(settings->getValue("autoStart", "Other", false), QVariant(true));
        // Also leaves the registration off afterwards, which init() in this class does not do.
        settings->setValue(false, "autoStart");
        QCOMPARE(configText(), before);
        QCOMPARE(settings->getValue("autoStart", "Settings", true), QVariant(false));
        // Only the exact key stands for the start-up registration.
        settings->setValue("x", "AutoStart");
        // Written and read without a group, so both calls have to fall back to the same one.
        QCOMPARE(settings->getValue("AutoStart"), QVariant(QStringLiteral("x")));
    }

    void proxy_data()
    {
        QTest::addColumn<QVariantMap>("config");
        // When this is false, proxy() checks the proxy type and ignores host, port and user.
        QTest::addColumn<bool>("applied");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("user");
        QTest::newRow("nothing configured") << QVariantMap() << false << "" << 0 << "";
        // A host alone does not turn the proxy on; the switch has to be stored as well.
        QTest::newRow("host without switch")
            << QVariantMap { { "proxy/hostname", "10.1.1.1" } } << false << "" << 0 << "";
        QTest::newRow("switched off") << QVariantMap { { "proxy/enabled", "false" }, { "proxy/hostname", "10.1.1.1" } }
                                      << false << "" << 0 << "";
        // The switch alone is enough, and host and port then take their defaults.
        QTest::newRow("switched on, defaults")
            << QVariantMap { { "proxy/enabled", "true" } } << true << "127.0.0.1" << 1080 << "";
        QTest::newRow("all set") << QVariantMap { { "proxy/enabled", "true" }, { "proxy/hostname", "proxy.example" },
            { "proxy/port", "3128" }, { "proxy/user", "ann" } }
                                 << true << "proxy.example" << 3128 << "ann";
        // The default 1080 stands in for a missing port, not for an unreadable one: "socks" gives
        // 0.
        QTest::newRow("port not a number")
            << QVariantMap { { "proxy/enabled", "true" }, { "proxy/port", "socks" } } << true << "127.0.0.1" << 0 << "";
    }
    void proxy()
    {
        QFETCH(QVariantMap, config);
        QFETCH(bool, applied);
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QString, user);
        setConfig(config);
        // Reads the file that setConfig() has just finished and sets the result for the whole
        // application, which is why it is read back from QNetworkProxy.
        utils()->loadProxy();
        const QNetworkProxy proxy = QNetworkProxy::applicationProxy();
        if (!applied) {
            // Rules out SOCKS without insisting on which other type is set.
            QVERIFY(proxy.type() != QNetworkProxy::Socks5Proxy);
            return;
        }
        QCOMPARE(proxy.type(), QNetworkProxy::Socks5Proxy);
        QCOMPARE(proxy.hostName(), host);
        // port() is an unsigned 16-bit number, and QCOMPARE wants both sides to have the same
        // type.
        QCOMPARE(int(proxy.port()), port);
        QCOMPARE(proxy.user(), user);
    }

    // No keyring answers in this process: the password serves this run and is nowhere kept.
    void proxyPasswordWithoutKeyring()
    {
        setConfig({ { "proxy/enabled", "true" }, { "proxy/user", "ann" }, { "proxy/password", "s3cret-pw" } });
        // The first load uses the password and takes it out of the file, key included, while the
        // user name stays.
        utils()->loadProxy();
        QCOMPARE(QNetworkProxy::applicationProxy().password(), QString("s3cret-pw"));
        QVERIFY(!configText().contains("s3cret-pw"));
        QVERIFY(!configText().contains("password"));
        QVERIFY(configText().contains("user=ann"));
        // The second load finds no password in the file, so the proxy's password is now empty.
        // This shows that the first value was not kept anywhere the program looks.
        utils()->loadProxy();
        QCOMPARE(QNetworkProxy::applicationProxy().password(), QString());
    }

    void localUuid()
    {
        const QString file = EKSDK_NAMESPACE::EkPaths::uuidFile();
        // init() does not remove this file, so the test does it to reach the case without an
        // identifier.
        QFile::remove(file);
        // Without a file the answer is the null identifier in its usual text form, not an empty
        // string, and asking does not create the file.
        QCOMPARE(utils()->getLocalUuid(), QUuid().toString());
        QVERIFY(!QFile::exists(file));
        const QString stored = QUuid::createUuid().toString();
        {
            // The inner block ends the QSettings object, which writes the value to disk before
            // getLocalUuid() looks for it.
            QSettings settings(file, QSettings::IniFormat);
            settings.setValue("Settings/uuid", stored);
        }
        QCOMPARE(utils()->getLocalUuid(), stored);
    }

    void fontFamily()
    {
        const QString chosen = utils()->getFontFamily();
        // The expected result depends on the fonts of the machine: the first name if it is
        // installed, otherwise the second, whether or not that one is present.
        const bool yahei = QFontDatabase().families().contains(QStringLiteral("微软雅黑"));
        QCOMPARE(chosen, yahei ? QStringLiteral("微软雅黑") : QStringLiteral("宋体"));
        // Asking for the family also stores the choice, so later calls find a configured name.
        QCOMPARE(utils()->readConfig("fontfamily", "AppFont").toString(), chosen);
        utils()->writeConfig("fontfamily", "AppFont", QStringLiteral("No Such Family"));
        // A stored name is returned even when no such font is installed; the index then reports
        // -1.
        QCOMPARE(utils()->getFontFamily(), QString("No Such Family"));
        QCOMPARE(utils()->getFontFamilyIndex(), -1);
        const QStringList families = utils()->getFontFamilies();
        QVERIFY(!families.isEmpty());
        utils()->writeConfig("fontfamily", "AppFont", families.last());
        // The index counts from zero in the list of getFontFamilies(): with 12 families, the last
        // one gives 11.
        QCOMPARE(utils()->getFontFamilyIndex(), families.size() - 1);
    }

    void loginFile_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("address");
        // The fallback that the rows expect whenever the file gives no usable address.
        const QString builtIn = ShellPlatform::defaultServerHost();
        QTest::newRow("address given") << QByteArray(
            "<RootNode><DefaultOrgId>81000001</DefaultOrgId>"
            "<DefaultServerAddress>login.example.org</DefaultServerAddress></RootNode>")
                                       << "login.example.org";
        // The address element is complete, but the document is not, so its address is not used.
        QTest::newRow("no closing root") << QByteArray(
            "<RootNode><DefaultServerAddress>x.example</DefaultServerAddress>")
                                         << builtIn;
        // The closing tag alone is not enough: the text ends with the right one, yet the document
        // starts with another root.
        QTest::newRow("another root") << QByteArray(
            "<Other><DefaultServerAddress>x.example</DefaultServerAddress></Other></RootNode>")
                                      << builtIn;
        QTest::newRow("empty element") << QByteArray("<RootNode><DefaultServerAddress/></RootNode>") << builtIn;
        // The NUL is added as a separate byte because a QByteArray made from a plain literal would
        // stop there. What precedes it lacks the closing root, so the fallback applies although
        // the tag follows later.
        QTest::newRow("text after a NUL is ignored")
            << QByteArray("<RootNode><DefaultServerAddress>a.example</DefaultServerAddress>") + QByteArray(1, '\0')
                + QByteArray("</RootNode>")
            << builtIn;
        QTest::newRow("no file") << QByteArray() << builtIn;
    }
    void loginFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, address);
        QTemporaryDir folder;
        // Empty content stands for a missing file, so none is created. In the other rows the QFile
        // goes out of scope at the end of the block, which flushes and closes it before it is
        // read.
        if (!content.isEmpty()) {
            QFile file(folder.filePath("ekvologin.xml"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        QCOMPARE(LoginController::defaultServerAddressIn(folder.path()), address);
    }

    // A log-in file planted in the working directory redirects nothing.
    void loginFileInWorkingDirectoryIgnored()
    {
        QTemporaryDir folder;
        QFile file(folder.filePath("ekvologin.xml"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<RootNode><DefaultServerAddress>evil.example</DefaultServerAddress></RootNode>");
        // The file object lives until the end of the function, so it is closed by hand to get the
        // text onto disk before the lookup.
        file.close();
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(folder.path()));
        const QString address = LoginController::getInstance()->getDefaultServerAddress();
        // The working directory belongs to the whole process. It is restored before the checks,
        // since a failing check returns at once and would leave later tests in a deleted folder.
        QDir::setCurrent(previous);
        // The expected answer is whatever the program's own folder yields, so the test holds with
        // or without a log-in file there.
        QCOMPARE(address, LoginController::defaultServerAddressIn(QCoreApplication::applicationDirPath()));
        QVERIFY(address != "evil.example");
    }

    void versionFile_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("description");
        QTest::newRow("version and notes") << QByteArray(
            "<RootNode><MainVersion>5.6.20170201</MainVersion><description>新功能</description></RootNode>")
                                           << "5.6.20170201"
                                           << "新功能";
        // "earlier" is the text versionFile() puts into the description beforehand; a version
        // without notes must leave it alone.
        QTest::newRow("no notes keeps the earlier ones")
            << QByteArray("<RootNode><MainVersion>5.7</MainVersion></RootNode>") << "5.7"
            << "earlier";
        // The version counts only as the first child of the root. Here the result is empty, and
        // the description "x" is not taken over either.
        QTest::newRow("first child not the version")
            << QByteArray("<RootNode><description>x</description><MainVersion>9</MainVersion></RootNode>") << ""
            << "earlier";
        QTest::newRow("no closing root") << QByteArray("<RootNode><MainVersion>9</MainVersion>") << ""
                                         << "earlier";
        QTest::newRow("empty answer") << QByteArray() << ""
                                      << "earlier";
    }
    void versionFile()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, version);
        QFETCH(QString, description);
        // versionIn() returns the version and may replace this text through the pointer, so it is
        // compared after the call.
        QString kept = QStringLiteral("earlier");
        QCOMPARE(Updater::versionIn(answer, &kept), version);
        QCOMPARE(kept, description);
    }

    void versionFileAddress()
    {
        QTemporaryDir folder;
        // Must run before the file is written: a folder without a log-in file gives an empty URL.
        QCOMPARE(Updater::versionFileUrlFrom(folder.path()), QUrl());
        QFile file(folder.filePath("ekvologin.xml"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Two addresses are given to show that the first one wins. The name of the version file is
        // then added after its trailing slash.
        file.write("<RootNode><updateAddress>http://update.example.org/ekvo/</updateAddress>"
                   "<updateAddress>http://second.example.org/</updateAddress></RootNode>");
        file.close();
        QCOMPARE(
            Updater::versionFileUrlFrom(folder.path()), QUrl("http://update.example.org/ekvo/upgrade_enterprise.xml"));
    }
};

EK_TEST_MAIN(TestShellConfig)
#include "tst_shellconfig.moc"
