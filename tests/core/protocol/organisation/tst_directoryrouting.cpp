/*
 * Feeds hand-built answer packets to the organisation dispatcher and checks what comes out: which
 * handler object a sub-command is routed to, which signals follow and in what order, and on which
 * thread a directory batch is read. The table-driven tests parse on the test's own thread and see
 * the signals at once. The threaded ones parse on a std::thread in the place of the socket's, so
 * their pages arrive only when the test's event loop runs. Session begin and end calls on the
 * shared Core decide which of these pages may still arrive.
 */
#include "ektest.h"
#include "ekwirewriter.h"
#include "organisationtestsupport.h"
#include "protocol_e_getdeptemp.h"
#include "protocol_enterprise.h"
#include "sdkcore.h"
#include "sdkdatamanager.h"
#include "signalrecorder.h"

#include <QMetaMethod>
#include <QThread>

#include <thread>

using namespace EKSDK_NAMESPACE;

using OrganisationTestSupport::dispatcher;

namespace {

// Starts a packet with the header the tests share: one byte, a 32-bit number, then the
// sub-command. That puts the sub-command at offset 1 + 4 = 5, where the routing test reads it back
// with packet.at(5). The writer is returned open, so callers append a body and finish with
// packet().
EkWireWriter answer(quint8 subCommand)
{
    EkWireWriter writer;
    writer.u8(87).u32(1001).u8(subCommand);
    return writer;
}

// A page of one employee, as the download of changes brings it.
QByteArray employeeBatch(const QByteArray &userId)
{
    // The calls follow the wire order, so a field added, dropped or resized here shifts all that
    // come after it. The 7 is the organisation set in initTestCase(). The order travels inside the
    // JSON text and comes out as the employee's extra: {"order":4} is read back as "4".
    return answer(15)
        .u8(0)
        .i32(7)
        .i32(1)
        .f64(1.5)
        .text32("")
        .i32(0)
        .u8(1)
        .u32(5)
        .text8("3")
        .text8(userId)
        .text8("Five")
        .text8("13800000005")
        .text8("")
        .text8("")
        .u8(1)
        .u8(0)
        .text32("{\"order\":4}")
        .packet();
}

} // namespace

class TestDirectoryRouting : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void routesEachSubCommandToItsHandler_data();
    void routesEachSubCommandToItsHandler();
    void headerOnlyAnswers_data();
    void headerOnlyAnswers();
    void batchesAreReadOnTheHandlersThreadInOrder();
    void batchOfAnEndedSessionIsDropped();
    void pagesAndTheirEndOfALoggedOutSessionAreDropped();
};

void TestDirectoryRouting::initTestCase()
{
    // A failure here keeps Qt Test from running the other tests, which all need the dispatcher.
    // The organisation has to equal the 7 in the packets, since an answer for another one may go
    // unreported.
    QVERIFY(dispatcher());
    DataManager::getInstance()->orgIdText = QStringLiteral("7");
}

