/*
 * Runs methods of a QObject by name on task threads handed out by the task manager, and checks
 * where the call ran, what came back, who freed the arguments and where the finished task was
 * deleted. Target notes its calls in atomics, because they are written on a task thread and read
 * by the test. Finished tasks are deleted from the main event loop, so the tests mostly wait for
 * the destroyed signal before they read results. The first steps register Tracked and create the
 * manager, on which the later tests rely.
 */
#include "ekasynctask.h"
#include "ekasynctaskmanager.h"
#include "ekloggermanager.h"
#include "ekpaths.h"

#include "ektest.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QThread>
#include <QVariant>
#include <QtTest>

#include <atomic>
#include <memory>
#include <vector>

using EKSDK_NAMESPACE::EkAsyncTask;
using EKSDK_NAMESPACE::EkAsyncTaskManager;
using EKSDK_NAMESPACE::EkLoggerManager;
using EKSDK_NAMESPACE::EkPaths;

namespace {

// A value whose live instances are counted, to see who destroys what.
struct Tracked
{
    // Atomic, since instances may come and go on a task thread while the test reads the count.
    static std::atomic<int> alive;

    Tracked() { ++alive; }
    explicit Tracked(int v) : value(v) { ++alive; }
    // Copies must count too. With a defaulted copy constructor, one original and one copy would
    // add 1 but subtract 2 on destruction, leaving -1.
    Tracked(const Tracked &other) : value(other.value) { ++alive; }
    Tracked &operator=(const Tracked &) = default;
    ~Tracked() { --alive; }

    int value = 0;
};
std::atomic<int> Tracked::alive{0};

} // namespace

// Must stand at global scope, outside the unnamed namespace, because it specialises a Qt template.
Q_DECLARE_METATYPE(Tracked)

class Target : public QObject
{
    Q_OBJECT

public:
    // Takes five arguments of different types, so that a lost, swapped or narrowed one shows up in
    // the joined text.
    Q_INVOKABLE QString joinFive(int a, const QString &b, double c, const QVariant &d, qint64 e)
    {
        record();
        return QStringLiteral("%1|%2|%3|%4|%5").arg(a).arg(b).arg(c).arg(d.toString()).arg(e);
    }
    Q_INVOKABLE int twice(int n)
    {
        record();
        lastArgument = n;
        return 2 * n;
    }
    Q_INVOKABLE void instant() { record(); }
    Q_INVOKABLE int sumTracked(Tracked a, Tracked b)
    {
        record();
        return a.value + b.value;
    }

    std::atomic<QThread *> calledIn{nullptr};
    std::atomic<int> calls{0};
    std::atomic<int> lastArgument{0};

private:
    void record()
    {
        calledIn = QThread::currentThread();
        ++calls;
    }
};

class TestEkAsyncTask : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void managerLivesInMainThread();
    void callsMethodByNameOnTaskThread();
    void overloadWithoutReturnDiscardsValue();
    void finishedTasksAreDeletedOnceByManager_data();
    void finishedTasksAreDeletedOnceByManager();
    void ownedArgumentsAreDestroyed_data();
    void ownedArgumentsAreDestroyed();
    void ownedArgumentOfUnknownTypeIsLeftAlone();
    void createdTaskNotifiesCallerEvenWhenInstant();
    void taskRequestedFromOtherThreadIsDeletedInMainThread();

private:
    static EkAsyncTaskManager *manager() { return EkAsyncTaskManager::getInstance(); }
};

void TestEkAsyncTask::initTestCase()
{
    // An argument made by Q_ARG carries only a type name and a pointer, so the type must be known
    // under this name before a task can handle a Tracked value.
    qRegisterMetaType<Tracked>("Tracked");
    // First asked for from a thread other than the main one.
    QThread *asker = QThread::create([] { EkAsyncTaskManager::getInstance(); });
    asker->start();
    // The thread must have ended before it is deleted; destroying a running QThread aborts the
    // program.
    QVERIFY(asker->wait(5000));
    delete asker;
}

void TestEkAsyncTask::managerLivesInMainThread()
{
    // The manager was first requested on another thread in initTestCase, so this holds only if it
    // does not simply stay with the thread that created it.
    QCOMPARE(manager()->thread(), QCoreApplication::instance()->thread());
}

