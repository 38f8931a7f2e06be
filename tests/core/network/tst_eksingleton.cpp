/*
 * Checks that a singleton stays one object however it is reached: addresses from getInstance()
 * here are compared with those the side functions return, and sixteen threads race for the first
 * use of a class of its own. Each test needs a probe type not yet created by another, since only
 * the first call can show who builds it.
 */
#include "ektest.h"
#include "sdkdatamanager.h"
#include "singletonprobe.h"

#include <QThread>
#include <vector>

class TestEkSingleton : public QObject
{
    Q_OBJECT

private slots:
    void oneInstanceSeenFromBothBinaries();
    void whicheverSideAsksFirstCreates();
    void concurrentFirstUseBuildsOnce();
};

void TestEkSingleton::oneInstanceSeenFromBothBinaries()
{
    SingletonProbe *here = SingletonProbe::getInstance();
    here->value = 42;
    QCOMPARE(sideProbeInstance(), static_cast<void *>(here));
    QCOMPARE(static_cast<SingletonProbe *>(sideProbeInstance())->value, 42);
    QCOMPARE(sideDataManagerInstance(), static_cast<void *>(EKSDK_NAMESPACE::DataManager::getInstance()));
}

void TestEkSingleton::whicheverSideAsksFirstCreates()
{
    // The side has to ask first; swapping these two calls would test the other direction.
    void *fromSide = sideProbeCreatedBySideInstance();
    QVERIFY(fromSide);
    QCOMPARE(static_cast<void *>(SingletonProbeCreatedBySide::getInstance()), fromSide);
}

class ConcurrentProbe : public EkSingleton<ConcurrentProbe>
{
public:
    static std::atomic<int> constructions;
    ConcurrentProbe()
    {
        ++constructions;
        // Yielding inside the constructor gives the other threads a chance to ask while the object
        // is half built.
        QThread::yieldCurrentThread();
    }
};
std::atomic<int> ConcurrentProbe::constructions{0};

void TestEkSingleton::concurrentFirstUseBuildsOnce()
{
    // Sized up front so that each thread writes only its own slot and needs no lock.
    std::vector<ConcurrentProbe *> seen(16, nullptr);
    std::vector<QThread *> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.push_back(QThread::create([&seen, i] { seen[i] = ConcurrentProbe::getInstance(); }));
    for (QThread *thread : threads)
        thread->start();
    for (QThread *thread : threads) {
        QVERIFY(thread->wait(10000));
        delete thread;
    }
    QCOMPARE(ConcurrentProbe::constructions.load(), 1);
    for (ConcurrentProbe *probe : seen)
        QCOMPARE(probe, ConcurrentProbe::getInstance());
}

EK_TEST_GUILESS_MAIN(TestEkSingleton)
#include "tst_eksingleton.moc"
