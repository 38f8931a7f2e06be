/*
 * Gives a test process a private home folder, a fixed time zone and a fixed locale, and supplies
 * the waits, file helpers and test registry used around them. One function creates the folders and
 * returns the matching variables; useHome() writes these into the running process, while
 * childEnvironment() puts them in a separate copy. TestEnvironment has to be built before the
 * application object, so that Qt starts with the new values. In a grouped program the entries
 * register during static initialisation, before main looks one up by name.
 */
#include "ektest.h"

#include "crashtrace.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <ctime>
#include <map>
#include <string>

namespace EkTest {

namespace {
// The folder last given to useHome(), so home() follows a later switch away from the temporary
// folder.
QString g_home;

// HOME and the XDG folders under home, created; the runtime folder 0700.
QList<QPair<QString, QString>> prepareHome(const QString &home)
{
    QDir().mkpath(home);
    QList<QPair<QString, QString>> variables = {{QStringLiteral("HOME"), home}};
    const QStringList xdg = {QStringLiteral("XDG_CONFIG_HOME=.config"), QStringLiteral("XDG_DATA_HOME=.local/share"),
                             QStringLiteral("XDG_CACHE_HOME=.cache"), QStringLiteral("XDG_RUNTIME_DIR=.runtime")};
    // Each entry splits at its "=": "XDG_DATA_HOME=.local/share" becomes that name and home +
    // "/.local/share", parents included.
    for (const QString &entry : xdg) {
        const QString name = entry.section(QLatin1Char('='), 0, 0);
        const QString path = home + QLatin1Char('/') + entry.section(QLatin1Char('='), 1);
        QDir().mkpath(path);
        variables.append({name, path});
    }
    // mkpath() leaves the mode to the umask, and a runtime folder must belong to its owner alone.
    QFile::setPermissions(home + QStringLiteral("/.runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return variables;
}
} // namespace

void useHome(const QString &home)
{
    g_home = home;
    for (const auto &variable : prepareHome(home))
        qputenv(variable.first.toLatin1().constData(), QFile::encodeName(variable.second));
}

QProcessEnvironment childEnvironment(const QString &home)
{
    // Starts from a copy of this process's variables, so PATH and the like survive; the inserts
    // below replace entries of the same name.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const auto &variable : prepareHome(home))
        environment.insert(variable.first, variable.second);
    environment.insert(QStringLiteral("TZ"), QString::fromLatin1(timeZone()));
    environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return environment;
}

bool waitForThread(QThread *thread, int timeoutMs)
{
    // Turns null when the thread object is deleted, which processEvents() below may do, so the
    // loop tests it before each wait().
    const QPointer<QThread> watched(thread);
    const QDeadlineTimer deadline(timeoutMs);
    while (watched && !watched->wait(10)) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents();
    }
    return true;
}

bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    // Looks again every 50 ms even when no event comes: a condition read from another process
    // may change with no event left to wake this one (the event came during its last read).
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    while (!done()) {
        // With 120 ms left the timer is set to 50, 50 and then about 20 ms, so the blocking
        // processEvents() cannot sleep far past the deadline.
        const qint64 remaining = deadline.remainingTime();
        if (remaining <= 0)
            return done();
        wake.start(int(qMin<qint64>(remaining, kPollMs)));
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

bool waitWhileMoving(
    const std::function<bool()> &done, const std::function<QVariant()> &progress, int quietMs, int boundMs)
{
    const QDeadlineTimer bound(boundMs);
    QDeadlineTimer quiet(quietMs);
    QVariant last = progress();
    // The inner condition also turns true on a stall or at the bound, so done() is asked once more
    // to tell success from giving up. With quietMs 2000, a change seen at 1500 ms moves the quiet
    // limit to 3500 ms.
    return waitUntil(
               [&] {
                   if (done())
                       return true;
                   const QVariant now = progress();
                   if (now != last) {
                       last = now;
                       quiet.setRemainingTime(quietMs);
                   }
                   return quiet.hasExpired() || bound.hasExpired();
               },
               boundMs)
        && done();
}

QList<QByteArray> takeLines(QByteArray &buffer)
{
    QList<QByteArray> lines;
    int end;
    // An unfinished last line stays in the buffer for the next call: "a\nb\nc" yields "a" and "b"
    // and leaves "c".
    while ((end = buffer.indexOf('\n')) >= 0) {
        lines.append(buffer.left(end));
        buffer.remove(0, end + 1);
    }
    return lines;
}

TestEnvironment::TestEnvironment(Crashes crashes)
    : m_dir(QDir::tempPath() + QStringLiteral("/ekvo-test-XXXXXX"))
{
    if (crashes == Crashes::Traced)
        installCrashTrace();
    qputenv("TZ", timeZone());
    // Makes the C library take up the TZ value just set.
    tzset();
    qputenv("LANG", "C.UTF-8");
    qputenv("LC_ALL", "C.UTF-8");
    // Only the variable's presence counts; an empty value keeps the folder too.
    if (qEnvironmentVariableIsSet("EKVO_KEEP_TEST_HOME"))
        m_dir.setAutoRemove(false);
    useHome(m_dir.path());
}

TestEnvironment::~TestEnvironment() = default;

QString TestEnvironment::home()
{
    return g_home;
}

QStringList readLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QStringList glDriversOf(qint64 pid)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    // Returns an entry instead of an empty list, so a failed read is not mistaken for a process
    // without drivers.
    if (!maps.open(QIODevice::ReadOnly))
        return { QStringLiteral("unreadable ") + maps.fileName() };
    // Matches at the end of a map line: ".../libGLX_mesa.so.0" gives "libGLX_mesa". A library is
    // mapped in several pieces, hence the duplicate check below.
    static const QRegularExpression driver(QStringLiteral("/(libGLX_\\w+|\\w+_dri)\\.so[.\\d]*$"));
    QStringList drivers;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const QRegularExpressionMatch match = driver.match(QString::fromUtf8(line));
        if (match.hasMatch() && !drivers.contains(match.captured(1)))
            drivers << match.captured(1);
    }
    return drivers;
}

QString writeRecordingStub(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return path;
    // The path lands inside single quotes in the script, so it must not contain one itself.
    file.write(QStringLiteral("#!/bin/sh\n"
                              "line=''\n"
                              "for a in \"$@\"; do line=\"$line[$a]\"; done\n"
                              "echo \"args:$line\" >> '%1.record'\n")
                   .arg(path)
                   .toUtf8());
    // Closed before anyone runs it: this flushes the text, and Linux refuses to execute a file
    // still open for writing.
    file.close();
    file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    return path;
}

bool writeSeededFile(const QString &path, qint64 size, char seed)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray block(65536, seed);
    for (int i = 0; i < block.size(); ++i)
        block[i] = char(seed + i % 251);
    // The same block is written repeatedly, so the pattern restarts every 65536 bytes; a size of
    // 70000 takes one full block and 4464 bytes of the next.
    for (qint64 written = 0; written < size; written += block.size()) {
        if (file.write(block.constData(), qMin<qint64>(block.size(), size - written)) < 0)
            return false;
    }
    return true;
}

