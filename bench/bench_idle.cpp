// What the real program costs while it idles after a log-in: the stand-in (ekvo-devserver, a process
// of its own) seeded with N employees (default 2,000), ekvo started on an X server of the bench's
// own (Xvfb), once in each interface, with a HOME, a D-Bus session and an unlocked keyring of its
// own. A first start makes the program's folders and database and quits; the account is then
// remembered with "自动登录", a second start (widget interface) logs in with it and keeps the
// password in the keyring, and the measured start logs in by itself. Once the directory is stored
// the bench waits a few seconds, reads the resident size (VmRSS) and the process's CPU time over
// the idle stretch (default 60 s). The measured start is sampled every 5 ms: the time to the first
// window shown, and from the log-in's end to the main window shown. Three runs per interface,
// min / median / max.
// With a second program folder (ekvo and its libraries of an older build), each run measures the
// older program right before this one, so the two figures share the machine's load.
//
// Usage: bench_idle [idle seconds] [employees] [older program folder, or -] [widget | qml]
#include "benchsupport.h"
#include "devserverprocess.h"
#include "ektest.h"
#include "privatekeyring.h"
#include "virtualdisplay.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>

namespace {

const int kRuns = 3;
const int kStartMs = 60000;
const int kSettleMs = 5000;
const char *const kUserId = "13800010001@1001";
const char *const kEkid = "10001";
const char *const kPassword = "bench-pw1";

struct IdleFigures
{
    double rssMb = -1; // after the directory is stored and the program settled
    double rssEndMb = -1; // after the idle stretch
    double cpuPercent = -1; // of one core, over the idle stretch
    double firstWindowS = -1; // from the process's start to its first window shown
    double loggedInToMainS = -1; // from the log-in's end to the main window shown
};

// Turns the event loop for that long, whatever happens.
void idleFor(int ms)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, int(std::max<qint64>(1, deadline.remainingTime())));
}

double rssMb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

// One program (ekvo of a build folder, or of an older copy) in one HOME of its own.
class ProgramRun
{
public:
    ProgramRun(const QString &program, const QString &libraries)
        : m_program(program)
        , m_libraries(libraries)
    {
    }

