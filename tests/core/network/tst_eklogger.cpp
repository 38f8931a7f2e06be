/*
 * Checks the logger from the outside: a module is registered with a destination file, a line goes
 * through the logging functions, and what lands on disk is read back. The manager is one shared
 * instance whose registrations outlast a test, so tests that register take new module names, while
 * the log folder is removed before each run. The cases reach from level filtering and file modes
 * to rotation at 1 MiB, a rename that cannot succeed, text encoding and several threads writing at
 * once. Most expected lines are matched by pattern, because the time in them cannot be foreseen.
 */
#include "ekloggermanager.h"
#include "ekloggerwriter.h"
#include "eklog.h"
#include "ekpaths.h"
#include "ektest.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTextCodec>
#include <QThread>

#include <sys/stat.h>

using namespace EKSDK_NAMESPACE;

namespace {

// Holds no capture group, so a pattern that embeds it can number its own groups from 1.
const char kTimePattern[] = R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}\.\d{3})";

// The log folder without asking EkPaths, which would create it.
QString logDir()
{
    return EkPaths::appRoot() + QStringLiteral("/log");
}

// A missing file reads as empty, just like a file without content. A check that some text is
// absent therefore passes when nothing was written at all, so the tests pair it with a check for
// text that must be there.
QByteArray readLog(const QString &fileName)
{
    QFile file(logDir() + QLatin1Char('/') + fileName);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// Only the nine permission bits are kept: a folder whose mode is 040700 gives 0700. A path that
// cannot be examined gives -1, which no expected mode equals, so a missing file fails the
// comparison.
int modeOf(const QString &path)
{
    struct stat status;
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? int(status.st_mode & 0777) : -1;
}

// Growing an empty file with resize fills it with zero bytes, so a file of 1 MiB needs no buffer
// of that size.
void writeFileOfSize(const QString &path, qint64 size)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QVERIFY(file.resize(size));
}

// A module name no other test has registered.
QString freshModule()
{
    // Shared by all tests of the process, because the manager keeps a registration after the test
    // that made it. The names run Module1, Module2 and so on; the thread test matches that form.
    static int counter = 0;
    return QStringLiteral("Module%1").arg(++counter);
}

void logAt(int level, const QString &module, const QString &text)
{
    using Function = void (*)(const QString &, const QString &);
    // The level is used as the index, so the order here must follow the numeric order of the
    // levels, 0 for Trace up to 5 for Fatal. A level outside that range has no function of its own
    // and goes to EkLog_ directly.
    static const Function functions[] = {EkLog_Trace, EkLog_Debug,   EkLog_Info,
                                         EkLog_Warning, EkLog_Error, EkLog_Fatal};
    if (level >= 0 && level <= 5)
        functions[level](module, text);
    else
        EkLog_(module, LogLevel(level), text);
}

// The name is exact to the second only: base eksdk at 14:07:09 gives a name that starts with
// eksdk_ and ends in __14_07_09.log. Two rotations within one second would ask for the same name.
QString rotatedName(const QString &base, const QDateTime &at)
{
    return QStringLiteral("%1_%2__%3.log")
        .arg(base, at.toString(QStringLiteral("yyyy_MM_dd")), at.toString(QStringLiteral("hh_mm_ss")));
}

class LogThread : public QThread
{
public:
    LogThread(const QString &module, int lines) : m_module(module), m_lines(lines) {}

protected:
    void run() override
    {
        // The module appears in the text as well as in the line's own module field, so a line put
        // together from two threads' output can be recognised.
        for (int i = 0; i < m_lines; ++i)
            EkLog_Error(m_module, QStringLiteral("line %1 of %2").arg(i).arg(m_module));
    }

private:
    QString m_module;
    int m_lines;
};

} // namespace

// Qt Test runs the private slots as tests, once per row where a slot of the same name ending in
// _data supplies rows.
class TestEkLogger : public QObject
{
    Q_OBJECT

private slots:
    // Called by Qt Test before every test function and again before each data row, so no row sees
    // the files of the one before.
    void init();

    void droppedLevels_data();
    void droppedLevels();
    void writtenLevels_data();
    void writtenLevels();
    void belowModuleMinimumIsDropped();
    void unregisteredModuleWritesNothing();
    void firstRegistrationWins();
    void rotation_data();
    void rotation();
    void failedRenameAppendsWithoutHeader();
    void writesUtf8WhateverTheLocale();
    void logsWhenCurrentDirectoryIsRoot();
    void concurrentLinesStayWhole();
};