namespace {
// Entries by the base name of their source file; filled while the program's statics are made.
std::map<std::string, TestEntry> &registeredTests()
{
    // Built on first use, because registrations come from static initialisers in other source
    // files, whose order is not fixed.
    static std::map<std::string, TestEntry> tests;
    return tests;
}

std::string baseName(const char *sourceFile)
{
    std::string name(sourceFile);
    // Without a slash, npos + 1 wraps to 0 and the whole name stays. The cut below is at the first
    // dot.
    name = name.substr(name.find_last_of('/') + 1);
    return name.substr(0, name.find('.'));
}
} // namespace

bool registerTest(const char *sourceFile, TestEntry entry)
{
    // The first entry under a name stays; a duplicate is ignored and gives false.
    return registeredTests().emplace(baseName(sourceFile), entry).second;
}

int runRegisteredTest(int argc, char *argv[])
{
    const auto found = argc > 1 ? registeredTests().find(argv[1]) : registeredTests().end();
    if (found == registeredTests().end()) {
        std::fprintf(stderr, "usage: %s TEST [Qt Test arguments]; TEST is one of:\n", argv[0]);
        for (const auto &test : registeredTests())
            std::fprintf(stderr, "  %s\n", test.first.c_str());
        return 2;
    }
    // The test runs under its own name (Qt takes the application's name from it), beside the program.
    static std::string name;
    // "/build/group" run with "tst_x" becomes "/build/tst_x", which the entry receives as its
    // argv[0]. The string is static because Qt keeps using argv after this point.
    const std::string program(argv[0]);
    name = program.substr(0, program.find_last_of('/') + 1) + found->first;
    argv[1] = &name[0];
    return found->second(argc - 1, argv + 1);
}

} // namespace EkTest
