#pragma once

#include <QCoreApplication>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>
#include <QtTest>

#include <functional>

namespace EkTest {

// Gives the test process a fresh HOME with its own XDG folders, a fixed time zone and locale,
// before any Qt object reads them. The folder is removed at exit unless EKVO_KEEP_TEST_HOME is set.
class TestEnvironment
{
public:
    // Traced: a crash writes its backtrace (crashtrace.h). Untraced: the signal handlers stay as
    // they are, for a runner that reports a crash itself (libFuzzer and the sanitizers, which
    // write the input that crashed).
    enum class Crashes { Traced, Untraced };

    explicit TestEnvironment(Crashes crashes = Crashes::Traced);
    ~TestEnvironment();
    TestEnvironment(const TestEnvironment &) = delete;
    TestEnvironment &operator=(const TestEnvironment &) = delete;

    static QString home();

private:
    QTemporaryDir m_dir;
};

// Points HOME and the XDG folders of this process at the given folder (created when missing).
void useHome(const QString &home);

// The fixed zone and locale of every test and child process.
inline const char *timeZone() { return "Asia/Shanghai"; }

// The environment of a child process whose HOME and XDG folders are under home (created, the
// runtime folder 0700), with the fixed zone and locale and the offscreen platform.
QProcessEnvironment childEnvironment(const QString &home);

// Runs the event loop until done() holds or timeoutMs pass; returns done(). No busy wait: it
// looks again at each event (process output, socket data, timers) and every kPollMs.
constexpr int kPollMs = 50;
bool waitUntil(const std::function<bool()> &done, int timeoutMs);

// A wait for work whose time grows with the machine's load (a burst of thousands, a large file):
// it lasts while the work moves, not for a fixed total. Runs the event loop until done() holds;
// progress() says how far the work went (any value that changes while it goes on) and is read at
// each look as done() is. False when progress() stayed the same for quietMs, or when boundMs (a
// generous bound, far above what the work takes) passed in all; done() decides at the end.
constexpr int kProgressBoundMs = 15 * 60 * 1000;
bool waitWhileMoving(const std::function<bool()> &done, const std::function<QVariant()> &progress, int quietMs,
    int boundMs = kProgressBoundMs);

// Waits for the thread to end while this thread's event loop keeps running; true when it ended
// within timeoutMs (a thread deleted once finished counts as ended). Unlike a spy on finished(), an
// end that came before the wait is not missed.
bool waitForThread(QThread *thread, int timeoutMs);

// The lines of a text file (UTF-8, empty lines left out); none when it cannot be read.
QStringList readLines(const QString &path);

// The GL drivers a process has loaded (the vendor's GLX library, a DRI driver), from its memory
// map; "unreadable ..." when the map cannot be read.
QStringList glDriversOf(qint64 pid);

// Writes an executable shell script at path that appends its arguments, each in brackets, as one
// line "args:[a][b]..." to path + ".record"; the path.
QString writeRecordingStub(const QString &path);

// Writes a file of that size whose bytes run on from the seed; false when it cannot be written.
bool writeSeededFile(const QString &path, qint64 size, char seed);

// Cuts the complete lines (without their line ends) from the front of buffer.
QList<QByteArray> takeLines(QByteArray &buffer);

// A file name as views show it: between a first-strong isolate and its end (U+2068, U+2069).
inline QString isolated(const QString &name)
{
    return QChar(0x2068) + name + QChar(0x2069);
}

// The tests of one folder are built into one program (EKVO_GROUPED_TESTS): each test source
// registers its entry under its file's base name ("tst_x"), and the program's main runs the entry
// its first argument names, with the remaining arguments.
using TestEntry = int (*)(int argc, char *argv[]);
bool registerTest(const char *sourceFile, TestEntry entry);
int runRegisteredTest(int argc, char *argv[]);

} // namespace EkTest

// The head of a test's entry: main, or in a grouped program an entry registered under the file's name.
#ifdef EKVO_GROUPED_TESTS
#define EK_TEST_ENTRY(TestObject)                                                                                \
    static int ekTestEntry_##TestObject(int argc, char *argv[]);                                                 \
    [[maybe_unused]] static const bool ekTestRegistered_##TestObject =                                           \
        EkTest::registerTest(__FILE__, &ekTestEntry_##TestObject);                                               \
    static int ekTestEntry_##TestObject(int argc, char *argv[])
#else
#define EK_TEST_ENTRY(TestObject) int main(int argc, char *argv[])
#endif

#define EK_TEST_GUILESS_MAIN(TestObject)                                                                         \
    EK_TEST_ENTRY(TestObject)                                                                                    \
    {                                                                                                            \
        EkTest::TestEnvironment environment;                                                                     \
        QCoreApplication app(argc, argv);                                                                        \
        TestObject tc;                                                                                           \
        QTEST_SET_MAIN_SOURCE_PATH                                                                               \
        return QTest::qExec(&tc, argc, argv);                                                                    \
    }