void TestDirectoryRouting::routesEachSubCommandToItsHandler_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<QByteArray>("handler");
    QTest::addColumn<QStringList>("expected");
    const QByteArray empty8 = QByteArray(6, '\0');
    // The last column is compared as a whole list, so it fixes the number and order of the signals
    // too: 26 has to give recvEmpState and then sigOnlinePlatform. 2 and 3 share a handler and its
    // signal, while 14 and 15 share a handler but have a signal each.
    QTest::newRow("1 registration") << answer(1).u8(0).i32(7).i32(1).packet()
                                    << QByteArray("eksdk::Protocol_E_register") << QStringList { "regResult" };
    QTest::newRow("2 log-in answer") << answer(2).u8(1).packet() << QByteArray("eksdk::Protocol_E_login")
                                     << QStringList { "loginResult" };
    QTest::newRow("3 log-in answer") << answer(3).u8(1).packet() << QByteArray("eksdk::Protocol_E_login")
                                     << QStringList { "loginResult" };
    QTest::newRow("4 department edit") << answer(4).u8(3).packet() << QByteArray("eksdk::Protocol_E_editDept")
                                       << QStringList { "editDeptResult" };
    QTest::newRow("5 employee edit") << answer(5).u8(3).packet() << QByteArray("eksdk::Protocol_E_editEmp")
                                     << QStringList { "editEmpResult" };
    QTest::newRow("6 departments") << answer(6).u8(3).packet() << QByteArray("eksdk::Protocol_E_getDept")
                                   << QStringList { "recvDeptAll" };
    QTest::newRow("7 employees") << answer(7).u8(3).packet() << QByteArray("eksdk::Protocol_E_getEmp")
                                 << QStringList { "recvEmpAll" };
    QTest::newRow("8 organisations") << answer(8).u8(1).packet() << QByteArray("eksdk::Protocol_E_getEnterprise")
                                     << QStringList { "recvEnList" };
    QTest::newRow("9 password") << answer(9).i32(7).u8(0).u8(2).u8(0).packet()
                                << QByteArray("eksdk::Protocol_E_changePassword")
                                << QStringList { "changePasswordResult" };
    QTest::newRow("14 department batch") << answer(14).u8(3).packet() << QByteArray("eksdk::Protocol_E_getDeptEmp")
                                         << QStringList { "recvDept" };
    QTest::newRow("15 employee batch") << answer(15).u8(3).packet() << QByteArray("eksdk::Protocol_E_getDeptEmp")
                                       << QStringList { "recvEmp" };
    // For 16, 21 and 25 the class expected is the dispatcher's own, so routeOf() has to give an
    // object for them as well.
    QTest::newRow("16 employee push") << answer(16).u8(1).i32(7).bytes(empty8).u8(1).i32(0).packet()
                                      << QByteArray("eksdk::Protocol_Enterprise") << QStringList { "recvEmpSingle" };
    QTest::newRow("19 organisation types")
        << answer(19).u8(1).packet() << QByteArray("eksdk::Protocol_E_getEnType") << QStringList { "recvEnType" };
    QTest::newRow("21 department push") << answer(21).i32(7).text16("{\"deptno\":\"12\"}").packet()
                                        << QByteArray("eksdk::Protocol_Enterprise") << QStringList { "recvDeptSingle" };
    QTest::newRow("22 picture stored") << answer(22).i32(7).u32(5).u8(0).i32(9).u8(1).packet()
                                       << QByteArray("eksdk::Protocol_E_editEmpPic")
                                       << QStringList { "editEmpPicResult" };
    QTest::newRow("23 picture") << answer(23).i32(7).u32(5).u8(0).packet() << QByteArray("eksdk::Protocol_E_getEmpPic")
                                << QStringList { "recvEmpPic" };
    QTest::newRow("24 picture list") << answer(24).i32(7).u8(0).i32(0).packet()
                                     << QByteArray("eksdk::Protocol_E_getEmpPicList")
                                     << QStringList { "recvEmpPicList" };
    QTest::newRow("25 device notice") << answer(25).u8(0).i32(7).u8(0).u8(0).u8(0).packet()
                                      << QByteArray("eksdk::Protocol_Enterprise") << QStringList { "recvOnOffNotice" };
    QTest::newRow("26 platforms") << answer(26).packet() << QByteArray("eksdk::Protocol_E_getEmpState")
                                  << QStringList { "recvEmpState", "sigOnlinePlatform" };
    QTest::newRow("27 search") << answer(27).packet() << QByteArray("eksdk::Protocol_E_searchEnterpriseInfo")
                               << QStringList { "recvEnterpriseInfo", "recvEmp" };
    QTest::newRow("28 presence") << answer(28).i32(7).u16(0).packet() << QByteArray("eksdk::Protocol_E_StatOnline")
                                 << QStringList { "statOnlineResult" };
    QTest::newRow("40 download mode") << answer(40).u8(2).packet() << QByteArray("eksdk::Protocol_E_getDeptEmpCount")
                                      << QStringList { "recvDeptEmpCount" };
    QTest::newRow("41 employee details") << answer(41).i32(7).u8(1).packet()
                                         << QByteArray("eksdk::Protocol_E_getEmpInfo") << QStringList { "recvEmpInfo" };
}

