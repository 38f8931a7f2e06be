#include "ektestgui.h"
#include "ekvohome.h"
#include "testscene.h"
#include "virtualdisplay.h"

#include <QFileSystemWatcher>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <csignal>
#include <functional>
#include <memory>
#include <vector>
#include <sys/stat.h>

namespace {

const int StartMs = EkvoHome::StartMs;

// Answers every request with an update offer of version 9.9.9, which makes ekvo ask at start
// whether to update.
class UpdateSite : public QObject
{
public:
    UpdateSite()
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *connection = m_server.nextPendingConnection()) {
                connect(connection, &QTcpSocket::readyRead, connection, [connection] {
                    if (!connection->peek(connection->bytesAvailable()).contains("\r\n\r\n"))
                        return;
                    const QByteArray body("<RootNode><MainVersion>9.9.9</MainVersion><description>新版本</description></RootNode>");
                    connection->write("HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nConnection: close\r\nContent-Length: "
                        + QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    connection->disconnectFromHost();
                });
            }
        });
    }

    QString address() const { return QStringLiteral("http://127.0.0.1:%1/").arg(m_server.serverPort()); }

private:
    QTcpServer m_server;
};

// The tables a copy of the database file holds without its WAL: what the file alone keeps.
int tablesOfFileAlone(const QString &database)
{
    QTemporaryDir copyDir;
    const QString copy = copyDir.filePath("alone.db");
    if (!QFile::copy(database, copy))
        return -1;
    int tables = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "alone");
        db.setDatabaseName(copy);
        QSqlQuery query(db);
        if (db.open() && query.exec("select count(*) from sqlite_master where type = 'table'") && query.next())
            tables = query.value(0).toInt();
        query = QSqlQuery();
        db.close();
    }
    QSqlDatabase::removeDatabase("alone");
    return tables;
}

} // namespace

// ekvo as a process with a HOME of its own, on an X server of the test's own; driven through its
// test hook (EKVO_TEST_HOOK).
class TestEkvoProcess : public EkTest::CleanStart
{
    Q_OBJECT

private slots:
    void firstStartAndQuit()
    {
        EkvoHome folder;
        QProcess *ekvo = folder.start();
        QVERIFY(ekvo->waitForStarted());
        const qint64 pid = ekvo->processId();
        const QJsonObject started = folder.waitForEvent("started", pid, ekvo);
        QVERIFY2(!started.isEmpty(), qPrintable(output(ekvo)));
        QCOMPARE(started.value("interface").toString(), QString("widget"));
        QVERIFY(!folder.waitFor([](const QJsonObject &e) { return isShown(e, "loginWindow"); }).isEmpty());
        // The widget interface makes no GL context before a web page or QML window needs one.
        QVERIFY2(EkTest::glDriversOf(pid).isEmpty(), qPrintable(EkTest::glDriversOf(pid).join(' ')));
        QVERIFY(QFile::exists(folder.configFile()));
        QVERIFY(QFile::exists(folder.root() + "/data/ekvo.db"));
        const QString server = started.value("server").toString();
        QVERIFY(QFile::exists(server));

        QCOMPARE(folder.control("quit").value("ok").toBool(), true);
        QVERIFY(ekvo->waitForFinished(StartMs));
        QCOMPARE(ekvo->exitStatus(), QProcess::NormalExit);
        QCOMPARE(ekvo->exitCode(), 0);
        // A start prints nothing of its own (no argument count).
        QVERIFY2(!output(ekvo).contains("argc:"), qPrintable(output(ekvo)));
        QCOMPARE(folder.waitForEvent("exit", pid).value("status").toInt(-1), 0);
        QVERIFY(!QFile::exists(server));
        // Every connection was closed: the file alone holds the database, the WAL is empty or gone.
        const QString database = folder.root() + "/data/ekvo.db";
        QCOMPARE(QFileInfo(database + "-wal").size(), 0);
        QVERIFY(tablesOfFileAlone(database) > 30);
    }

    void displayGoesWhileAQuestionWaits_data()
    {
        QTest::addColumn<bool>("widgetInterface");
        QTest::newRow("widget interface") << true;
        QTest::newRow("QML interface") << false;
    }

