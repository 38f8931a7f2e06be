#include "ektestgui.h"

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

namespace {
const int StartMs = 60000;
} // namespace

// scripts/run as a user runs it (on this test's X server): the stand-in stays while a client of the
// run is there, so a client restarted by an interface switch logs in again against it, with the
// password remembered in the run's own keyring; the bus, the keyring and the stand-in end with
// the run.
class TestScriptsRun : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QProcess m_run;

    QString folder() const { return m_dir.filePath("run"); }
    QString hook() const { return m_dir.filePath("hook.jsonl"); }

    QList<QJsonObject> events() const
    {
        QFile file(hook());
        QList<QJsonObject> found;
        if (!file.open(QIODevice::ReadOnly))
            return found;
        for (const QByteArray &line : file.readAll().split('\n')) {
            if (!line.trimmed().isEmpty())
                found << QJsonDocument::fromJson(line).object();
        }
        return found;
    }

    QStringList started() const
    {
        QStringList interfaces;
        for (const QJsonObject &event : events()) {
            if (event.value("event").toString() == "started")
                interfaces << event.value("interface").toString();
        }
        return interfaces;
    }

    QString runLog(const QString &name) const
    {
        QFile file(folder() + "/" + name);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    QString standInLog() const { return runLog("devserver.log"); }

    void startRun()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("EKVO_TEST_HOOK", hook());
        environment.remove("DBUS_SESSION_BUS_ADDRESS");
        m_run.setProcessEnvironment(environment);
        m_run.setProcessChannelMode(QProcess::MergedChannels);
        m_run.start("bash", { EKVO_RUN_SCRIPT, "--folder", folder(), "--build", EKVO_BUILD_DIR });
        QVERIFY(m_run.waitForStarted());
    }

    // One line command to the running client; its answer.
    QString control(const QString &command)
    {
        QLocalSocket socket;
        EkTest::waitUntil(
            [&] {
                socket.connectToServer(hook() + ".ctl");
                return socket.waitForConnected(1000);
            },
            StartMs);
        socket.write(command.toUtf8() + '\n');
        EkTest::waitUntil([&] { return socket.canReadLine() || socket.state() != QLocalSocket::ConnectedState; }, StartMs);
        return QString::fromUtf8(socket.readLine()).trimmed();
    }

    int exits() const
    {
        int count = 0;
        for (const QJsonObject &event : events())
            count += event.value("event").toString() == "exit" ? 1 : 0;
        return count;
    }

    // Quits the running client; the run ends with it.
    void quitClient()
    {
        const int before = exits();
        control("quit");
        QTRY_COMPARE_WITH_TIMEOUT(exits(), before + 1, StartMs);
        endedCleanly();
    }

    // The run has ended and left nothing behind: its bus is gone and no process of it is there.
    void endedCleanly()
    {
        QVERIFY2(m_run.waitForFinished(StartMs), m_run.readAll().constData());
        QFile address(folder() + "/bus.address");
        QVERIFY(address.open(QIODevice::ReadOnly));
        const QString bus = QString::fromUtf8(address.readLine()).trimmed();
        QVERIFY(!bus.isEmpty());
        {
            QDBusConnection probe = QDBusConnection::connectToBus(bus, "ekvo-run-probe");
            QVERIFY(!probe.isConnected());
        }
        QDBusConnection::disconnectFromBus("ekvo-run-probe");
        const QByteArray mark = "EKVO_RUN_FOLDER=" + QFile::encodeName(folder());
        const QByteArray runHome = "HOME=" + QFile::encodeName(folder()) + "/home";
        for (const QString &pid : QDir("/proc").entryList(QDir::Dirs)) {
            QFile environ("/proc/" + pid + "/environ");
            if (pid.toInt() <= 0 || !environ.open(QIODevice::ReadOnly))
                continue;
            const QList<QByteArray> variables = environ.readAll().split('\0');
            QVERIFY2(!variables.contains(mark), qPrintable("a client of the run is left: " + pid));
            QVERIFY2(!variables.contains(runHome), qPrintable("a process of the run is left: " + pid));
        }
    }

    // An account remembered by an older program, password in the table: the next start moves it
    // into the keyring.
    void rememberAccount()
    {
        const QString file = folder() + "/home/Documents/Ekvo Enterprise/data/ekvo.db";
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "run-db");
            db.setDatabaseName(file);
            QVERIFY(db.open());
            QSqlQuery query(db);
            QVERIFY(query.exec("insert into account values(1, '1001', '13800010001@1001', '10001', '123456', 1, 'Ekvo')"));
        }
        QSqlDatabase::removeDatabase("run-db");
    }

private slots:
    void cleanup()
    {
        if (m_run.state() != QProcess::NotRunning) {
            m_run.terminate();
            m_run.waitForFinished(StartMs);
        }
    }

    void switchedInterfaceLogsInAgain()
    {
        QVERIFY(m_dir.isValid());
        // A first run makes the run's folders and database.
        startRun();
        QTRY_COMPARE_WITH_TIMEOUT(started(), QStringList { "widget" }, StartMs);
        quitClient();
        rememberAccount();
        QFile::remove(hook());

        startRun();
        QTRY_COMPARE_WITH_TIMEOUT(started(), QStringList { "widget" }, StartMs);
        // The widget log-in window logs in by itself with the password from the keyring.
        const QString loggedIn = QStringLiteral("orglogin ekid=10001 result=0");
        QTRY_VERIFY2_WITH_TIMEOUT(standInLog().count(loggedIn) == 1,
            qPrintable(QString::fromUtf8(m_run.readAll()).right(6000)), StartMs);
        QCOMPARE(control("changeModel"), QString("{\"ok\":true}"));
        QTRY_COMPARE_WITH_TIMEOUT(started(), (QStringList { "widget", "qml" }), StartMs);
        // So does the restarted client, to the stand-in that stayed.
        QTRY_VERIFY2_WITH_TIMEOUT(standInLog().count(loggedIn) == 2,
            qPrintable(QString::fromUtf8(m_run.readAll()).right(6000)), StartMs);
        QCOMPARE(m_run.state(), QProcess::Running);
        quitClient();
    }
};

EK_TEST_WINDOW_MAIN(TestScriptsRun)
#include "tst_scriptsrun.moc"
