#include "ektest.h"
#include "shellstartup.h"
#include "webapppolicy.h"
#include "webenginememory.h"
#include "webpageprocess.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/mman.h>

// The web window's rules: which addresses load (and which only over https when the program runs
// as root, without Chromium's sandbox), where a page may go, where an account's web data lives,
// and that the switch turning the sandbox off never outlives the making of a page.
class TestWebAppPolicy : public QObject
{
    Q_OBJECT

private:
    // The resident kB of the mapping that starts at address, as /proc/self/smaps gives it; -1
    // where there is none.
    static qint64 residentKb(const void *address)
    {
        QFile smaps("/proc/self/smaps");
        if (!smaps.open(QIODevice::ReadOnly))
            return -1;
        const QByteArray start = QByteArray::number(quintptr(address), 16) + '-';
        bool inside = false;
        for (const QByteArray &line : smaps.readAll().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.value(0).contains('-') && !fields.value(0).endsWith(':'))
                inside = line.startsWith(start);
            else if (inside && fields.value(0) == "Rss:")
                return fields.value(1).toLongLong();
        }
        return -1;
    }


private slots:
    void loadFailures_data()
    {
        QTest::addColumn<QString>("errorString");
        QTest::addColumn<int>("domain");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("shown");
        QTest::newRow("the engine's reason") << "Connection refused" << int(WebAppPolicy::ConnectionErrorDomain) << -102
                                             << "网页加载失败：Connection refused";
        QTest::newRow("an HTTP error without a text") << "" << int(WebAppPolicy::HttpErrorDomain) << 401
                                                      << "网页加载失败：服务器回答 HTTP 401";
        QTest::newRow("a blank text") << "  " << int(WebAppPolicy::HttpErrorDomain) << 500
                                      << "网页加载失败：服务器回答 HTTP 500";
        QTest::newRow("no such server") << "" << int(WebAppPolicy::DnsErrorDomain) << -105 << "网页加载失败：找不到服务器（-105）";
        QTest::newRow("a certificate") << "" << int(WebAppPolicy::CertificateErrorDomain) << -202
                                       << "网页加载失败：网站证书出错（-202）";
        QTest::newRow("an HTTP status given as an internal error")
            << "" << int(WebAppPolicy::InternalErrorDomain) << 500 << "网页加载失败：服务器回答 HTTP 500";
        QTest::newRow("the engine itself") << "" << int(WebAppPolicy::InternalErrorDomain) << -3
                                           << "网页加载失败：网页组件出错（-3）";
    }

    // A failure always says why, even where the web engine gives no text.
    void loadFailures()
    {
        QFETCH(QString, errorString);
        QFETCH(int, domain);
        QFETCH(int, code);
        QFETCH(QString, shown);
        QCOMPARE(WebAppPolicy::loadFailure(errorString, domain, code), shown);
    }

    void loading_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("asRoot");
        QTest::addColumn<bool>("loads");
        QTest::newRow("https") << "https://apps.example.com/home?a=1#top" << false << true;
        QTest::newRow("http") << "http://apps.example.com/" << false << true;
        QTest::newRow("capital scheme") << "HTTPS://apps.example.com/" << false << true;
        QTest::newRow("data page") << "data:text/html,<script>alert(1)</script>" << false << false;
        QTest::newRow("program resource") << "qrc:/qml/ekvo/main.qml" << false << false;
        QTest::newRow("local file") << "file:///etc/passwd" << false << false;
        QTest::newRow("script") << "javascript:alert(1)" << false << false;
        QTest::newRow("no host") << "http:///etc/passwd" << false << false;
        QTest::newRow("blank") << "" << false << false;
        QTest::newRow("ftp") << "ftp://example.com/x" << false << false;
        QTest::newRow("root: https") << "https://apps.example.com/" << true << true;
        QTest::newRow("root: plain http from the network") << "http://apps.example.com/" << true << false;
        QTest::newRow("root: http on loopback") << "http://127.0.0.1:7080/site/home" << true << true;
        QTest::newRow("root: http on localhost") << "http://localhost/" << true << true;
        QTest::newRow("root: http on IPv6 loopback") << "http://[::1]:8080/" << true << true;
        QTest::newRow("root: a host named like loopback") << "http://127.0.0.1.example.com/" << true << false;
        QTest::newRow("root: data page") << "data:text/html,x" << true << false;
    }

    void loading()
    {
        QFETCH(QString, address);
        QFETCH(bool, asRoot);
        QFETCH(bool, loads);
        const QString problem = WebAppPolicy::loadProblem(address, asRoot);
        QCOMPARE(problem.isEmpty(), loads);
        if (!loads)
            QVERIFY2(problem.endsWith(address), qPrintable(problem));
    }

    void staying_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("stays");
        QTest::newRow("same page") << "http://apps.example.com:8080/home" << true;
        QTest::newRow("other path") << "http://apps.example.com:8080/list?id=3" << true;
        QTest::newRow("host in capitals") << "http://APPS.example.com:8080/" << true;
        QTest::newRow("edit address's origin") << "https://edit.example.com/form" << true;
        QTest::newRow("other host") << "http://evil.example.net:8080/home" << false;
        QTest::newRow("sub-domain") << "http://x.apps.example.com:8080/" << false;
        QTest::newRow("other port") << "http://apps.example.com:8081/" << false;
        QTest::newRow("other scheme") << "https://apps.example.com:8080/" << false;
        QTest::newRow("data page") << "data:text/html,x" << false;
        QTest::newRow("program resource") << "qrc:/qml/ekvo/main.qml" << false;
        QTest::newRow("local file") << "file:///etc/passwd" << false;
        QTest::newRow("user part") << "http://apps.example.com:8080@evil.example.net/" << false;
    }

    void staying()
    {
        QFETCH(QString, target);
        QFETCH(bool, stays);
        const QStringList entry { "http://apps.example.com:8080/home", "https://edit.example.com/edit" };
        QCOMPARE(WebAppPolicy::staysInWindow(entry, target), stays);
    }

    // Default ports count as written: an entry without a port and a page on port 443 are one site.
    void defaultPorts()
    {
        QVERIFY(WebAppPolicy::staysInWindow({ "https://apps.example.com/" }, "https://apps.example.com:443/x"));
        QVERIFY(WebAppPolicy::staysInWindow({ "http://apps.example.com/" }, "http://apps.example.com:80/x"));
        QVERIFY(!WebAppPolicy::staysInWindow({ "data:text/html,x" }, "data:text/html,x"));
    }

    void storageFolders_data()
    {
        QTest::addColumn<QString>("orgid");
        QTest::addColumn<QString>("ekid");
        QTest::addColumn<QString>("folder");
        QTest::newRow("account") << "5" << "10001" << "/data/root/web/5-10001";
        QTest::newRow("other account") << "5" << "10002" << "/data/root/web/5-10002";
        QTest::newRow("logged out") << "" << "" << "";
        QTest::newRow("climbing organisation") << "../.." << "10001" << "";
        QTest::newRow("climbing account") << "5" << "../../x" << "";
        QTest::newRow("separator") << "5" << "1/2" << "";
    }

    void storageFolders()
    {
        QFETCH(QString, orgid);
        QFETCH(QString, ekid);
        QFETCH(QString, folder);
        QCOMPARE(WebAppPolicy::storageFolder("/data/root", orgid, ekid), folder);
    }

    // The start-up leaves the environment alone; as root the switch is there only while a page is
    // made, so a program started afterwards (the desktop's opener, a restart) keeps its sandbox.
    // A switch the user set stays.
    void sandboxSwitch()
    {
        const char *const name = "QTWEBENGINE_DISABLE_SANDBOX";
        qunsetenv(name);
        ShellStartup::shareGlContexts();
        QVERIFY(!qEnvironmentVariableIsSet(name));

        ShellStartup::webEngineStarting(true, false);
        QVERIFY(!qEnvironmentVariableIsSet(name));
        ShellStartup::webEngineStarting(false, false);

        ShellStartup::webEngineStarting(true, true);
        QCOMPARE(qgetenv(name), QByteArray("1"));
        ShellStartup::webEngineStarting(false, true);
        QVERIFY(!qEnvironmentVariableIsSet(name));

        qputenv(name, "1");
        ShellStartup::webEngineStarting(true, true);
        ShellStartup::webEngineStarting(false, true);
        QCOMPARE(qgetenv(name), QByteArray("1"));
        qunsetenv(name);
    }

    // A page that no longer answers is ended by its process id, read from the page: only a
    // renderer of the web engine that this program started is ended, never another process.
    void onlyTheProgramsOwnRendererIsEnded()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString renderer = folder.filePath("QtWebEngineProcess");
        QVERIFY(QFile::copy("/bin/sleep", renderer));
        QProcess other;
        other.start("/bin/sleep", { "60" });
        QProcess own;
        own.start(renderer, { "60" });
        QVERIFY(other.waitForStarted() && own.waitForStarted());

        for (const qint64 pid : { qint64(0), qint64(1), QCoreApplication::applicationPid(), other.processId() }) {
            QVERIFY2(!WebPageProcess::isOwnRenderer(pid), qPrintable(QString::number(pid)));
            QVERIFY(!WebPageProcess::end(pid));
        }
        QCOMPARE(other.state(), QProcess::Running);
        QVERIFY(WebPageProcess::isOwnRenderer(own.processId()));
        QVERIFY(WebPageProcess::end(own.processId()));
        QVERIFY(own.waitForFinished());
        QCOMPARE(own.exitStatus(), QProcess::CrashExit);
        other.kill();
        other.waitForFinished();
    }
    // Once no web page is shown, the library's pages the program never changed are dropped from
    // it and read again as the file holds them; a read-only mapping of it whose pages were
    // written (relocated data) keeps what was written.
    void releasedLibraryPagesReadAsTheFileHoldsThem()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile file(dir.filePath("libQt5WebEngineCore.so.5.15.13"));
        QVERIFY(file.open(QIODevice::ReadWrite));
        const qint64 size = 64 * 4096;
        QByteArray bytes(int(size), Qt::Uninitialized);
        for (int i = 0; i < bytes.size(); ++i)
            bytes[i] = char(i * 31 + i / 4096);
        QCOMPARE(file.write(bytes), size);
        QVERIFY(file.flush());
        auto *code = static_cast<char *>(mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file.handle(), 0));
        auto *relocated = static_cast<char *>(mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE, file.handle(), 0));
        QVERIFY(code != MAP_FAILED && relocated != MAP_FAILED);
        long sum = 0;
        for (qint64 at = 0; at < size; at += 4096)
            sum += code[at] + relocated[at];
        QVERIFY(sum != 0);
        relocated[5 * 4096 + 7] = 'R';
        QCOMPARE(mprotect(relocated, size, PROT_READ), 0);
        QCOMPARE(residentKb(code), size / 1024);

        WebEngineMemory::release();

        QCOMPARE(residentKb(code), 0);
        QVERIFY(QByteArray::fromRawData(code, int(size)) == bytes);
        QCOMPARE(relocated[5 * 4096 + 7], 'R');
        QByteArray expected = bytes;
        expected[5 * 4096 + 7] = 'R';
        QVERIFY(QByteArray::fromRawData(relocated, int(size)) == expected);
        munmap(code, size);
        munmap(relocated, size);
    }
};

EK_TEST_GUILESS_MAIN(TestWebAppPolicy)
#include "tst_webapppolicy.moc"