    // The X server ends while ekvo asks whether to update: ekvo ends with status 1 and no crash,
    // its single-instance socket gone and its database closed (the file alone holds it).
    void displayGoesWhileAQuestionWaits()
    {
        QFETCH(bool, widgetInterface);
        UpdateSite site;
        EkvoHome folder;
        folder.setConfig("Settings/updateAddress", site.address());
        folder.setConfig("model/showwidget", widgetInterface);
        const QByteArray testDisplay = qgetenv("DISPLAY");
        auto display = std::make_unique<EkTest::VirtualDisplay>();
        const bool displayStarted = display->start();
        qputenv("DISPLAY", testDisplay);
        QVERIFY2(displayStarted, qPrintable(display->errorText()));
        QProcess *ekvo = folder.start(display->display());
        QVERIFY(ekvo->waitForStarted());
        const qint64 pid = ekvo->processId();
        const QJsonObject started = folder.waitForEvent("started", pid, ekvo);
        QVERIFY2(!started.isEmpty(), qPrintable(output(ekvo)));
        QVERIFY2(!folder.waitFor([&](const QJsonObject &e) { return isShown(e, "myMessageBox") && pidOf(e) == pid; },
                         StartMs, 0, ekvo)
                      .isEmpty(),
            qPrintable(output(ekvo)));
        // The row runs the interface it names: its own log-in window came up.
        const char *loginWindow = widgetInterface ? "loginWindow" : "loginView";
        QVERIFY2(!folder.waitFor([&](const QJsonObject &e) { return isShown(e, loginWindow) && pidOf(e) == pid; },
                         StartMs, 0, ekvo)
                      .isEmpty(),
            qPrintable(output(ekvo)));

        display.reset();
        QVERIFY(ekvo->waitForFinished(StartMs));
        QVERIFY2(ekvo->exitStatus() == QProcess::NormalExit, qPrintable(output(ekvo)));
        QCOMPARE(ekvo->exitCode(), 1);
        QCOMPARE(folder.waitForEvent("exit", pid).value("status").toInt(-1), 1);
        QVERIFY(!QFile::exists(started.value("server").toString()));
        const QString database = folder.root() + "/data/ekvo.db";
        QCOMPARE(QFileInfo(database + "-wal").size(), 0);
        QVERIFY(tablesOfFileAlone(database) > 30);
    }

    void dataFolderIsTheUsersAlone_data()
    {
        QTest::addColumn<bool>("older"); // folders and files an older version left readable by all
        QTest::newRow("first start") << false;
        QTest::newRow("older folder, readable by all") << true;
    }