void TestEkLogger::init()
{
    ::umask(022);
    // With the mask above, a folder made with default rights would come out as 0755 and a file as
    // 0644. The modes that writtenLevels expects can then only come from the logger itself.
    QDir(logDir()).removeRecursively();
}

void TestEkLogger::droppedLevels_data()
{
    QTest::addColumn<int>("level");
    QTest::newRow("Trace") << int(Trace);
    QTest::newRow("Debug") << int(Debug);
    QTest::newRow("Info") << int(Info);
}

void TestEkLogger::droppedLevels()
{
    QFETCH(int, level);
    const QString module = freshModule();
    // The module lets everything from Trace up through, so what drops these lines is a limit that
    // holds whatever the module's minimum is.
    EkLoggerManager::getInstance()->addDestination(QStringLiteral("eksdk.log"), {module}, Trace);

    logAt(level, module, QStringLiteral("dropped"));
    // Sent a second time past the per-level function, so a filter in that function alone would not
    // be enough.
    EkLog_(module, LogLevel(level), QStringLiteral("dropped"));

    QVERIFY2(!QFileInfo::exists(logDir()), "neither the folder nor the file may be created");
}

void TestEkLogger::writtenLevels_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("levelText");
    QTest::newRow("Warning") << int(Warning) << QStringLiteral("Warning");
    QTest::newRow("Error") << int(Error) << QStringLiteral("Error");
    QTest::newRow("Fatal") << int(Fatal) << QStringLiteral("Fatal");
    // A level past the last named one is still written, with an empty level text: the line carries
    // [] where others carry [Error].
    QTest::newRow("above Fatal") << 6 << QString();
}

void TestEkLogger::writtenLevels()
{
    QFETCH(int, level);
    QFETCH(QString, levelText);
    const QString module = freshModule();
    EkLoggerManager::getInstance()->addDestination(QStringLiteral("eksdk.log"), {module}, Trace);

    logAt(level, module, QStringLiteral("something failed"));

    const QString content = QString::fromUtf8(readLog(QStringLiteral("eksdk.log")));
    // Anchored at both ends, so a second entry in the file would fail the match too. The three
    // values go in with one arg call, which does not look for placeholders inside the inserted
    // text.
    const QRegularExpression line(QStringLiteral("^\\[%1\\] \\[%2\\] \\{%3\\} something failed\\n$")
                                      .arg(QLatin1String(kTimePattern), levelText, module));
    QVERIFY2(line.match(content).hasMatch(), qPrintable(content));
    // The user's alone, whatever the process's file-creation mask lets others have.
    QCOMPARE(modeOf(logDir()), 0700);
    QCOMPARE(modeOf(logDir() + QStringLiteral("/eksdk.log")), 0600);
}

void TestEkLogger::belowModuleMinimumIsDropped()
{
    const QString module = freshModule();
    // Warning is high enough to be written elsewhere, so here only the module's own minimum,
    // Error, can hold it back.
    EkLoggerManager::getInstance()->addDestination(QStringLiteral("eksdk.log"), {module}, Error);

    EkLog_Warning(module, QStringLiteral("too low"));
    QVERIFY(!QFileInfo::exists(logDir() + QStringLiteral("/eksdk.log")));

    EkLog_Error(module, QStringLiteral("high enough"));
    const QByteArray content = readLog(QStringLiteral("eksdk.log"));
    QVERIFY(content.contains("high enough"));
    QVERIFY(!content.contains("too low"));
}

void TestEkLogger::unregisteredModuleWritesNothing()
{
    EkLog_Fatal(QStringLiteral("NeverRegistered"), QStringLiteral("lost"));
    QVERIFY(!QFileInfo::exists(logDir()));
}

// The module kept is registered twice. Were the second registration to replace the first, its
// Error line would fall below Fatal and a.log would never get it; were both to count, a lower
// minimum could bring it into b.log.
void TestEkLogger::firstRegistrationWins()
{
    const QString kept = freshModule();
    const QString added = freshModule();
    EkLoggerManager *manager = EkLoggerManager::getInstance();
    manager->addDestination(QStringLiteral("a.log"), {kept}, Trace);
    manager->addDestination(QStringLiteral("b.log"), {kept, added}, Fatal);

    EkLog_Error(kept, QStringLiteral("kept error"));
    EkLog_Error(added, QStringLiteral("below Fatal"));
    EkLog_Fatal(added, QStringLiteral("fatal of added"));

    QVERIFY(readLog(QStringLiteral("a.log")).contains("kept error"));
    const QByteArray b = readLog(QStringLiteral("b.log"));
    QVERIFY(!b.contains("kept error"));
    QVERIFY(!b.contains("below Fatal"));
    QVERIFY(b.contains("fatal of added"));
}

