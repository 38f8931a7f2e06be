/*
 * Feeds hand-built packets of command 87 to the shared organisation dispatcher and checks which
 * handler a sub-command is routed to and which signal comes out. header() and wellFormedAnswer()
 * write the packets, AnswerSpies records the signals, and the data slots list the expected pairs.
 * The dispatcher outlives a single row, so each row makes its own spies before it parses.
 * initTestCase() has to run first, since it opens the session that the log-in answer depends on.
 */
#include "ektest.h"
#include "ekwirewriter.h"
#include "organisationtestsupport.h"
#include "protocol_enterprise.h"
#include "sdkcore.h"

#include <QSignalSpy>
#include <QUuid>

#include <map>
#include <memory>

using namespace EKSDK_NAMESPACE;

using OrganisationTestSupport::dispatcher;

namespace {

QByteArray header(quint8 subCommand)
{
    // Six bytes: for sub-command 20 this is the 57 e9030000 14 that the hand-written rows further
    // down spell out, with 1001 stored low byte first.
    return EkWireWriter().u8(87).u32(1001).u8(subCommand).packet();
}

// The smallest answer of each built sub-command that its handler accepts.
QByteArray wellFormedAnswer(quint8 subCommand)
{
    EkWireWriter writer;
    writer.bytes(header(subCommand));
    switch (subCommand) {
    case 12:
        writer.u8(3); // refused: nothing more follows
        break;
    case 17:
        writer.i32(0).u32(5).u8(0).u8(0).f64(0).uuid(QUuid());
        break;
    case 18:
        writer.i32(0).u32(7).u32(5).u8(0).uuid(QUuid()).u8(0);
        break;
    case 20:
        writer.i32(0).u32(5).uuid(QUuid()).text32("x").u8(0).f64(0).i32(0).u8(0).u16(0);
        break;
    // Sub-commands 29 and 30 land here: their header alone must already raise the history signals.
    // The unrouted ones need no body either.
    default:
        break;
    }
    return writer.packet();
}

// One spy per answer signal of the dispatcher.
class AnswerSpies
{
public:
    explicit AnswerSpies(Protocol_Enterprise *d)
    {
        add("loginOrgResult", new QSignalSpy(d, &Protocol_Enterprise::loginOrgResult));
        add("recvReply", new QSignalSpy(d, &Protocol_Enterprise::recvReply));
        add("recvCCReply", new QSignalSpy(d, &Protocol_Enterprise::recvCCReply));
        add("recvMsg", new QSignalSpy(d, &Protocol_Enterprise::recvMsg));
        add("recvRoamMsg", new QSignalSpy(d, &Protocol_Enterprise::recvRoamMsg));
        add("recvCircleRoamMsg", new QSignalSpy(d, &Protocol_Enterprise::recvCircleRoamMsg));
    }

    // The names of the signals raised so far, each once per emission.
    QStringList raised() const
    {
        // Repeats are kept, so a message delivered twice gives two entries and no longer equals
        // the one-element list a row expects.
        QStringList names;
        for (const auto &entry : m_spies) {
            for (int i = 0; i < entry.second->count(); ++i)
                names << QString::fromLatin1(entry.first);
        }
        return names;
    }

private:
    void add(const char *name, QSignalSpy *spy) { m_spies[name].reset(spy); }

    // The keys are compared as pointers, not as text, so raised() gives different names in no
    // fixed order. The keys must be literals or live as long as the map.
    std::map<const char *, std::unique_ptr<QSignalSpy>> m_spies;
};

} // namespace

class TestProtocolEnterprise : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void registeredUnderCommand87();
    void routesEachSubCommandToItsHandler_data();
    void routesEachSubCommandToItsHandler();
    void onlyTheBuiltSubCommandsHaveRoutes();
    void packetsThatAreNotOrganisationAnswers_data();
    void packetsThatAreNotOrganisationAnswers();
};

void TestProtocolEnterprise::initTestCase()
{
    // A failure here makes Qt Test skip the test functions, which use the dispatcher without a
    // null check.
    QVERIFY(dispatcher());    // Log-in answers read as after a log-in request, which awaits them.
    Core::getInstance()->beginSession();
}

// indexOfMethod() needs the exact signature and gives -1 once the method is renamed, loses its int
// or is no longer invokable. A call by name would show that only at run time.
void TestProtocolEnterprise::registeredUnderCommand87()
{
    Protocol *registered = Core::getInstance()->getProtocol(Protocol::Enterprise);
    QCOMPARE(registered->type(), Protocol::Enterprise);
    // The re-login paths call the log-in by name.
    QVERIFY(dispatcher()->metaObject()->indexOfMethod("loginOrg(int)") >= 0);
}