void TestEkAsyncTask::callsMethodByNameOnTaskThread()
{
    Target target;
    int a = 7;
    QString b = QStringLiteral("七");
    double c = 2.5;
    QVariant d = QStringLiteral("v");
    // This is 1099511627776, which needs more than 32 bits; cut to an int it would read 0.
    qint64 e = Q_INT64_C(1) << 40;
    QString result;

    // The arguments are passed by address and ownership is refused with false, so these locals
    // have to outlive the call. Waiting for destroyed below also makes it certain that result has
    // been written.
    EkAsyncTask *task = manager()->getEkAsyncTask(&target, QStringLiteral("joinFive"), false,
                                                  Q_RETURN_ARG(QString, result), Q_ARG(int, a), Q_ARG(QString, b),
                                                  Q_ARG(double, c), Q_ARG(QVariant, d), Q_ARG(qint64, e));
    // Only the address is kept for the comparison; the task itself is gone by then and must not be
    // dereferenced.
    QThread *taskThread = task;
    QSignalSpy destroyed(task, &QObject::destroyed);
    QVERIFY(destroyed.wait(5000));

    QCOMPARE(result, QStringLiteral("7|七|2.5|v|1099511627776"));
    QCOMPARE(target.calledIn.load(), taskThread);
    QVERIFY(target.calledIn.load() != QThread::currentThread());
}

void TestEkAsyncTask::overloadWithoutReturnDiscardsValue()
{
    Target target;
    // On the heap because true hands it to the task. Q_ARG takes the address of *n, which is n
    // itself, so the test must not delete it.
    auto *n = new int(21);

    EkAsyncTask *task = manager()->getEkAsyncTask(&target, QStringLiteral("twice"), true, Q_ARG(int, *n));
    QSignalSpy destroyed(task, &QObject::destroyed);
    QVERIFY(destroyed.wait(5000));

    QCOMPARE(target.calls.load(), 1);
    QCOMPARE(target.lastArgument.load(), 21);
}

void TestEkAsyncTask::finishedTasksAreDeletedOnceByManager_data()
{
    QTest::addColumn<int>("taskCount");
    QTest::newRow("one") << 1;
    QTest::newRow("many at once") << 24;
}

void TestEkAsyncTask::finishedTasksAreDeletedOnceByManager()
{
    QFETCH(int, taskCount);
    Target target;
    // A plain int is enough: the lambda has this test as its context object and so runs in the
    // main thread.
    int destroyedCount = 0;
    std::vector<EkAsyncTask *> tasks;
    for (int i = 0; i < taskCount; ++i) {
        EkAsyncTask *task = manager()->getEkAsyncTask(&target, QStringLiteral("instant"), false);
        connect(task, &QObject::destroyed, this, [&destroyedCount] { ++destroyedCount; });
        tasks.push_back(task);
    }
    // Every call is over, yet nothing is deleted before the main loop runs again.
    for (EkAsyncTask *task : tasks)
        QVERIFY(task->wait(5000));
    QCOMPARE(target.calls.load(), taskCount);
    QCOMPARE(destroyedCount, 0);

    QTRY_COMPARE_WITH_TIMEOUT(destroyedCount, taskCount, 5000);
    // Gives a second deletion of the same task the chance to show itself as a count above
    // taskCount.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCOMPARE(destroyedCount, taskCount);
}

void TestEkAsyncTask::ownedArgumentsAreDestroyed_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<bool>("owns");
    QTest::addColumn<int>("expectedCalls");

    // The rows cross ownership with the existence of the method, since owned arguments have to be
    // freed even when no call takes place.
    QTest::newRow("owned") << QStringLiteral("sumTracked") << true << 1;
    QTest::newRow("caller's") << QStringLiteral("sumTracked") << false << 1;
    QTest::newRow("owned, no such method") << QStringLiteral("noSuchMethod") << true << 0;
    QTest::newRow("caller's, no such method") << QStringLiteral("noSuchMethod") << false << 0;
}

void TestEkAsyncTask::ownedArgumentsAreDestroyed()
{
    QFETCH(QString, method);
    QFETCH(bool, owns);
    QFETCH(int, expectedCalls);
    // The counts below mean something only if the row before left no instance alive.
    QCOMPARE(Tracked::alive.load(), 0);

    Target target;
    auto *first = new Tracked(3);
    auto *second = new Tracked(4);
    int sum = 0;
    // Besides hiding the warning, this makes the test fail if the warning does not come.
    if (expectedCalls == 0)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("No such method")));

    EkAsyncTask *task = manager()->getEkAsyncTask(&target, method, owns, Q_RETURN_ARG(int, sum),
                                                  Q_ARG(Tracked, *first), Q_ARG(Tracked, *second));
    QSignalSpy destroyed(task, &QObject::destroyed);
    QVERIFY(destroyed.wait(5000));

    QCOMPARE(target.calls.load(), expectedCalls);
    // 3 + 4 gives 7; without a call sum keeps its initial 0.
    QCOMPARE(sum, expectedCalls ? 7 : 0);
    if (owns) {
        QCOMPARE(Tracked::alive.load(), 0);
    } else {
        // The copies made for the by-value parameters are gone, so just the two originals remain,
        // and the caller has to delete them.
        QCOMPARE(Tracked::alive.load(), 2);
        QCOMPARE(first->value + second->value, 7);
        delete first;
        delete second;
    }
}