// The rotated base is the file name up to its last dot, so a.b.log gives a.b. A name without a dot
// is used whole, and its rotated file still ends in .log.
void TestEkLogger::rotation_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("rotatedBase");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("rotates");
    // The size before the write decides. Here the new line takes the file past 1 MiB, yet it is
    // appended, and rotation is left to a later write.
    QTest::newRow("one byte short") << QStringLiteral("eksdk.log") << QStringLiteral("eksdk") << qint64(1048575)
                                    << false;
    QTest::newRow("exactly 1 MiB") << QStringLiteral("eksdk.log") << QStringLiteral("eksdk") << qint64(1048576)
                                   << true;
    QTest::newRow("over 1 MiB") << QStringLiteral("eksdk.log") << QStringLiteral("eksdk") << qint64(1048577)
                                << true;
    QTest::newRow("name without dot") << QStringLiteral("trace") << QStringLiteral("trace") << qint64(1048576)
                                      << true;
    QTest::newRow("two dots") << QStringLiteral("a.b.log") << QStringLiteral("a.b") << qint64(1048576) << true;
}

void TestEkLogger::rotation()
{
    QFETCH(QString, fileName);
    QFETCH(QString, rotatedBase);
    QFETCH(qint64, size);
    QFETCH(bool, rotates);
    const QString module = freshModule();
    EkLoggerManager::getInstance()->addDestination(fileName, {module}, Trace);
    // Asking EkPaths creates the folder, which has to exist before the file can be written into
    // it.
    const QString folder = EkPaths::logFolder();
    writeFileOfSize(folder + QLatin1Char('/') + fileName, size);

    // The second may change while the line is written, so the rotated name may carry the time
    // taken before the call or the one taken after it.
    const QDateTime before = QDateTime::currentDateTime();
    EkLog_Error(module, QStringLiteral("after rotation"));
    const QDateTime after = QDateTime::currentDateTime();

    QStringList others = QDir(folder).entryList(QDir::Files);
    others.removeOne(fileName);
    const QByteArray content = readLog(fileName);
    if (!rotates) {
        QVERIFY(others.isEmpty());
        const QRegularExpression line(QStringLiteral("^\\[%1\\] \\[Error\\] \\{%2\\} after rotation\\n$")
                                          .arg(QLatin1String(kTimePattern), module));
        // The part before this offset is the zero filling; matching only what follows shows that
        // the line was appended without a header.
        QVERIFY(line.match(QString::fromUtf8(content.mid(int(size)))).hasMatch());
        return;
    }
    QCOMPARE(others.size(), 1);
    const QString rotated = others.first();
    QVERIFY2(rotated == rotatedName(rotatedBase, before) || rotated == rotatedName(rotatedBase, after),
             qPrintable(rotated));
    // The old file keeps its exact size, so the new line went into the fresh file and not into the
    // one set aside.
    QCOMPARE(QFileInfo(folder + QLatin1Char('/') + rotated).size(), size);
    // The back-reference demands that header and line carry the same time, down to the
    // millisecond. The rotated name is escaped because its dot would otherwise match any
    // character, and the header's spelling is matched to the letter.
    const QRegularExpression expected(
        QStringLiteral("^(%1) - Previuous log %2\\n\\[\\1\\] \\[Error\\] \\{%3\\} after rotation\\n$")
            .arg(QLatin1String(kTimePattern), QRegularExpression::escape(rotated), module));
    QVERIFY2(expected.match(QString::fromUtf8(content)).hasMatch(), content.constData());
}

