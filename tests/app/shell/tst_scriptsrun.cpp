#include "ektestgui.h"
#include "testscene.h"

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <csignal>

namespace {
const int StartMs = 60000;

// One scripts/run process; the client it starts reports to a hook file of its own.
struct ScriptRun
{
    QString hook;
    // The client's folder: the run's own, or clients/NAME in it for a second client.
    QString client;
    QProcess process;
    // Everything the script and its clients printed so far.
    QByteArray printed;
};
} // namespace

// scripts/run as a user runs it (on this test's X server): the stand-in stays while a client of the
// run is there, so a client restarted by an interface switch logs in again against it, with the
// password remembered in the run's own keyring; the bus, the keyring and the stand-in end with
// the run. A second client joins the run with a HOME, bus and keyring of its own.
class TestScriptsRun : public EkTest::CleanStart
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    ScriptRun m_first;
    ScriptRun m_second;

    QString folder() const { return m_dir.filePath("run"); }

    static QList<QJsonObject> events(const ScriptRun &run)
    {
        QFile file(run.hook);
        QList<QJsonObject> found;
        if (!file.open(QIODevice::ReadOnly))
            return found;
        for (const QByteArray &line : file.readAll().split('\n')) {
            if (!line.trimmed().isEmpty())
                found << QJsonDocument::fromJson(line).object();
        }
        return found;
    }

    static int count(const ScriptRun &run, const QString &event)
    {
        int found = 0;
        for (const QJsonObject &each : events(run))
            found += each.value("event").toString() == event ? 1 : 0;
        return found;
    }

    static QStringList started(const ScriptRun &run)
    {
        QStringList interfaces;
        for (const QJsonObject &event : events(run)) {
            if (event.value("event").toString() == "started")
                interfaces << event.value("interface").toString();
        }
        return interfaces;
    }

    QString standInLog() const
    {
        QFile file(folder() + "/devserver.log");
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    static QString programLog(const ScriptRun &run)
    {
        QFile file(run.client + "/home/Documents/Ekvo Enterprise/log/eksdk.log");
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // The keyring daemon the run started for the client (its HOME is the client's).
    static pid_t keyringPid(const ScriptRun &run)
    {
        const QByteArray home = "HOME=" + QFile::encodeName(run.client) + "/home";
        for (const QString &pid : QDir("/proc").entryList(QDir::Dirs)) {
            QFile name("/proc/" + pid + "/comm");
            QFile environ("/proc/" + pid + "/environ");
            if (pid.toInt() <= 0 || !name.open(QIODevice::ReadOnly) || !name.readAll().startsWith("gnome-keyring")
                || !environ.open(QIODevice::ReadOnly))
                continue;
            if (environ.readAll().split('\0').contains(home))
                return pid_t(pid.toInt());
        }
        return 0;
    }

    // The process id of the client last started in an interface.
    static qint64 clientPid(const ScriptRun &run, const QString &interface)
    {
        qint64 pid = 0;
        for (const QJsonObject &event : events(run)) {
            if (event.value("event").toString() == "started" && event.value("interface").toString() == interface)
                pid = event.value("pid").toVariant().toLongLong();
        }
        return pid;
    }

    static QString output(ScriptRun &run)
    {
        run.printed += run.process.readAll();
        return QString::fromUtf8(run.printed).right(6000);
    }

    // What a failed wait for the stand-in shows: what the run printed, what each copy of its client
    // reported and logged, every log-in the stand-in answered and the end of its log.
    QString report(ScriptRun &run) const
    {
        QStringList logIns;
        for (const QString &line : standInLog().split('\n')) {
            if (line.startsWith("orglogin"))
                logIns << line;
        }
        QFile hook(run.hook);
        const QString events = hook.open(QIODevice::ReadOnly) ? QString::fromUtf8(hook.readAll()) : QString();
        return QStringLiteral("run:\n%1\nclient's events:\n%2\nclient's log:\n%3\nstand-in's log-ins:\n%4\n"
                              "stand-in's last lines:\n%5")
            .arg(output(run), events,
                EkTest::lastLinesOfFile(run.client + "/home/Documents/Ekvo Enterprise/log/eksdk.log", 30),
                logIns.join('\n'), EkTest::lastLinesOfFile(folder() + "/devserver.log", 30));
    }

    // Waits until the run has come to what done() looks for; when it does not, tells what the run
    // shows, in a message of its own (a failed check's text is cut short).
    bool reached(ScriptRun &run, const std::function<bool()> &done) const
    {
        if (EkTest::waitUntil(done, StartMs))
            return true;
        qInfo().noquote() << report(run);
        return false;
    }

    // The stand-in has answered this many log-ins of the line's account.
    bool loggedInTimes(ScriptRun &run, int times, const QString &line = loggedIn()) const
    {
        return reached(run, [this, times, line] { return standInLog().count(line) == times; });
    }

    // scripts/run with the test's folders and these arguments; its client reports to its hook.
    void startRun(ScriptRun &run, const QStringList &arguments = {}, const QString &build = EKVO_BUILD_DIR)
    {
        QFile::remove(run.hook);
        run.printed.clear();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("EKVO_TEST_HOOK", run.hook);
        environment.remove("DBUS_SESSION_BUS_ADDRESS");
        // The program chooses how its windows draw, as on a user's desktop.
        environment.remove("QT_QUICK_BACKEND");
        run.process.setProcessEnvironment(environment);
        run.process.setProcessChannelMode(QProcess::MergedChannels);
        run.process.start("bash",
            QStringList { EKVO_RUN_SCRIPT, "--folder", folder(), "--build", build } + arguments);
        QVERIFY(run.process.waitForStarted());
    }

    // One line command to the running client; its answer.
    static QString control(const ScriptRun &run, const QString &command)
    {
        QLocalSocket socket;
        EkTest::waitUntil(
            [&] {
                socket.connectToServer(run.hook + ".ctl");
                return socket.waitForConnected(1000);
            },
            StartMs);
        socket.write(command.toUtf8() + '\n');
        EkTest::waitUntil([&] { return socket.canReadLine() || socket.state() != QLocalSocket::ConnectedState; }, StartMs);
        return QString::fromUtf8(socket.readLine()).trimmed();
    }

    // Quits the running client and waits for its exit: then every copy started has ended (a copy
    // that handed over to the next writes its exit once it has gone, which may come after the
    // next copy's start).
    static void quitClient(const ScriptRun &run)
    {
        control(run, "quit");
        QTRY_COMPARE_WITH_TIMEOUT(count(run, "exit"), started(run).size(), StartMs);
    }

    // The client has the log-in answer: a switch now carries the session over. The stand-in's log
    // line comes before the client has read the answer.
    static bool loggedInClient(const ScriptRun &run)
    {
        return QJsonDocument::fromJson(control(run, "state").toUtf8()).object().value("logined").toBool();
    }

    static bool ended(ScriptRun &run)
    {
        return run.process.state() == QProcess::NotRunning || run.process.waitForFinished(StartMs);
    }

    // The run's script has ended and left nothing of its client behind: the client's bus is gone
    // and no process of it is there.
    void endedCleanly(ScriptRun &run, const QByteArray &mark)
    {
        QVERIFY2(ended(run), run.process.readAll().constData());
        QFile address(run.client + "/bus.address");
        QVERIFY(address.open(QIODevice::ReadOnly));
        const QString bus = QString::fromUtf8(address.readLine()).trimmed();
        QVERIFY(!bus.isEmpty());
        {
            QDBusConnection probe = QDBusConnection::connectToBus(bus, "ekvo-run-probe");
            QVERIFY(!probe.isConnected());
        }
        QDBusConnection::disconnectFromBus("ekvo-run-probe");
        const QByteArray runHome = "HOME=" + QFile::encodeName(run.client) + "/home";
        for (const QString &pid : QDir("/proc").entryList(QDir::Dirs)) {
            QFile environ("/proc/" + pid + "/environ");
            if (pid.toInt() <= 0 || !environ.open(QIODevice::ReadOnly))
                continue;
            const QList<QByteArray> variables = environ.readAll().split('\0');
            QVERIFY2(!variables.contains(mark), qPrintable("a client of the run is left: " + pid));
            QVERIFY2(!variables.contains(runHome), qPrintable("a process of the run is left: " + pid));
        }
    }

    QByteArray runMark() const { return "EKVO_RUN_FOLDER=" + QFile::encodeName(folder()); }
    static QByteArray clientMark(const ScriptRun &run) { return "EKVO_RUN_CLIENT=" + QFile::encodeName(run.client); }

    // An account remembered by an older program, password in the table: the next start moves it
    // into the keyring.
    static void rememberAccount(const ScriptRun &run, const QString &userId, const QString &ekid)
    {
        const QString file = run.client + "/home/Documents/Ekvo Enterprise/data/ekvo.db";
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "run-db");
            db.setDatabaseName(file);
            QVERIFY(db.open());
            QSqlQuery query(db);
            query.prepare("insert into account values(1, '1001', ?, ?, '123456', 1, 'Ekvo')");
            query.addBindValue(userId);
            query.addBindValue(ekid);
            QVERIFY(query.exec());
        }
        QSqlDatabase::removeDatabase("run-db");
    }

    // The remembered account's "自动登录", as the log-in form stores it.
    static void setAutoLogin(const ScriptRun &run, bool autoLogin)
    {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "run-db");
            db.setDatabaseName(run.client + "/home/Documents/Ekvo Enterprise/data/ekvo.db");
            QVERIFY(db.open());
            QSqlQuery query(db);
            query.prepare("update account set autologin = ?");
            query.addBindValue(autoLogin);
            QVERIFY(query.exec());
            QVERIFY(query.numRowsAffected() > 0);
        }
        QSqlDatabase::removeDatabase("run-db");
    }

    // Starts the run's client once to make its folders and database, quits it, and remembers the
    // account for its next start.
    void prepareClient(ScriptRun &run, const QStringList &arguments, const QString &userId, const QString &ekid)
    {
        startRun(run, arguments);
        QTRY_COMPARE_WITH_TIMEOUT(started(run), QStringList { "widget" }, StartMs);
        quitClient(run);
        QVERIFY2(ended(run), qPrintable(output(run)));
        rememberAccount(run, userId, ekid);
    }

    // The stand-in's line for 张伟's log-in.
    static QString loggedIn() { return QStringLiteral("orglogin ekid=10001 result=0"); }

    // 张伟's client prepared with a remembered password and started in the widget interface, whose
    // log-in window logs in by itself with the password from the keyring.
    void startFirstClientLoggedIn()
    {
        prepareClient(m_first, {}, "13800010001@1001", "10001");
        endedCleanly(m_first, runMark());

        startRun(m_first);
        QTRY_COMPARE_WITH_TIMEOUT(started(m_first), QStringList { "widget" }, StartMs);
        QVERIFY(loggedInTimes(m_first, 1));
        QTRY_VERIFY_WITH_TIMEOUT(loggedInClient(m_first), StartMs);
    }