    // Every message, the settings and the log: folders 0700 and files 0600, made so at the first
    // start and tightened at a later one.
    void dataFolderIsTheUsersAlone()
    {
        QFETCH(bool, older);
        const mode_t umaskBefore = ::umask(022);
        EkvoHome folder;
        const QStringList folders { "", "/data", "/config", "/log", "/file", "/image", "/cache", "/map" };
        const QStringList files { "/data/ekvo.db", "/config/config.ini", "/log/eksdk.log" };
        if (older) {
            for (const QString &name : folders)
                QVERIFY(QDir().mkpath(folder.root() + name));
            folder.setConfig("Settings/autoUpdate", false);
            for (const QString &name : { files.at(0), files.at(2) })
                QVERIFY(QFile(folder.root() + name).open(QIODevice::WriteOnly));
        }
        QProcess *ekvo = folder.start();
        QVERIFY(ekvo->waitForStarted());
        QVERIFY2(!folder.waitForEvent("started", ekvo->processId(), ekvo).isEmpty(), qPrintable(output(ekvo)));
        QVERIFY(!folder.waitFor([](const QJsonObject &e) { return isShown(e, "loginWindow"); }).isEmpty());
        const auto mode = [&folder](const QString &name) {
            struct stat status;
            return ::stat(QFile::encodeName(folder.root() + name).constData(), &status) == 0
                ? int(status.st_mode & 0777)
                : -1;
        };
        QCOMPARE(mode(""), 0700);
        // Each folder there is (a first start makes some only when first used).
        for (const QString &name : QDir(folder.root()).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            QVERIFY2(mode("/" + name) == 0700, qPrintable(QString("%1: %2").arg(name).arg(mode("/" + name), 0, 8)));
        QVERIFY(
            !older || QDir(folder.root()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size() >= folders.size() - 1);
        // The database runs in WAL mode: its two companions are there while it is open. A first
        // start need not have logged anything yet.
        for (const QString &name : files + QStringList { "/data/ekvo.db-wal", "/data/ekvo.db-shm" }) {
            if (!older && name == files.at(2) && mode(name) == -1)
                continue;
            QVERIFY2(mode(name) == 0600, qPrintable(QString("%1: %2").arg(name).arg(mode(name), 0, 8)));
        }
        QCOMPARE(folder.control("quit").value("ok").toBool(), true);
        QVERIFY(ekvo->waitForFinished(StartMs));
        ::umask(umaskBefore);
    }

    void secondStartWakesTheFirst()
    {
        EkvoHome folder;
        folder.setConfig("Settings/autoUpdate", false);
        QProcess *first = folder.start();
        QVERIFY(first->waitForStarted());
        const qint64 pid = first->processId();
        QVERIFY2(!folder.waitForEvent("started", pid, first).isEmpty(), qPrintable(output(first)));
        QVERIFY(!folder.waitFor([](const QJsonObject &e) { return isShown(e, "loginWindow"); }).isEmpty());
        QVERIFY(folder.control("hide").value("hidden").toInt() >= 1);
        const int before = folder.eventCount();

        QProcess *second = folder.start();
        QVERIFY(second->waitForFinished(StartMs));
        QCOMPARE(second->exitCode(), 0);
        QVERIFY2(!output(second).contains("argc:"), qPrintable(output(second)));

        QVERIFY(!folder.waitFor([&](const QJsonObject &e) { return e.value("event") == "warned"; }, StartMs, before)
                     .isEmpty());
        QVERIFY(!folder.waitFor([](const QJsonObject &e) { return isShown(e, "startAgainNotice"); }, StartMs, before)
                     .isEmpty());
        QVERIFY(
            !folder.waitFor([](const QJsonObject &e) { return isShown(e, "loginWindow"); }, StartMs, before).isEmpty());
        // The second process never came up.
        QVERIFY(folder.find([&](const QJsonObject &e) { return pidOf(e) != pid; }).isEmpty());

        QVERIFY(!folder.control("quit").isEmpty());
        QVERIFY(first->waitForFinished(StartMs));
        QCOMPARE(first->exitCode(), 0);
    }

    // Two copies started at the same moment on one data folder, in several folders at once: one
    // runs, the other ends at once, and the running one tells the user, even when the other's
    // knock came while it was still setting itself up.
    void simultaneousStartsRunOneCopyAndWarn()
    {
        const int folders = 4;
        std::vector<std::unique_ptr<EkvoHome>> homes;
        QList<QPair<QProcess *, QProcess *>> pairs;
        for (int i = 0; i < folders; ++i) {
            homes.push_back(std::make_unique<EkvoHome>());
            homes.back()->setConfig("Settings/autoUpdate", false);
            QProcess *first = homes.back()->start();
            pairs.append(qMakePair(first, homes.back()->start()));
        }
        for (int i = 0; i < folders; ++i) {
            EkvoHome &folder = *homes.at(i);
            QProcess *a = pairs.at(i).first;
            QProcess *b = pairs.at(i).second;
            const QJsonObject started = folder.waitFor([](const QJsonObject &e) { return e.value("event") == "started"; });
            QVERIFY2(!started.isEmpty(), qPrintable(output(a) + output(b)));
            QProcess *running = pidOf(started) == a->processId() ? a : b;
            QProcess *second = running == a ? b : a;
            // A copy that ended already is not waited for (waitForFinished would say false).
            QVERIFY2(second->state() == QProcess::NotRunning || second->waitForFinished(StartMs),
                qPrintable(QString("folder %1: two copies run").arg(i)));
            QCOMPARE(second->exitStatus(), QProcess::NormalExit);
            QCOMPARE(second->exitCode(), 0);
            QVERIFY2(!folder.waitFor([](const QJsonObject &e) { return e.value("event") == "warned"; }).isEmpty(),
                qPrintable(QString("folder %1: no warning").arg(i)));
            QVERIFY(folder.find([&](const QJsonObject &e) { return pidOf(e) == second->processId(); }).isEmpty());
            QVERIFY(folder.control("quit").value("ok").toBool());
            QVERIFY(running->waitForFinished(StartMs));
            QCOMPARE(running->exitCode(), 0);
        }
    }

    // Two data folders, two running copies.
    void twoProfilesSideBySide()
    {
        EkvoHome one;
        EkvoHome two;
        QProcess *a = one.start();
        QProcess *b = two.start();
        QVERIFY(a->waitForStarted() && b->waitForStarted());
        QVERIFY2(!one.waitForEvent("started", a->processId(), a).isEmpty(), qPrintable(output(a)));
        QVERIFY2(!two.waitForEvent("started", b->processId(), b).isEmpty(), qPrintable(output(b)));
        QVERIFY(one.control("quit").value("ok").toBool());
        QVERIFY(two.control("quit").value("ok").toBool());
        QVERIFY(a->waitForFinished(StartMs) && b->waitForFinished(StartMs));
        QCOMPARE(a->exitCode() + b->exitCode(), 0);
    }

    // A copy that crashed leaves its socket behind; the next start takes it over.
    void staleSocketAfterCrash()
    {
        EkvoHome folder;
        QProcess *crashed = folder.start();
        QVERIFY(crashed->waitForStarted());
        const QJsonObject started = folder.waitForEvent("started", crashed->processId(), crashed);
        QVERIFY2(!started.isEmpty(), qPrintable(output(crashed)));
        crashed->kill();
        QVERIFY(crashed->waitForFinished(StartMs));
        QVERIFY(QFile::exists(started.value("server").toString()));

        QProcess *next = folder.start();
        QVERIFY(next->waitForStarted());
        QVERIFY2(!folder.waitForEvent("started", next->processId(), next).isEmpty(), qPrintable(output(next)));
        QVERIFY(folder.control("quit").value("ok").toBool());
        QVERIFY(next->waitForFinished(StartMs));
        QCOMPARE(next->exitCode(), 0);
    }

    // The switch writes the other interface and the launcher brings the program back in it.
    void interfaceSwitchRestarts()
    {
        EkvoHome folder;
        folder.setConfig("Settings/autoUpdate", false);
        QProcess *widget = folder.start();
        QVERIFY(widget->waitForStarted());
        const qint64 oldPid = widget->processId();
        QVERIFY2(!folder.waitForEvent("started", oldPid, widget).isEmpty(), qPrintable(output(widget)));

        QVERIFY(folder.control("changeModel").value("ok").toBool());
        QVERIFY(widget->waitForFinished(StartMs));
        QCOMPARE(widget->exitCode(), 0);
        QCOMPARE(QSettings(folder.configFile(), QSettings::IniFormat).value("model/showwidget").toString(),
            QString("false"));

        const QJsonObject restarted
            = folder.waitFor([&](const QJsonObject &e) { return e.value("event") == "started" && pidOf(e) != oldPid; });
        QVERIFY2(!restarted.isEmpty(), qPrintable(output(widget)));
        QCOMPARE(restarted.value("interface").toString(), QString("qml"));
        // The restarted copy keeps its data folder; a user who was not logged in is not logged in.
        QCOMPARE(restarted.value("arguments").toArray(), QJsonArray({ "--profile", folder.home() }));
        const qint64 newPid = pidOf(restarted);
        QVERIFY(!folder.waitFor([&](const QJsonObject &e) { return isShown(e, "loginView") && pidOf(e) == newPid; })
                     .isEmpty());

        QVERIFY(folder.control("quit").value("ok").toBool());
        QCOMPARE(folder.waitForEvent("exit", newPid).value("status").toInt(-1), 0);
    }
};

EK_TEST_WINDOW_MAIN(TestEkvoProcess)
#include "tst_ekvoprocess.moc"