void TestEkAsyncTask::ownedArgumentOfUnknownTypeIsLeftAlone()
{
    // The destination must exist before the task runs, as the test reads the warnings back from
    // this file.
    EkLoggerManager::getInstance()->addDestination(QStringLiteral("eksdk.log"), {QStringLiteral("eksdk")},
                                                   EKSDK_NAMESPACE::Warning);
    Target target;
    auto *known = new int(5);
    // Stays with the unique_ptr although the task is told that it owns its arguments; if the task
    // destroyed it as well, it would be freed twice.
    auto unknown = std::make_unique<Tracked>(9);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("No such method")));

    // A type name the meta-type system has never heard of: the value cannot be freed as its type.
    EkAsyncTask *task = manager()->getEkAsyncTask(&target, QStringLiteral("twice"), true, Q_ARG(int, *known),
                                                  QGenericArgument("EkNeverRegistered", unknown.get()));
    QSignalSpy destroyed(task, &QObject::destroyed);
    QVERIFY(destroyed.wait(5000));

    // No twice takes a second argument, so the lookup by signature fails and the count stays 0.
    QCOMPARE(target.calls.load(), 0);
    QCOMPARE(Tracked::alive.load(), 1);
    QCOMPARE(unknown->value, 9);

    QFile log(QDir(EkPaths::logFolder()).filePath(QStringLiteral("eksdk.log")));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString written = QString::fromUtf8(log.readAll());
    QVERIFY(written.contains(QStringLiteral("EkNeverRegistered")));
    // The call that never happened is in the log too.
    QVERIFY(written.contains(QStringLiteral("twice was not invoked")));
}

void TestEkAsyncTask::createdTaskNotifiesCallerEvenWhenInstant()
{
    Target target;
    // Unlike getEkAsyncTask, this returns a task that has not started, which leaves the caller
    // time to connect to it before calling start.
    EkAsyncTask *task = manager()->createEkAsyncTask(&target, QStringLiteral("instant"), false);
    QVERIFY(!task->isRunning());
    QVERIFY(!task->isFinished());
    QCOMPARE(target.calls.load(), 0);

    int notified = 0;
    connect(task, &QThread::finished, this, [&notified] { ++notified; });
    QSignalSpy destroyed(task, &QObject::destroyed);
    task->start();
    QVERIFY(task->wait(5000));

    // The finished signal comes from the task thread and is queued to this one, so it is counted
    // only once the event loop runs, even though wait has already returned.
    QTRY_COMPARE_WITH_TIMEOUT(notified, 1, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(destroyed.count(), 1, 5000);
    QCOMPARE(target.calls.load(), 1);
}

void TestEkAsyncTask::taskRequestedFromOtherThreadIsDeletedInMainThread()
{
    Target target;
    QThread *mainThread = QThread::currentThread();
    std::atomic<QThread *> deletedIn{nullptr};
    std::atomic<bool> deleted{false};

    // The asking thread has no event loop: a deletion queued to it would never happen.
    QThread *asker = QThread::create([&] {
        EkAsyncTask *task = manager()->getEkAsyncTask(&target, QStringLiteral("instant"), false);
        // Without a context object the lambda runs directly in whichever thread destroys the task,
        // which is the thread to be recorded.
        connect(task, &QObject::destroyed, [&] {
            // Stored before the flag, so that whoever sees deleted as true also sees the thread.
            deletedIn = QThread::currentThread();
            deleted = true;
        });
    });
    asker->start();
    QVERIFY(asker->wait(5000));
    delete asker;

    QTRY_VERIFY_WITH_TIMEOUT(deleted.load(), 5000);
    QCOMPARE(deletedIn.load(), mainThread);
    QCOMPARE(target.calls.load(), 1);
}

EK_TEST_GUILESS_MAIN(TestEkAsyncTask)
#include "tst_ekasynctask.moc"