private slots:
    void initTestCase() { m_dir.setAutoRemove(!qEnvironmentVariableIsSet("EKVO_KEEP_TEST_HOME")); }

    void init()
    {
        QVERIFY(m_dir.isValid());
        QDir(folder()).removeRecursively();
        m_first.hook = m_dir.filePath("first.jsonl");
        m_first.client = folder();
        m_second.hook = m_dir.filePath("second.jsonl");
        m_second.client = folder() + "/clients/wangfang";
    }

    void cleanup()
    {
        EkTest::afterTestFunction();
        for (ScriptRun *run : { &m_second, &m_first }) {
            if (run->process.state() != QProcess::NotRunning) {
                run->process.terminate();
                run->process.waitForFinished(StartMs);
            }
        }
    }

    void switchedInterfaceLogsInAgain()
    {
        startFirstClientLoggedIn();
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(control(m_first, "changeModel"), QString("{\"ok\":true}"));
        QTRY_COMPARE_WITH_TIMEOUT(started(m_first), (QStringList { "widget", "qml" }), StartMs);
        // So does the restarted client, to the stand-in that stayed.
        QVERIFY(loggedInTimes(m_first, 2));
        QCOMPARE(m_first.process.state(), QProcess::Running);
        // Logged in, the QML interface draws without GL: no GL driver until a web page.
        const QStringList drivers = EkTest::glDriversOf(clientPid(m_first, "qml"));
        QVERIFY2(drivers.isEmpty(), qPrintable(drivers.join(' ')));
        quitClient(m_first);
        endedCleanly(m_first, runMark());
    }

    // "记住密码" without "自动登录": each switch logs in again all the same, to the widget
    // interface as to the QML one.
    void switchWithoutAutoLoginLogsInAgain()
    {
        startFirstClientLoggedIn();
        if (QTest::currentTestFailed())
            return;
        // The user unticks "自动登录" and keeps "记住密码".
        setAutoLogin(m_first, false);
        QCOMPARE(control(m_first, "changeModel"), QString("{\"ok\":true}"));
        QTRY_COMPARE_WITH_TIMEOUT(started(m_first), (QStringList { "widget", "qml" }), StartMs);
        QVERIFY(loggedInTimes(m_first, 2));
        QTRY_VERIFY_WITH_TIMEOUT(loggedInClient(m_first), StartMs);
        setAutoLogin(m_first, false);
        QCOMPARE(control(m_first, "changeModel"), QString("{\"ok\":true}"));
        QTRY_COMPARE_WITH_TIMEOUT(started(m_first), (QStringList { "widget", "qml", "widget" }), StartMs);
        QVERIFY(loggedInTimes(m_first, 3));
        quitClient(m_first);
        endedCleanly(m_first, runMark());
    }

    // A keyring slower to answer than the client waits for it: the switched client logs in once
    // the remembered password has come all the same.
    void switchLogsInWhenTheKeyringAnswersLate()
    {
        startFirstClientLoggedIn();
        if (QTest::currentTestFailed())
            return;
        const pid_t keyring = keyringPid(m_first);
        QVERIFY(keyring > 0);
        QVERIFY(::kill(keyring, SIGSTOP) == 0);
        const auto resume = qScopeGuard([keyring] { ::kill(keyring, SIGCONT); });
        QCOMPARE(control(m_first, "changeModel"), QString("{\"ok\":true}"));
        QTRY_COMPARE_WITH_TIMEOUT(started(m_first), (QStringList { "widget", "qml" }), StartMs);
        QVERIFY(reached(m_first, [this] { return programLog(m_first).contains("Keyring::read: no answer in time"); }));
        QVERIFY(::kill(keyring, SIGCONT) == 0);
        QVERIFY(loggedInTimes(m_first, 2));
        QTRY_VERIFY_WITH_TIMEOUT(loggedInClient(m_first), StartMs);
        quitClient(m_first);
        endedCleanly(m_first, runMark());
    }

    // A client that hands over to its next copy again and again, each copy gone at once: the run
    // stays while one is there, however briefly each was, and ends with the last.
    void aRunLastsThroughQuickHandOvers()
    {
        const QString build = m_dir.filePath("handovers");
        QVERIFY(QDir().mkpath(build + "/bin"));
        QVERIFY(QFile::link(QStringLiteral(EKVO_BUILD_DIR) + "/bin/ekvo-devserver", build + "/bin/ekvo-devserver"));
        const QString last = m_dir.filePath("last.pid");
        QFile::remove(last);
        QFile client(build + "/bin/ekvo");
        QVERIFY(client.open(QIODevice::WriteOnly));
        client.write("#!/bin/bash\n"
                     "n=${EKVO_HANDOVERS:-1000}\n"
                     "if [ \"$n\" -gt 0 ]; then\n"
                     "  EKVO_HANDOVERS=$((n - 1)) \"$0\" \"$@\" </dev/null >/dev/null 2>&1 &\n"
                     "  exit 0\n"
                     "fi\n"
                     "echo $$ > \"$EKVO_TEST_HOOK.tmp\" && mv \"$EKVO_TEST_HOOK.tmp\" \"" + QFile::encodeName(last) + "\"\n"
                     "exec sleep 600\n");
        client.close();
        QVERIFY(client.setPermissions(client.permissions() | QFileDevice::ExeOwner));

        const auto lastCopy = [last] {
            QFile file(last);
            return file.open(QIODevice::ReadOnly) ? pid_t(file.readAll().trimmed().toInt()) : pid_t(0);
        };
        // The last copy ends with the test, whatever the run did.
        const auto endLast = qScopeGuard([&] {
            if (lastCopy() > 0)
                ::kill(lastCopy(), SIGTERM);
        });
        startRun(m_first, {}, build);
        QVERIFY2(EkTest::waitUntil([&] { return lastCopy() > 0; }, StartMs), qPrintable(output(m_first)));
        QVERIFY2(m_first.process.state() == QProcess::Running, qPrintable(output(m_first)));
        QVERIFY(QFile::exists(folder() + "/ports"));
        QVERIFY(::kill(lastCopy(), SIGTERM) == 0);
        QVERIFY2(ended(m_first), qPrintable(output(m_first)));
        QVERIFY(!QFile::exists(folder() + "/ports"));
    }

    void aSecondClientNeedsARunGoingOn()
    {
        startRun(m_second, { "--second-client", "wangfang" });
        QVERIFY(m_second.process.waitForFinished(StartMs));
        QCOMPARE(m_second.process.exitCode(), 1);
        QVERIFY2(output(m_second).contains("start scripts/run first"), qPrintable(output(m_second)));
        QVERIFY(!QFile::exists(m_second.client));
    }

    // A second run in the folder of one going on starts no second stand-in on the run's data (the
    // two would keep one journal apart and lose texts the first confirmed): it says how to join.
    void aSecondRunOfTheFolderIsRefused()
    {
        startRun(m_first);
        QTRY_COMPARE_WITH_TIMEOUT(started(m_first), QStringList { "widget" }, StartMs);
        startRun(m_second);
        QVERIFY(m_second.process.waitForFinished(StartMs));
        QCOMPARE(m_second.process.exitCode(), 1);
        QVERIFY2(output(m_second).contains("a run is already going"), qPrintable(output(m_second)));
        QCOMPARE(standInLog().count("listening login="), 1);
        QCOMPARE(m_first.process.state(), QProcess::Running);
        quitClient(m_first);
        endedCleanly(m_first, runMark());
    }

    // Two people on one machine: a second client of its own HOME, bus and keyring against the
    // stand-in of the run; the run lasts while either client is there.
    void aSecondClientJoinsTheRun()
    {
        startRun(m_first);
        QTRY_COMPARE_WITH_TIMEOUT(started(m_first), QStringList { "widget" }, StartMs);
        prepareClient(m_second, { "--second-client", "wangfang" }, "13800010002@1001", "10002");
        endedCleanly(m_second, clientMark(m_second));
        QCOMPARE(m_first.process.state(), QProcess::Running);

        startRun(m_second, { "--second-client", "wangfang" });
        QTRY_COMPARE_WITH_TIMEOUT(started(m_second), QStringList { "widget" }, StartMs);
        const QString loggedIn = QStringLiteral("orglogin ekid=10002 result=0");
        QVERIFY(loggedInTimes(m_second, 1, loggedIn));
        QTRY_VERIFY_WITH_TIMEOUT(loggedInClient(m_second), StartMs);

        // The first client goes; the stand-in stays for the second, which restarts and logs in again.
        quitClient(m_first);
        QCOMPARE(control(m_second, "changeModel"), QString("{\"ok\":true}"));
        QTRY_COMPARE_WITH_TIMEOUT(started(m_second), (QStringList { "widget", "qml" }), StartMs);
        QVERIFY(loggedInTimes(m_second, 2, loggedIn));
        QCOMPARE(m_first.process.state(), QProcess::Running);

        quitClient(m_second);
        endedCleanly(m_second, clientMark(m_second));
        endedCleanly(m_first, runMark());
        QVERIFY(!QFile::exists(folder() + "/ports"));
    }
};

EK_TEST_WINDOW_MAIN(TestScriptsRun)
#include "tst_scriptsrun.moc"