void TestEkLogger::failedRenameAppendsWithoutHeader()
{
    const QString module = freshModule();
    EkLoggerManager::getInstance()->addDestination(QStringLiteral("busy.log"), {module}, Trace);
    const QString folder = EkPaths::logFolder();
    const qint64 size = EkLoggerWriter::RotateSize;
    writeFileOfSize(folder + QStringLiteral("/busy.log"), size);
    // A rotated file of that very second already exists, whichever second the line is written in.
    const QDateTime now = QDateTime::currentDateTime();
    // Five names, from the current second to four seconds on, are taken. Each blocker closes at
    // the end of its turn, so its text is on disk before logging starts.
    for (int second = 0; second < 5; ++second) {
        QFile blocker(folder + QLatin1Char('/') + rotatedName(QStringLiteral("busy"), now.addSecs(second)));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.write("older");
    }

    EkLog_Error(module, QStringLiteral("first"));
    // The file is still at or above the limit, so this line meets the blocked rename again and
    // must be appended as well.
    EkLog_Error(module, QStringLiteral("second"));

    const QByteArray content = readLog(QStringLiteral("busy.log"));
    const QByteArray tail = content.mid(int(size));
    QVERIFY(tail.contains("{" + module.toUtf8() + "} first\n"));
    QVERIFY(tail.contains("} second\n"));
    QVERIFY(!content.contains("Previuous log"));
    // A rename that replaced its target would have put the large file's content here.
    for (const QString &rotated : QDir(folder).entryList({QStringLiteral("busy_*")}, QDir::Files))
        QCOMPARE(readLog(rotated), QByteArray("older"));
}

void TestEkLogger::writesUtf8WhateverTheLocale()
{
    const QString module = freshModule();
    EkLoggerManager::getInstance()->addDestination(QStringLiteral("eksdk.log"), {module}, Trace);
    const QString text = QStringLiteral("登录失败：密码错误 ✓");

    // Latin-1 has no code for these characters, so a writer that followed the locale's codec would
    // lose them.
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("ISO-8859-1"));
    EkLog_Error(module, text);
    // Null brings back the default codec. It is done before the check, because a failed check
    // leaves the method at once and later tests would inherit Latin-1.
    QTextCodec::setCodecForLocale(nullptr);

    QVERIFY2(readLog(QStringLiteral("eksdk.log")).endsWith(" " + text.toUtf8() + "\n"),
             readLog(QStringLiteral("eksdk.log")).constData());
}

void TestEkLogger::logsWhenCurrentDirectoryIsRoot()
{
    const QString module = freshModule();
    EkLoggerManager::getInstance()->addDestination(QStringLiteral("eksdk.log"), {module}, Trace);
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(QStringLiteral("/")));

    EkLog_Error(module, QStringLiteral("from the root"));

    // Restored ahead of the content check, so a failure there does not leave the following tests
    // in the root folder.
    QVERIFY(QDir::setCurrent(previous));
    QVERIFY(readLog(QStringLiteral("eksdk.log")).contains("from the root"));
    QVERIFY(!QFileInfo::exists(QStringLiteral("/logs/eksdk.log")));
}

void TestEkLogger::concurrentLinesStayWhole()
{
    const int threadCount = 4;
    const int linesPerThread = 200;
    QList<LogThread *> threads;
    QStringList modules;
    for (int i = 0; i < threadCount; ++i)
        modules << freshModule();
    // All modules are registered before a thread starts, so the threads only write and do not
    // compete with registration.
    EkLoggerManager::getInstance()->addDestination(QStringLiteral("eksdk.log"), modules, Trace);
    for (const QString &module : modules)
        threads << new LogThread(module, linesPerThread);
    for (LogThread *thread : threads)
        thread->start();
    for (LogThread *thread : threads)
        QVERIFY(thread->wait(60000));
    qDeleteAll(threads);

    const QStringList lines = QString::fromUtf8(readLog(QStringLiteral("eksdk.log"))).split(QLatin1Char('\n'),
                                                                                              Qt::SkipEmptyParts);
    // 4 threads with 200 lines each make 800. A lost line lowers the count, as does a missing line
    // break that joins two lines.
    QCOMPARE(lines.size(), threadCount * linesPerThread);
    // The module in braces must be the one named in the text. The order of lines between threads
    // is left open.
    const QRegularExpression whole(
        QStringLiteral("^\\[%1\\] \\[Error\\] \\{(Module\\d+)\\} line \\d+ of \\1$").arg(QLatin1String(kTimePattern)));
    for (const QString &line : lines)
        QVERIFY2(whole.match(line).hasMatch(), qPrintable(line));
}

EK_TEST_GUILESS_MAIN(TestEkLogger)
#include "tst_eklogger.moc"