    ~ProgramRun()
    {
        if (m_process.state() != QProcess::NotRunning) {
            control(QStringLiteral("quit"));
            if (!m_process.waitForFinished(10000))
                m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    QString root() const { return m_dir.path() + QStringLiteral("/home/Documents/Ekvo Enterprise"); }

    void configure(const DevServerProcess &standIn, bool widget)
    {
        QDir().mkpath(root() + QStringLiteral("/config"));
        QSettings config(root() + QStringLiteral("/config/config.ini"), QSettings::IniFormat);
        config.setValue(QStringLiteral("login/address"), QStringLiteral("127.0.0.1"));
        config.setValue(QStringLiteral("login/port"), standIn.loginPort());
        config.setValue(QStringLiteral("orghttp/port"), standIn.port(QStringLiteral("http")));
        config.setValue(QStringLiteral("Settings/autoUpdate"), false);
        config.setValue(QStringLiteral("model/showwidget"), widget);
    }

    bool start() { return launch() && EkTest::waitUntil([&] { return state().contains(QStringLiteral("logined")); }, kStartMs); }

    bool launch()
    {
        QProcessEnvironment environment = EkTest::childEnvironment(m_dir.path() + QStringLiteral("/home"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("EKVO_TEST_HOOK"), hookFile());
        environment.remove(QStringLiteral("EKVO_TIMING_SCALE"));
        if (!m_libraries.isEmpty())
            environment.insert(QStringLiteral("LD_LIBRARY_PATH"), m_libraries);
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.start(m_program, { QStringLiteral("--profile"), m_dir.path() + QStringLiteral("/home") });
        return m_process.waitForStarted(kStartMs);
    }

    // The windows the program reported shown since the hook file was that long, by object name, in
    // order.
    QStringList shownWindows(int since) const
    {
        QStringList shown;
        for (const QString &line : events().mid(since).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QJsonObject event = QJsonDocument::fromJson(line.toUtf8()).object();
            if (event.value(QStringLiteral("event")).toString() == QLatin1String("shown"))
                shown << event.value(QStringLiteral("object")).toString();
        }
        return shown;
    }

    bool quit()
    {
        control(QStringLiteral("quit"));
        return EkTest::waitUntil([&] { return m_process.state() == QProcess::NotRunning; }, kStartMs);
    }

    // The account as the log-in form stores it with "记住密码" and "自动登录" (the password goes
    // to the keyring at the next start).
    bool rememberAccount()
    {
        bool stored = false;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench-account"));
            db.setDatabaseName(root() + QStringLiteral("/data/ekvo.db"));
            QSqlQuery query(db);
            stored = db.open()
                && query.prepare(QStringLiteral("insert into account values(1, '1001', ?, ?, ?, 1, 'Ekvo')"));
            query.addBindValue(QLatin1String(kUserId));
            query.addBindValue(QLatin1String(kEkid));
            query.addBindValue(QLatin1String(kPassword));
            stored = stored && query.exec();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("bench-account"));
        return stored;
    }

    bool loggedIn() { return state().value(QStringLiteral("logined")).toBool(); }

    int storedEmployees()
    {
        int count = -1;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench-emp"));
            db.setDatabaseName(root() + QStringLiteral("/data/ekvo.db"));
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=1000"));
            if (db.open()) {
                QSqlQuery query(db);
                if (query.exec(QStringLiteral("select count(*) from emp")) && query.next())
                    count = query.value(0).toInt();
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("bench-emp"));
        return count;
    }

    qint64 pid() const { return m_process.processId(); }
    QString ending() const
    {
        return QStringLiteral("state %1 exit %2 status %3 error %4\n")
            .arg(m_process.state())
            .arg(m_process.exitCode())
            .arg(m_process.exitStatus())
            .arg(m_process.errorString());
    }
    // What the program reported through its hook, for a failure.
    QString events() const
    {
        QFile file(hookFile());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    bool running() const { return m_process.state() == QProcess::Running; }

private:
    QString hookFile() const { return m_dir.path() + QStringLiteral("/hook.jsonl"); }

    QJsonObject state() { return control(QStringLiteral("state")); }

    QJsonObject control(const QString &command)
    {
        QLocalSocket socket;
        socket.connectToServer(hookFile() + QStringLiteral(".ctl"));
        if (!socket.waitForConnected(1000))
            return {};
        socket.write(command.toUtf8() + '\n');
        EkTest::waitUntil([&] { return socket.canReadLine() || socket.state() != QLocalSocket::ConnectedState; }, 10000);
        return QJsonDocument::fromJson(socket.readLine()).object();
    }

    QTemporaryDir m_dir;
    QString m_program;
    QString m_libraries;
    QProcess m_process;
};

// One run: prepare the HOME, log in by itself, wait for the directory, settle, measure.
IdleFigures measureOnce(const DevServerProcess &standIn, const QString &program, const QString &libraries,
    bool widget, int employees, int idleSeconds, QTextStream &out)
{
    IdleFigures figures;
    ProgramRun run(program, libraries);
    // The widget log-in window moves the remembered password into the keyring and logs in; the
    // measured start then logs in by itself in either interface.
    run.configure(standIn, true);
    const bool prepared = run.start() && run.quit() && run.rememberAccount() && run.start()
        && EkTest::waitUntil([&] { return run.loggedIn(); }, kStartMs) && run.quit();
    if (!prepared) {
        out << "could not prepare " << program << ": " << run.events() << Qt::endl;
        return figures;
    }
    run.configure(standIn, widget);
    // The start sampled every 5 ms: the first window shown, the log-in's end, the main window shown.
    const QString mainWindow = widget ? QStringLiteral("widgetMainWindow") : QStringLiteral("mainView");
    const int earlierEvents = run.events().size();
    QElapsedTimer sinceStart;
    sinceStart.start();
    if (!run.launch()) {
        out << "could not start " << program << Qt::endl;
        return figures;
    }
    qint64 loggedInMs = -1;
    qint64 mainMs = -1;
    while (mainMs < 0 && sinceStart.elapsed() < kStartMs && run.running()) {
        const QStringList shown = run.shownWindows(earlierEvents);
        const qint64 now = sinceStart.elapsed();
        if (figures.firstWindowS < 0 && !shown.isEmpty())
            figures.firstWindowS = now / 1000.0;
        if (loggedInMs < 0 && run.loggedIn())
            loggedInMs = now;
        if (loggedInMs >= 0 && shown.contains(mainWindow))
            mainMs = now;
        idleFor(5);
    }
    if (mainMs < 0) {
        out << "no main window after the log-in: " << run.events() << Qt::endl;
        return figures;
    }
    figures.loggedInToMainS = (mainMs - loggedInMs) / 1000.0;
    const bool stored = EkTest::waitUntil([&] { return run.loggedIn() && run.storedEmployees() >= employees; }, 120000);
    if (!stored) {
        out << "no log-in or directory (" << run.storedEmployees() << " stored): " << run.events() << Qt::endl;
        return figures;
    }
    idleFor(kSettleMs);
    figures.rssMb = rssMb(run.pid());
    const double cpuBefore = BenchSupport::cpuMs(run.pid());
    QElapsedTimer wall;
    wall.start();
    idleFor(idleSeconds * 1000);
    const double cpuAfter = BenchSupport::cpuMs(run.pid());
    figures.cpuPercent = run.running() ? 100.0 * (cpuAfter - cpuBefore) / double(wall.elapsed()) : -1;
    figures.rssEndMb = rssMb(run.pid());
    if (figures.cpuPercent < 0)
        out << "the program ended while idle: " << run.ending() << run.events() << Qt::endl;
    return figures;
}

QString spread(QList<double> values, int decimals)
{
    std::sort(values.begin(), values.end());
    if (values.isEmpty() || values.first() < 0)
        return QStringLiteral("failed");
    return QStringLiteral("%1 / %2 / %3")
        .arg(values.first(), 0, 'f', decimals)
        .arg(values.at(values.size() / 2), 0, 'f', decimals)
        .arg(values.last(), 0, 'f', decimals);
}

struct Program
{
    QString label;
    QString path;
    QString libraries;
};

} // namespace

int main(int argc, char *argv[])
{
    QTemporaryDir folder;
    BenchSupport::useTemporaryHome(folder.path());
    EkTest::VirtualDisplay display;
    QTextStream out(stdout);
    if (!display.start()) {
        out << "Xvfb: " << display.errorText() << Qt::endl;
        return 1;
    }
    // The bench is a client of its X server too: Xvfb ends when its last client goes.
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    const int idleSeconds = BenchSupport::intArgument(argc, argv, 1, 60);
    const int employees = BenchSupport::intArgument(argc, argv, 2, 2000);
    QList<Program> programs;
    if (argc > 3 && QLatin1String(argv[3]) != QLatin1String("-")) {
        const QString older = QDir(QString::fromLocal8Bit(argv[3])).absolutePath();
        programs << Program { QStringLiteral("older"), older + QStringLiteral("/ekvo"), older };
    }
    programs << Program { QStringLiteral("this"), QCoreApplication::applicationDirPath() + QStringLiteral("/ekvo"),
        QString() };

    PrivateKeyring keyring;
    if (!keyring.start()) {
        out << "no private keyring (dbus-daemon, gnome-keyring-daemon)" << Qt::endl;
        return 1;
    }
    DevServerProcess standIn;
    if (!standIn.start({ QStringLiteral("--employees"), QString::number(employees), QStringLiteral("--seed-password"),
                           QLatin1String(kPassword) },
            1.0, 60000)) {
        out << "stand-in: " << standIn.errorText() << Qt::endl;
        return 1;
    }
    out << employees << " employees, " << idleSeconds << " s idle, " << kRuns
        << " runs, min / median / max\n| program | interface | RSS after log-in, MB | RSS after idle, MB | CPU, % of "
           "one core | start to first window, s | log-in to main window, s |\n|---|---|---|---|---|---|---|\n";
    out.flush();
    bool measured = true;
    const QString only = argc > 4 ? QString::fromLocal8Bit(argv[4]) : QString();
    for (const bool widget : { true, false }) {
        if (!only.isEmpty() && only != QLatin1String(widget ? "widget" : "qml"))
            continue;
        QHash<QString, QList<double>> rss, rssEnd, cpu, firstWindow, toMain;
        for (int round = 0; round < kRuns; ++round) {
            for (const Program &program : qAsConst(programs)) {
                const IdleFigures figures
                    = measureOnce(standIn, program.path, program.libraries, widget, employees, idleSeconds, out);
                rss[program.label] << figures.rssMb;
                rssEnd[program.label] << figures.rssEndMb;
                cpu[program.label] << figures.cpuPercent;
                firstWindow[program.label] << figures.firstWindowS;
                toMain[program.label] << figures.loggedInToMainS;
                measured = measured && figures.cpuPercent >= 0;
            }
        }
        for (const Program &program : qAsConst(programs)) {
            out << "| " << program.label << " | " << (widget ? "widget" : "QML") << " | "
                << spread(rss[program.label], 1) << " | " << spread(rssEnd[program.label], 1) << " | "
                << spread(cpu[program.label], 3) << " | " << spread(firstWindow[program.label], 2) << " | "
                << spread(toMain[program.label], 2) << " |\n";
        }
        out.flush();
    }
    standIn.stop();
    return measured ? 0 : 1;
}
