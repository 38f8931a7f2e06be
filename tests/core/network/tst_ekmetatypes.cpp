/*
 * Registers a record from the SDK namespace under its bare name and checks that Qt finds the same
 * type id by the bare and the qualified spelling. A second test sends the record from an emitter
 * in another thread through a queued connection made from signature strings, which needs matching
 * spellings and a registered type.
 */
#include "eksdk_global.h"
#include "ekmetatypes.h"
#include "ektest.h"

#include <QThread>

EKSDK_BEGIN_NAMESPACE
struct ProbeRecord
{
    int value = 0;
    QString text;
};

// Declared inside the namespace, so its signal signature names the record unqualified.
class ProbeEmitter : public QObject
{
    Q_OBJECT
signals:
    void sigRecord(const ProbeRecord &record);
};
EKSDK_END_NAMESPACE
Q_DECLARE_METATYPE(EKSDK_NAMESPACE::ProbeRecord)

using EKSDK_NAMESPACE::ProbeRecord;

// A receiver outside the namespace spells the record as the signal does.
class ProbeReceiver : public QObject
{
    Q_OBJECT
public:
    QList<ProbeRecord> received;
public slots:
    void slot_onRecord(const ProbeRecord &record) { received.append(record); }
};

class TestEkMetaTypes : public QObject
{
    Q_OBJECT

private slots:
    void bothSpellingsAreKnown();
    void queuedDeliveryByStringConnect();
};

void TestEkMetaTypes::bothSpellingsAreKnown()
{
    const int id = ekRegisterMetaType<EKSDK_NAMESPACE::ProbeRecord>("ProbeRecord");
    QCOMPARE(QMetaType::type("ProbeRecord"), id);
    QCOMPARE(QMetaType::type("eksdk::ProbeRecord"), id);
}

void TestEkMetaTypes::queuedDeliveryByStringConnect()
{
    // A queued call copies its arguments into an event, which Qt can do only for a registered
    // type.
    ekRegisterMetaType<EKSDK_NAMESPACE::ProbeRecord>("ProbeRecord");
    EKSDK_NAMESPACE::ProbeEmitter emitter;
    ProbeReceiver receiver;
    QThread thread;
    emitter.moveToThread(&thread);
    QVERIFY(QObject::connect(&emitter, SIGNAL(sigRecord(ProbeRecord)), &receiver,
                             SLOT(slot_onRecord(ProbeRecord)), Qt::QueuedConnection));
    thread.start();
    // The emitter was moved, so this runs in the other thread once its event loop is up.
    QMetaObject::invokeMethod(&emitter, [&emitter] { emit emitter.sigRecord({7, QStringLiteral("七")}); });
    QTRY_COMPARE(receiver.received.size(), 1);
    QCOMPARE(receiver.received.first().value, 7);
    QCOMPARE(receiver.received.first().text, QStringLiteral("七"));
    thread.quit();
    QVERIFY(thread.wait(5000));
}

EK_TEST_GUILESS_MAIN(TestEkMetaTypes)
#include "tst_ekmetatypes.moc"