void TestDirectoryRouting::routesEachSubCommandToItsHandler()
{
    QFETCH(QByteArray, packet);
    QFETCH(QByteArray, handler);
    QFETCH(QStringList, expected);
    // The route is checked before the packet is parsed, which tells a wrong handler apart from a
    // handler that reads the body wrongly. The class name is the one moc records, with its
    // namespace.
    QObject *target = dispatcher()->routeOf(quint8(packet.at(5)));
    QVERIFY(target);
    QCOMPARE(QByteArray(target->metaObject()->className()), handler);

    // The recorder has to exist before parse(): on this thread the signals come during the call,
    // and no event loop runs before the names are compared.
    SignalRecorder recorder(dispatcher());
    QVERIFY(dispatcher()->parse(packet));
    QCOMPARE(recorder.names, expected);
}

void TestDirectoryRouting::headerOnlyAnswers_data()
{
    QTest::addColumn<int>("subCommand");
    QTest::addColumn<QStringList>("expected");
    // A bare header is malformed for every sub-command that reads a byte; those that read none
    // report zeros, and the organisation mismatch of 28 reports nothing.
    for (int sub : { 1, 2, 3, 4, 5, 6, 7, 8, 9, 14, 15, 16, 19, 21, 22, 23, 24, 25, 40, 41 })
        QTest::newRow(qPrintable(QString::number(sub))) << sub << QStringList();
    QTest::newRow("26") << 26 << QStringList { "recvEmpState", "sigOnlinePlatform" };
    QTest::newRow("27") << 27 << QStringList { "recvEnterpriseInfo", "recvEmp" };
    QTest::newRow("28") << 28 << QStringList();
}

void TestDirectoryRouting::headerOnlyAnswers()
{
    QFETCH(int, subCommand);
    QFETCH(QStringList, expected);
    SignalRecorder recorder(dispatcher());
    // parse() has to return true even where nothing is reported: a body that is too short shows
    // only in the missing signal. For 28 the absent organisation reads as 0, which is not the 7
    // set at the start.
    QVERIFY(dispatcher()->parse(answer(quint8(subCommand)).packet()));
    QCOMPARE(recorder.names, expected);
}

// A directory batch that came on the socket's thread is read on the handler's thread, where its
// records go, and its signal keeps its place before the answers that came after it.
void TestDirectoryRouting::batchesAreReadOnTheHandlersThreadInOrder()
{
    const QByteArray batch = employeeBatch("u5");
    const QByteArray details = answer(41).i32(7).u8(1).packet();
    // Lives on the test's thread, so as the context of the connections it makes signals emitted on
    // another thread wait in this thread's event queue. arrived and employees are thus touched by
    // one thread only.
    QObject receiver;
    QStringList arrived;
    QVariantList employees;
    QList<QThread *> readOn;
    connect(dispatcher(), &Protocol_Enterprise::recvEmp, &receiver, [&](const QVariant &page) {
        arrived << QStringLiteral("recvEmp");
        employees = page.toMap().value(QStringLiteral("emplist")).toList();
    });
    connect(
        dispatcher(), &Protocol_Enterprise::recvEmpInfo, &receiver, [&] { arrived << QStringLiteral("recvEmpInfo"); });
    auto *handler = qobject_cast<Protocol_E_getDeptEmp *>(dispatcher()->routeOf(15));
    QVERIFY(handler);
    // This connection has no context object, so the slot runs directly on the thread the handler
    // emits from; that is why currentThread() tells where the batch was read.
    const QMetaObject::Connection reading
        = connect(handler, &Protocol_E_getDeptEmp::recvEmp, [&] { readOn << QThread::currentThread(); });
    Core::getInstance()->beginSession();
    bool parsed = false;
    // Both packets are parsed back to back. join() then blocks the test's event loop, so nothing
    // can be read on this thread until the QTRY below runs it, and parse() must return without
    // waiting for that. If the details did not queue behind the batch, recvEmpInfo would come
    // first.
    std::thread socketThread([&] { parsed = dispatcher()->parse(batch) && dispatcher()->parse(details); });
    socketThread.join();
    QVERIFY(parsed);
    QTRY_COMPARE(arrived, (QStringList { QStringLiteral("recvEmp"), QStringLiteral("recvEmpInfo") }));
    disconnect(reading);
    QCOMPARE(readOn, QList<QThread *> { QThread::currentThread() });
    QCOMPARE(employees.size(), 1);
    QCOMPARE(employees.first().toMap().value(QStringLiteral("userid")).toString(), QStringLiteral("u5"));
    QCOMPARE(employees.first().toMap().value(QStringLiteral("extra")).toString(), QStringLiteral("4"));
}