void TestProtocolEnterprise::routesEachSubCommandToItsHandler_data()
{
    QTest::addColumn<int>("subCommand");
    QTest::addColumn<QByteArray>("handler");
    QTest::addColumn<QString>("signal");
    QTest::newRow("12 organisation log-in") << 12 << QByteArray("eksdk::Protocol_E_loginOrg") << "loginOrgResult";
    QTest::newRow("17 service receipt") << 17 << QByteArray("eksdk::Protocol_E_reply") << "recvReply";
    QTest::newRow("18 peer receipt") << 18 << QByteArray("eksdk::Protocol_E_ccReply") << "recvCCReply";
    QTest::newRow("20 message") << 20 << QByteArray("eksdk::Protocol_E_message") << "recvMsg";
    QTest::newRow("29 history") << 29 << QByteArray("eksdk::Protocol_E_roamMessage") << "recvRoamMsg";
    QTest::newRow("30 circle history") << 30 << QByteArray("eksdk::Protocol_E_circleRoamMsg") << "recvCircleRoamMsg";
    QTest::newRow("0 nothing") << 0 << QByteArray() << QString();
    QTest::newRow("10 ignored") << 10 << QByteArray() << QString();
    QTest::newRow("13 ignored") << 13 << QByteArray() << QString();
    QTest::newRow("62 beyond the table") << 62 << QByteArray() << QString();
    QTest::newRow("255 beyond the table") << 255 << QByteArray() << QString();
}

void TestProtocolEnterprise::routesEachSubCommandToItsHandler()
{
    QFETCH(int, subCommand);
    QFETCH(QByteArray, handler);
    QFETCH(QString, signal);
    // routeOf() gives null for a sub-command without a handler; an empty name stands for that in
    // the table.
    QObject *target = dispatcher()->routeOf(quint8(subCommand));
    QCOMPARE(target ? QByteArray(target->metaObject()->className()) : QByteArray(), handler);

    // One packet reaches one handler and leaves the dispatcher as one signal.
    AnswerSpies spies(dispatcher());
    // An unrouted sub-command still parses as true: it is ignored, not refused.
    QVERIFY(dispatcher()->parse(wellFormedAnswer(quint8(subCommand))));
    QCOMPARE(spies.raised(), signal.isEmpty() ? QStringList() : QStringList { signal });
}

void TestProtocolEnterprise::onlyTheBuiltSubCommandsHaveRoutes()
{
    QList<int> routed;
    // The counter is an int because a quint8 would wrap from 255 to 0 and the loop would never
    // end.
    for (int sub = 0; sub <= 255; ++sub) {
        if (dispatcher()->routeOf(quint8(sub)))
            routed << sub;
    }
    // Every sub-command of the table but the ignored ones (10, 11, 13, 31 to 39, 55, 60).
    QList<int> expected;
    // 61 numbers less 10, 11, 13, 55, 60 and the nine from 31 to 39 leave 47 routes; 0 and 62 to
    // 255 must have none. Both lists are in rising order, so they compare directly.
    for (int sub = 1; sub <= 61; ++sub) {
        if (sub != 10 && sub != 11 && sub != 13 && (sub < 31 || sub > 39) && sub != 55 && sub != 60)
            expected << sub;
    }
    QCOMPARE(routed, expected);
}

void TestProtocolEnterprise::packetsThatAreNotOrganisationAnswers_data()
{
    QTest::addColumn<QByteArray>("packet");
    // What parse() returns: whether the packet was taken as an organisation answer, not whether
    // its body could be decoded.
    QTest::addColumn<bool>("handled");
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("another command") << QByteArray::fromHex("56e90300000c00") << false;
    QTest::newRow("no sub-command") << QByteArray::fromHex("57e9030000") << false;
    QTest::newRow("sub-command 0") << QByteArray::fromHex("57e903000000") << true;
    QTest::newRow("header only, sub-command 20") << QByteArray::fromHex("57e903000014") << true;
    QTest::newRow("header only, sub-command 12") << QByteArray::fromHex("57e90300000c") << true;
    QTest::newRow("header only, sub-command 17") << QByteArray::fromHex("57e903000011") << true;
    QTest::newRow("header only, sub-command 18") << QByteArray::fromHex("57e903000012") << true;
}

void TestProtocolEnterprise::packetsThatAreNotOrganisationAnswers()
{
    QFETCH(QByteArray, packet);
    QFETCH(bool, handled);
    AnswerSpies spies(dispatcher());
    QCOMPARE(dispatcher()->parse(packet), handled);
    QCOMPARE(spies.raised(), QStringList());
}

EK_TEST_GUILESS_MAIN(TestProtocolEnterprise)
#include "tst_protocolenterprise.moc"