// A batch that came before a log-out and is read after it belongs to the session gone: the next
// session does not take it (nor its date) for its own.
void TestDirectoryRouting::batchOfAnEndedSessionIsDropped()
{
    QObject receiver;
    QStringList arrived;
    connect(dispatcher(), &Protocol_Enterprise::recvEmp, &receiver, [&](const QVariant &page) {
        arrived << page.toMap().value(QStringLiteral("emplist")).toList().value(0).toMap().value("userid").toString();
    });
    Core::getInstance()->beginSession();
    std::thread socketThread([] { dispatcher()->parse(employeeBatch("before")); });
    socketThread.join();
    // The first batch is parsed but still waits, as no event loop has run since. It will be read
    // while another session is open, so an open session alone must not be enough to let it
    // through.
    Core::getInstance()->endSession(false);
    Core::getInstance()->beginSession();
    std::thread nextSession([] { dispatcher()->parse(employeeBatch("after")); });
    nextSession.join();
    // Pages keep their order, so "before" would stand ahead of "after" if it were let through, and
    // the list could not become equal. The later page thus marks that the earlier one has been
    // dealt with, and no fixed waiting time is needed.
    QTRY_COMPARE(arrived, QStringList { QStringLiteral("after") });
}

// What the connection still brings of a session that was logged out, read before the log-out
// or after it, reaches nobody: neither the pages of a directory download the log-out cut nor the
// own details that mark its end, which would have the cut download taken for complete (and its
// date stored, so that the next log-in asks only for changes since).
void TestDirectoryRouting::pagesAndTheirEndOfALoggedOutSessionAreDropped()
{
    QObject receiver;
    QStringList arrived;
    connect(dispatcher(), &Protocol_Enterprise::recvEmp, &receiver, [&](const QVariant &page) {
        arrived << page.toMap().value(QStringLiteral("emplist")).toList().value(0).toMap().value("userid").toString();
    });
    connect(
        dispatcher(), &Protocol_Enterprise::recvEmpInfo, &receiver, [&] { arrived << QStringLiteral("recvEmpInfo"); });
    const QByteArray details = answer(41).i32(7).u8(1).packet();
    Core::getInstance()->beginSession();
    std::thread beforeLogOut([&] {
        dispatcher()->parse(employeeBatch("read before"));
        dispatcher()->parse(details);
    });
    beforeLogOut.join();
    Core::getInstance()->endSession(false);
    // These packets come with no session open, but the next one begins before the event loop runs.
    // A check for an open session made only at delivery would pass them, so the session at the
    // time of parsing has to count.
    std::thread afterLogOut([&] {
        dispatcher()->parse(employeeBatch("read after"));
        dispatcher()->parse(details);
    });
    afterLogOut.join();
    Core::getInstance()->beginSession();
    std::thread nextSession([] { dispatcher()->parse(employeeBatch("next")); });
    nextSession.join();
    QTRY_COMPARE(arrived, QStringList { QStringLiteral("next") });
}

EK_TEST_GUILESS_MAIN(TestDirectoryRouting)
#include "tst_directoryrouting.moc"
