#include "csocket.h"
#include "ekglobal.h"
#include "ekmessage.h"
#include "ekmessage_p.h"
#include "ektest.h"
#include "ektimings.h"
#include "ekutils.h"
#include "ekwirereader.h"
#include "ekwirewriter.h"
#include "loopbackserver.h"
#include "protocol_e_message.h"
#include "sdkcore.h"
#include "sdkdatamanager.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QSignalSpy>
#include <QTimer>

#include <algorithm>

#include <memory>

using namespace EKSDK_NAMESPACE;

namespace {

// Send tick 2 ms, resend every 200 ms, connect limit 800 ms.
const double kScale = 0.04;
const quint32 kOwnAccount = 1001;
const quint32 kPeer = 3000000000u; // above 2^31

DataManager *data()
{
    return DataManager::getInstance();
}

EkMessage *facade()
{
    return EkMessage::getInstance();
}

EkMessagePrivate *d()
{
    return facade()->privateHalf();
}

int resendInterval()
{
    return EkTimings::ms(EkTimings::MessageResend);
}

quint8 subCommandOf(const QByteArray &packet)
{
    return packet.size() > 5 && quint8(packet.at(0)) == 87 ? quint8(packet.at(5)) : 0;
}

// A message request as the far end reads it.
struct SentMessage
{
    explicit SentMessage(const QByteArray &packet)
    {
        EkWireReader reader(packet, 14);
        toEkid = reader.u32();
        uuid = reader.uuid();
        msg = QString::fromUtf8(reader.text32());
        type = reader.u8();
        const QByteArray block = reader.text32();
        extra = Protocol_E_message::splitExtraBlock(block, block.size());
    }

    quint32 toEkid = 0;
    QUuid uuid;
    QString msg;
    quint8 type = 0;
    QStringList extra;
};

EkMessageArgs message(const QUuid &uuid = QUuid::createUuid(), const QString &text = QStringLiteral("hello"))
{
    EkMessageArgs args(nullptr, EkContact(kPeer), uuid, QString(), 0, text, QDateTime());
    return args;
}

QByteArray serviceReceipt(const SentMessage &sent, quint8 type, quint8 subtype)
{
    return EkWireWriter()
        .u8(87)
        .u32(kOwnAccount)
        .u8(17)
        .i32(0)
        .u32(sent.toEkid)
        .u8(type)
        .u8(subtype)
        .f64(42736.5)
        .uuid(sent.uuid)
        .packet();
}

// Anything the far end writes: the link is alive.
QByteArray heartbeatAnswer()
{
    return EkWireWriter().u8(44).u32(kOwnAccount).packet();
}

QByteArray peerReceipt(const SentMessage &sent, quint8 type)
{
    return EkWireWriter()
        .u8(87)
        .u32(sent.toEkid)
        .u8(18)
        .i32(0)
        .u32(7)
        .u32(kOwnAccount)
        .u8(type)
        .uuid(sent.uuid)
        .u8(0)
        .packet();
}

} // namespace

class TestEkMessage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void notLoggedInReportsStatus6AndSendsNothing_data();
    void notLoggedInReportsStatus6AndSendsNothing();
    void unacknowledgedMessageGoesOutFourTimes();
    void noResendWhileTheLastCopyIsQueued();
    void receiptsSetTheStatus_data();
    void receiptsSetTheStatus();
    void autoResendOffKeepsNothing();
    void sameUuidTwiceKeepsTheSecond();
    void extraMapWinsOverTheList();
    void requestThatCannotBeBuiltIsNotSent();
    void unansweredWhileTheLinkAnswersEndsAsNotSent_data();
    void unansweredWhileTheLinkAnswersEndsAsNotSent();
    void probesKeepToOneAWaitWhenChecksComeLate();
    void copiesLostWithTheConnectionGoAgainOnTheNext();
    void aBusyServiceGetsOneCopyAgain();
    void aServiceSilentAgainAndAgainGivesNothingUp();
    void aBurstAnsweredSlowlyInOrderCostsNoCopies();
    void aMessageEndsOnce_data();
    void aMessageEndsOnce();
    void receivedMessage();
    void aRepeatIsHandedOnUntilAcknowledged();
    void receiptToThePeerAndHistory();
    void aBacklogRepeatedOldestFirstIsRemembered_data();
    void aBacklogRepeatedOldestFirstIsRemembered();
    void messagesAreRememberedForADay();
    void aDayOfMessagesIsBoundedByCountAndWindow();

private:
    QList<QByteArray> requests(quint8 subCommand) const;
    // Sends a receipt request behind everything queued and waits until it arrives, so that what
    // arrived before it is all that was sent.
    bool flush();

    std::unique_ptr<LoopbackServer> m_sub;
    QTcpSocket *m_connection = nullptr;
    std::function<qint64()> m_clock;
};

void TestEkMessage::initTestCase()
{
    EkTimings::setScale(kScale);
    EkGlobal::getInstance()->initGlobalContext(QStringLiteral("100001"));
    QVERIFY(facade());
    m_clock = d()->clock;
}

void TestEkMessage::init()
{
    m_sub.reset(new LoopbackServer(true));
    m_connection = nullptr;
    m_sub->setAnswerer([this](LoopbackServer &, const QByteArray &, QTcpSocket *connection) {
        if (connection)
            m_connection = connection;
    });
    Core::getInstance()->recreateSocket(-1);
    data()->subServerHost = QStringLiteral("127.0.0.1");
    data()->subServerPort = m_sub->port();
    data()->user.update([](EkUser &user) { user.setEkid(kOwnAccount); });
    data()->orgIdText = QStringLiteral("7");
    data()->loginState = 1;
    facade()->setIsAutoResend(false);
    facade()->setIsAutoResend(true);
}

void TestEkMessage::cleanup()
{
    EkTimings::setScale(kScale);
    d()->clock = m_clock;
    facade()->setIsAutoResend(false);
    m_sub.reset();
}

QList<QByteArray> TestEkMessage::requests(quint8 subCommand) const
{
    QList<QByteArray> found;
    for (const QByteArray &packet : m_sub->tcpPackets) {
        if (subCommandOf(packet) == subCommand)
            found << packet;
    }
    return found;
}

bool TestEkMessage::flush()
{
    const int before = requests(18).size();
    facade()->sendCCReply(5, 0, QUuid::createUuid(), QStringLiteral("flush"));
    return QTest::qWaitFor([&] { return requests(18).size() > before; }, 5000);
}

void TestEkMessage::notLoggedInReportsStatus6AndSendsNothing_data()
{
    QTest::addColumn<int>("state");
    QTest::newRow("never logged in") << 2;
    QTest::newRow("logging in or lost") << 0;
}

void TestEkMessage::notLoggedInReportsStatus6AndSendsNothing()
{
    QFETCH(int, state);
    data()->loginState = state;
    QSignalSpy statuses(facade(), &EkMessage::onGetMessageStatus);
    const EkMessageArgs args = message();
    const double before = EkUtils::datetimeToDouble(QDateTime::currentDateTime());
    facade()->sendMessage(args);
    const double after = EkUtils::datetimeToDouble(QDateTime::currentDateTime());
    QCOMPARE(statuses.count(), 1); // at once, in the caller's thread
    const EkMessageStatusArgs status = statuses.at(0).at(0).value<EkMessageStatusArgs>();
    QCOMPARE(status.status, 6);
    QCOMPARE(status.contact.ekid, kPeer);
    QCOMPARE(status.uuid, args.uuid);
    QVERIFY(status.time >= before && status.time <= after);
    QCOMPARE(status.sender, static_cast<EkObject *>(facade()));
    QVERIFY(d()->pendingMessages.isEmpty());
    QVERIFY(flush());
    QCOMPARE(requests(20).size(), 0);
}

void TestEkMessage::unacknowledgedMessageGoesOutFourTimes()
{
    QSignalSpy statuses(facade(), &EkMessage::onGetMessageStatus);
    const EkMessageArgs args = message();
    facade()->sendMessage(args);
    QCOMPARE(statuses.count(), 1);
    QCOMPARE(statuses.at(0).at(0).value<EkMessageStatusArgs>().status, 0);
    QCOMPARE(d()->pendingMessages.keys(), QStringList { args.uuid.toString() });
    QVERIFY(d()->resendTimer.isActive());

    // The first send and three resends; after the last one's wait it is dropped as not sent.
    QTRY_COMPARE_WITH_TIMEOUT(requests(20).size(), 4, 8 * resendInterval());
    QTRY_VERIFY_WITH_TIMEOUT(d()->pendingMessages.isEmpty(), 3 * resendInterval());
    QTRY_VERIFY_WITH_TIMEOUT(!d()->resendTimer.isActive(), 3 * resendInterval());
    QVERIFY(flush());
    QCOMPARE(requests(20).size(), 4);
    for (const QByteArray &packet : requests(20))
        QCOMPARE(SentMessage(packet).uuid, args.uuid);
    QCOMPARE(statuses.count(), 2);
    const EkMessageStatusArgs dropped = statuses.at(1).at(0).value<EkMessageStatusArgs>();
    QCOMPARE(dropped.status, 6);
    QCOMPARE(dropped.uuid, args.uuid);
    QCOMPARE(dropped.contact.ekid, kPeer);
}

// While the sub-server look-up hangs, the message's copy stays queued: no resend piles up behind
// it. Once the queue is dropped, the copy counts as gone and the resends begin.
void TestEkMessage::noResendWhileTheLastCopyIsQueued()
{
    LoopbackServer silent(false); // takes the look-up, never answers
    data()->clearSubServer();
    data()->loginHost = QStringLiteral("127.0.0.1");
    data()->loginPort = silent.port();
    const EkMessageArgs args = message();
    facade()->sendMessage(args);
    // The log-in put in front and the message wait behind the look-up.
    QTRY_COMPARE(Core::getInstance()->getTcp()->queueSize(), 2);
    int mostQueued = 0;
    QVERIFY(QTest::qWaitFor(
        [&] {
            mostQueued = qMax(mostQueued, Core::getInstance()->getTcp()->queueSize());
            return Core::getInstance()->getTcp()->queueSize() == 0;
        },
        4 * EkTimings::ms(EkTimings::ConnectWait)));
    QCOMPARE(mostQueued, 2);
    QCOMPARE(d()->pendingMessages.value(args.uuid.toString()).getTag(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(d()->pendingMessages.value(args.uuid.toString()).getTag(), 1, 4 * resendInterval());
}

void TestEkMessage::receiptsSetTheStatus_data()
{
    QTest::addColumn<bool>("fromService"); // 17, else the peer's 18
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("subtype");
    QTest::addColumn<int>("status"); // -1: none
    QTest::addColumn<double>("time");
    QTest::newRow("service, subtype 0") << true << 0 << 0 << 4 << 42736.5;
    QTest::newRow("service, subtype 1") << true << 0 << 1 << 2 << 42736.5;
    QTest::newRow("service, type 1: ignored") << true << 1 << 0 << -1 << 0.0;
    QTest::newRow("peer, arrived") << false << 0 << 0 << 1 << 0.0;
    QTest::newRow("peer, type 1") << false << 1 << 0 << 9 << 0.0;
    QTest::newRow("peer, read") << false << 2 << 0 << 10 << 0.0;
    QTest::newRow("peer, type 3: ignored") << false << 3 << 0 << -1 << 0.0;
}

void TestEkMessage::receiptsSetTheStatus()
{
    QFETCH(bool, fromService);
    QFETCH(int, type);
    QFETCH(int, subtype);
    QFETCH(int, status);
    QFETCH(double, time);
    // The far end answers the first sending of every message with one receipt.
    m_sub->setAnswerer([&](LoopbackServer &server, const QByteArray &packet, QTcpSocket *connection) {
        if (!connection || subCommandOf(packet) != 20 || requests(20).size() != 1)
            return;
        const SentMessage sent(packet);
        server.writeFrame(connection,
            fromService ? serviceReceipt(sent, quint8(type), quint8(subtype)) : peerReceipt(sent, quint8(type)));
    });
    // A receipt ends the message before any resend: the wait is 5 s here, so that a loaded
    // machine's slow receipt is not taken for a lost one (cleanup() sets the scale back).
    if (status >= 0)
        EkTimings::setScale(1.0);
    QSignalSpy statuses(facade(), &EkMessage::onGetMessageStatus);
    const EkMessageArgs args = message();
    facade()->sendMessage(args);
    // This message's: an earlier test's message may still end meanwhile.
    const auto statusesOfThis = [&] {
        QList<EkMessageStatusArgs> found;
        for (const QList<QVariant> &emitted : qAsConst(statuses)) {
            const auto reported = emitted.at(0).value<EkMessageStatusArgs>();
            if (reported.uuid == args.uuid)
                found << reported;
        }
        return found;
    };

    if (status < 0) {
        // No status, still pending: it goes out again.
        QTRY_COMPARE_WITH_TIMEOUT(requests(20).size(), 2, 4 * resendInterval());
        QCOMPARE(statusesOfThis().size(), 1);
        QVERIFY(d()->pendingMessages.contains(args.uuid.toString()));
        return;
    }
    QTRY_COMPARE(statusesOfThis().size(), 2);
    const EkMessageStatusArgs reported = statusesOfThis().at(1);
    QCOMPARE(reported.status, status);
    QCOMPARE(reported.contact.ekid, kPeer);
    QCOMPARE(reported.contact.status, 2);
    QCOMPARE(reported.time, time);
    QVERIFY(d()->pendingMessages.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(!d()->resendTimer.isActive(), 3 * resendInterval());
    QVERIFY(flush());
    QCOMPARE(requests(20).size(), 1);
}

void TestEkMessage::autoResendOffKeepsNothing()
{
    facade()->setIsAutoResend(false);
    QVERIFY(!facade()->getIsAudoResend());
    QSignalSpy statuses(facade(), &EkMessage::onGetMessageStatus);
    facade()->sendMessage(message());
    QCOMPARE(statuses.count(), 1);
    QCOMPARE(statuses.at(0).at(0).value<EkMessageStatusArgs>().status, 0);
    QVERIFY(d()->pendingMessages.isEmpty());
    QVERIFY(!d()->resendTimer.isActive());
    QVERIFY(flush());
    QCOMPARE(requests(20).size(), 1);
}

void TestEkMessage::sameUuidTwiceKeepsTheSecond()
{
    const QUuid uuid = QUuid::createUuid();
    facade()->sendMessage(message(uuid, QStringLiteral("one")));
    EkMessageArgs second = message(uuid, QStringLiteral("two"));
    second.setTag(2); // one resend left
    facade()->sendMessage(second);
    QCOMPARE(d()->pendingMessages.size(), 1);
    QCOMPARE(d()->pendingMessages.first().msg, QStringLiteral("two"));
    QCOMPARE(d()->pendingMessages.first().getTag(), 2);

    QTRY_VERIFY_WITH_TIMEOUT(d()->pendingMessages.isEmpty(), 6 * resendInterval());
    QVERIFY(flush());
    QStringList texts;
    for (const QByteArray &packet : requests(20))
        texts << SentMessage(packet).msg;
    QCOMPARE(texts, QStringList({ "one", "two", "two" }));
}

void TestEkMessage::extraMapWinsOverTheList()
{
    facade()->setIsAutoResend(false);
    EkMessageArgs args = message();
    args.extraMap = { { QStringLiteral("b"), QStringLiteral("2") }, { QStringLiteral("a"), QStringLiteral("1") } };
    args.setExtraList({ QStringLiteral("x") });
    args.type = 5;
    facade()->sendMessage(args);
    QVERIFY(flush());
    QCOMPARE(requests(20).size(), 1);
    const SentMessage sent(requests(20).first());
    QCOMPARE(sent.extra, QStringList({ "a", "1", "b", "2" }));
    QCOMPARE(sent.type, quint8(5));
    QCOMPARE(sent.toEkid, kPeer);
    QCOMPARE(sent.msg, QStringLiteral("hello"));
    // The caller's record is not changed.
    QCOMPARE(args.extraList, QStringList { QStringLiteral("x") });
}

void TestEkMessage::requestThatCannotBeBuiltIsNotSent()
{
    QSignalSpy statuses(facade(), &EkMessage::onGetMessageStatus);
    EkMessageArgs args = message();
    // Device identifiers whose JSON does not fit its 16-bit length.
    for (int i = 0; i < 70; ++i)
        args.uuidList << QString(1000, QLatin1Char('d'));
    facade()->sendMessage(args);
    QCOMPARE(statuses.count(), 1);
    QCOMPARE(statuses.at(0).at(0).value<EkMessageStatusArgs>().status, 6);
    QVERIFY(d()->pendingMessages.isEmpty());
    QVERIFY(flush());
    QCOMPARE(requests(20).size(), 0);
}

void TestEkMessage::unansweredWhileTheLinkAnswersEndsAsNotSent_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("one message") << 1;
    QTest::newRow("a burst") << 20;
}

// The service takes messages and answers none of them while it answers everything else (its
// heartbeats): it is tried with one copy a wait, whatever the burst (the first copy of each and at
// most one a wait), and each message still ends as not sent after its fourth wait. Answered late,
// every message reports the service's receipt after all: it did arrive.
void TestEkMessage::unansweredWhileTheLinkAnswersEndsAsNotSent()
{
    QFETCH(int, count);
    QTimer alive;
    connect(&alive, &QTimer::timeout, this, [this] {
        if (m_connection)
            m_sub->writeFrame(m_connection, heartbeatAnswer());
    });
    alive.start(resendInterval() / 8);
    QVERIFY(flush());
    QSignalSpy statuses(facade(), &EkMessage::onGetMessageStatus);
    QElapsedTimer sending;
    sending.start();
    for (int i = 0; i < count; ++i)
        facade()->sendMessage(message());
    QTRY_COMPARE_WITH_TIMEOUT(statuses.count(), 2 * count, 30 * resendInterval());
    // Eight waits and the checks' granularity; twelve are a minute at real timings.
    QVERIFY2(sending.elapsed() < 12 * resendInterval(), qPrintable(QString::number(sending.elapsed())));
    for (int i = count; i < statuses.count(); ++i)
        QCOMPARE(statuses.at(i).at(0).value<EkMessageStatusArgs>().status, 6);
    QVERIFY(flush());
    const QList<QByteArray> copies = requests(20);
    QSet<QUuid> messages;
    for (const QByteArray &packet : copies)
        messages.insert(SentMessage(packet).uuid);
    QCOMPARE(messages.size(), count);
    // One probe a wait: seven waits before the last one gives up (an eighth when the first copies
    // left across a wait's edge), or fewer where the probes spend every message's three copies.
    const int probes = copies.size() - count;
    QVERIFY2(probes >= qMin(3 * count, 7) && probes <= qMin(3 * count + 1, 8), qPrintable(QString::number(probes)));
    QVERIFY(d()->pendingMessages.isEmpty());

    for (const QUuid &uuid : qAsConst(messages)) {
        SentMessage sent(copies.first());
        sent.uuid = uuid;
        m_sub->writeFrame(m_connection, serviceReceipt(sent, 0, 1));
    }
    QTRY_COMPARE(statuses.count(), 3 * count);
    for (int i = 2 * count; i < statuses.count(); ++i)
        QCOMPARE(statuses.at(i).at(0).value<EkMessageStatusArgs>().status, 2);
}

// The checks of a loaded machine come a little late now and then: the probes to a silent service
// still go one a wait, seven before the burst is given up, and a late probe does not put the next
// ones off. The clock is the test's, each check made by hand.
void TestEkMessage::probesKeepToOneAWaitWhenChecksComeLate()
{
    const int count = 20;
    const int tick = resendInterval() / 5;
    const qint64 start = m_clock();
    qint64 nowMs = start;
    d()->clock = [&nowMs] { return nowMs; };
    QVERIFY(flush());
    for (int i = 0; i < count; ++i)
        facade()->sendMessage(message());
    d()->resendTimer.stop();
    QVERIFY(flush());
    for (int check = 1; check < 100 && !d()->pendingMessages.isEmpty(); ++check) {
        nowMs = start + check * tick + (check % 3 == 0 ? tick / 8 : 0);
        d()->slot_onTimer();
        QVERIFY(flush());
    }
    QVERIFY(d()->pendingMessages.isEmpty());
    QCOMPARE(requests(20).size() - count, 7);
}

// The service answers nothing and its connection drops: the copies that went on it may be lost
// with it, so each message goes once again on the next connection (the one probe a wait opens
// it), not only the probe; answered there, every message ends as passed on.
void TestEkMessage::copiesLostWithTheConnectionGoAgainOnTheNext()
{
    const int count = 10;
    QVERIFY(flush());
    QHash<QTcpSocket *, QSet<QUuid>> copiesOn;
    m_sub->setAnswerer([&](LoopbackServer &, const QByteArray &packet, QTcpSocket *connection) {
        if (connection)
            m_connection = connection;
        if (connection && subCommandOf(packet) == 20)
            copiesOn[connection].insert(SentMessage(packet).uuid);
    });
    QSignalSpy statuses(facade(), &EkMessage::onGetMessageStatus);
    for (int i = 0; i < count; ++i)
        facade()->sendMessage(message());
    QTRY_VERIFY(copiesOn.value(m_connection).size() == count);
    QTcpSocket *first = m_connection;
    m_sub->closeConnections();
    QTRY_VERIFY_WITH_TIMEOUT(m_connection != first && copiesOn.value(m_connection).size() == count, 20 * resendInterval());
    for (const QUuid &uuid : copiesOn.value(m_connection)) {
        SentMessage sent(requests(20).first());
        sent.uuid = uuid;
        m_sub->writeFrame(m_connection, serviceReceipt(sent, 0, 1));
    }
    const auto passedOn = [&statuses] {
        int passed = 0;
        for (const QList<QVariant> &emitted : qAsConst(statuses))
            passed += emitted.at(0).value<EkMessageStatusArgs>().status == 2 ? 1 : 0;
        return passed;
    };
    QTRY_COMPARE(passedOn(), count);
    QVERIFY(d()->pendingMessages.isEmpty());
}

// A burst meets a service that answers nothing while it works through what it read (one resend
// interval and a bit): one copy goes again to try it, not every copy whose wait ran out; the
// receipts that then come end every message.
void TestEkMessage::aBusyServiceGetsOneCopyAgain()
{
    const int burst = 50;
    QVERIFY(flush());
    // Five seconds a wait, so that the receipts come well within the second one.
    EkTimings::setScale(1.0);
    QSignalSpy statuses(facade(), &EkMessage::onGetMessageStatus);
    for (int i = 0; i < burst; ++i)
        facade()->sendMessage(message());
    QTRY_VERIFY_WITH_TIMEOUT(requests(20).size() > burst, 3 * resendInterval());
    QSet<QUuid> answered;
    for (const QByteArray &packet : requests(20)) {
        const SentMessage sent(packet);
        if (!answered.contains(sent.uuid)) {
            answered.insert(sent.uuid);
            m_sub->writeFrame(m_connection, serviceReceipt(sent, 0, 1));
        }
    }
    const auto ended = [&statuses] {
        int count = 0;
        for (const QList<QVariant> &emitted : qAsConst(statuses))
            count += emitted.at(0).value<EkMessageStatusArgs>().status == 2 ? 1 : 0;
        return count;
    };
    QTRY_COMPARE_WITH_TIMEOUT(ended(), burst, resendInterval());
    QVERIFY(d()->pendingMessages.isEmpty());
    QVERIFY(flush());
    QCOMPARE(requests(20).size(), burst + 1);
}

// A service busy for three waits at a time, twice, with one answer between (to the first message it
// read): one probe copy a wait, and no message is given up, for no silence lasts eight waits; the
// receipts that then come end every message.
void TestEkMessage::aServiceSilentAgainAndAgainGivesNothingUp()
{
    const int burst = 30;
    QVERIFY(flush());
    // Half a second a wait: the answers come well before a fourth wait of silence.
    EkTimings::setScale(0.1);
    QSignalSpy statuses(facade(), &EkMessage::onGetMessageStatus);
    for (int i = 0; i < burst; ++i)
        facade()->sendMessage(message());
    const auto answer = [this](const QByteArray &packet) {
        m_sub->writeFrame(m_connection, serviceReceipt(SentMessage(packet), 0, 1));
    };
    QTRY_COMPARE_WITH_TIMEOUT(requests(20).size(), burst + 3, 8 * resendInterval());
    answer(requests(20).first());
    QTRY_COMPARE_WITH_TIMEOUT(requests(20).size(), burst + 6, 8 * resendInterval());
    QSet<QUuid> answered;
    for (const QByteArray &packet : requests(20)) {
        if (!answered.contains(SentMessage(packet).uuid)) {
            answered.insert(SentMessage(packet).uuid);
            answer(packet);
        }
    }
    QCOMPARE(answered.size(), burst);
    const auto count = [&statuses](int status) {
        int found = 0;
        for (const QList<QVariant> &emitted : qAsConst(statuses))
            found += emitted.at(0).value<EkMessageStatusArgs>().status == status ? 1 : 0;
        return found;
    };
    QTRY_COMPARE(count(2), burst);
    QCOMPARE(count(6), 0);
    QVERIFY(flush());
    QCOMPARE(requests(20).size(), burst + 6);
}

// A burst the service works through slowly, in order, answering a message every quarter of a
// wait (the whole burst takes twelve waits): no copy goes twice, but the one it passed without an
// answer goes once again, a wait after the answer before it, and is answered then.
void TestEkMessage::aBurstAnsweredSlowlyInOrderCostsNoCopies()
{
    const int burst = 50;
    const int skipped = 20;
    QVERIFY(flush());
    QSignalSpy statuses(facade(), &EkMessage::onGetMessageStatus);
    for (int i = 0; i < burst; ++i)
        facade()->sendMessage(message());
    QTRY_COMPARE_WITH_TIMEOUT(requests(20).size(), burst, 3 * resendInterval());
    // Each copy in the order taken; the first copy of one message gets no answer.
    int next = 0;
    QTimer service;
    connect(&service, &QTimer::timeout, this, [&] {
        const QList<QByteArray> taken = requests(20);
        if (next >= taken.size())
            return;
        if (next != skipped)
            m_sub->writeFrame(m_connection, serviceReceipt(SentMessage(taken.at(next)), 0, 1));
        ++next;
    });
    service.start(resendInterval() / 4);
    const auto ended = [&statuses] {
        int count = 0;
        for (const QList<QVariant> &emitted : qAsConst(statuses))
            count += emitted.at(0).value<EkMessageStatusArgs>().status == 2 ? 1 : 0;
        return count;
    };
    QTRY_COMPARE_WITH_TIMEOUT(ended(), burst, 30 * resendInterval());
    QVERIFY(d()->pendingMessages.isEmpty());
    QVERIFY(flush());
    const QList<QByteArray> taken = requests(20);
    QCOMPARE(taken.size(), burst + 1);
    QCOMPARE(SentMessage(taken.last()).uuid, SentMessage(taken.at(skipped)).uuid);
}

void TestEkMessage::aMessageEndsOnce_data()
{
    QTest::addColumn<bool>("givenUp"); // no answer: resent three times, then not sent (6)
    QTest::addColumn<QList<int>>("expected");
    QTest::newRow("receipts after giving up") << true << QList<int> { 0, 6, 4, 1 };
    QTest::newRow("service receipt twice") << false << QList<int> { 0, 2, 1 };
}

// A message given up that the service answers late after all reports the service's receipt and
// then the peer's: it arrived. One taken by the service reports its second service receipt not at
// all; the peer's receipt still follows.
void TestEkMessage::aMessageEndsOnce()
{
    QFETCH(bool, givenUp);
    QFETCH(QList<int>, expected);
    QList<SentMessage> sent;
    const bool answer = !givenUp;
    m_sub->setAnswerer([&](LoopbackServer &server, const QByteArray &packet, QTcpSocket *connection) {
        if (connection)
            m_connection = connection;
        if (subCommandOf(packet) != 20)
            return;
        sent << SentMessage(packet);
        if (answer)
            server.writeFrame(connection, serviceReceipt(sent.last(), 0, 1));
    });
    if (answer)
        EkTimings::setScale(1.0);
    QSignalSpy statuses(facade(), &EkMessage::onGetMessageStatus);
    const EkMessageArgs args = message();
    facade()->sendMessage(args);
    QTRY_COMPARE_WITH_TIMEOUT(statuses.count(), 2, 20 * resendInterval());
    QVERIFY(!sent.isEmpty());
    // Late or repeated: the service's receipt, then the peer's.
    m_sub->writeFrame(m_connection, serviceReceipt(sent.first(), 0, 0));
    m_sub->writeFrame(m_connection, peerReceipt(sent.first(), 0));
    // A second message's receipt behind them shows they were read.
    QSignalSpy later(facade(), &EkMessage::onGetMessageStatus);
    const EkMessageArgs marker = message();
    facade()->setIsAutoResend(false);
    facade()->sendMessage(marker);
    QTRY_VERIFY(sent.size() >= 2 && sent.last().uuid == marker.uuid);
    m_sub->writeFrame(m_connection, serviceReceipt(sent.last(), 0, 0));
    QTRY_VERIFY(std::any_of(later.cbegin(), later.cend(), [&](const QList<QVariant> &signal) {
        const EkMessageStatusArgs status = signal.at(0).value<EkMessageStatusArgs>();
        return status.uuid == marker.uuid && (status.status == 2 || status.status == 4);
    }));
    QList<int> reported;
    for (const QList<QVariant> &signal : statuses) {
        const EkMessageStatusArgs status = signal.at(0).value<EkMessageStatusArgs>();
        if (status.uuid == args.uuid)
            reported << status.status;
    }
    QCOMPARE(reported, expected);
}

void TestEkMessage::receivedMessage()
{
    QVERIFY(flush()); // opens the sub connection the far end pushes on
    QVERIFY(m_connection);
    QSignalSpy messages(facade(), &EkMessage::onGetMessage);
    const QUuid uuid = QUuid::createUuid();
    EkWireWriter extra;
    for (const char *item : { "alpha", "one", "beta" })
        extra.text32(item);
    m_sub->writeFrame(m_connection,
        EkWireWriter()
            .u8(87)
            .u32(kPeer)
            .u8(20)
            .i32(0)
            .u32(3000000000u)
            .uuid(uuid)
            .text32("hi there")
            .u8(9)
            .f64(42736.5)
            .text32(extra.packet())
            .text8("dev-1")
            .text16("{\"sign\":1}")
            .packet());
    QTRY_COMPARE(messages.count(), 1);
    const EkMessageArgs received = messages.at(0).at(0).value<EkMessageArgs>();
    QCOMPARE(received.sender, static_cast<EkObject *>(facade()));
    QCOMPARE(received.contact.ekid, kPeer);
    QCOMPARE(received.uuid, uuid);
    QCOMPARE(received.msgid, QStringLiteral("dev-1"));
    QCOMPARE(received.type, 9);
    QCOMPARE(received.msg, QStringLiteral("hi there"));
    QCOMPARE(received.sendDate, EkUtils::doubleToDateTime(42736.5));
    QCOMPARE(received.toEkid, QStringLiteral("3000000000"));
    QCOMPARE(received.sign, 1);
    QCOMPARE(received.status, 8);
    QCOMPARE(received.extraList, QStringList({ "alpha", "one", "beta" }));
    const QMap<QString, QString> map { { QStringLiteral("alpha"), QStringLiteral("one") },
        { QStringLiteral("beta"), {} } };
    QCOMPARE(received.extraMap, map);
}

// The service passes a message on again when it did not get the acknowledgement: on the
// connection that brought it, a repeat before the program's acknowledgement is not handed on (the
// program has it; one it could not store comes again on the next connection, as
// tst_chatwriterefusal shows); after the acknowledgement it is acknowledged again and not handed
// on.
void TestEkMessage::aRepeatIsHandedOnUntilAcknowledged()
{
    QVERIFY(flush());
    QVERIFY(m_connection);
    QSignalSpy messages(facade(), &EkMessage::onGetMessage);
    const auto pushed = [](quint32 from, const QUuid &uuid, const QByteArray &text) {
        return EkWireWriter()
            .u8(87)
            .u32(from)
            .u8(20)
            .i32(0)
            .u32(kOwnAccount)
            .uuid(uuid)
            .text32(text)
            .u8(0)
            .f64(42736.5)
            .text32(QByteArray())
            .text8("dev-1")
            .text16("{}")
            .packet();
    };
    const QUuid uuid = QUuid::createUuid();
    m_sub->writeFrame(m_connection, pushed(kPeer, uuid, "first"));
    m_sub->writeFrame(m_connection, pushed(kPeer, uuid, "first, before its receipt"));
    // A mark behind the repeat shows it was read.
    m_sub->writeFrame(m_connection, pushed(kPeer + 2, QUuid::createUuid(), "mark"));
    QTRY_COMPARE(messages.count(), 2);
    const int receipts = requests(18).size();
    facade()->sendCCReply(kPeer, 0, uuid, QStringLiteral("dev-1"));
    m_sub->writeFrame(m_connection, pushed(kPeer, uuid, "first, stored"));
    // The same uuid from another sender is another message.
    m_sub->writeFrame(m_connection, pushed(kPeer + 1, uuid, "other sender"));
    QTRY_COMPARE(messages.count(), 3);
    QStringList texts;
    for (const QList<QVariant> &signal : messages)
        texts << signal.at(0).value<EkMessageArgs>().msg;
    QCOMPARE(texts, QStringList({ "first", "mark", "other sender" }));
    // The program's acknowledgement, and the library's own for the repeat.
    QTRY_COMPARE(requests(18).size(), receipts + 2);
    for (const QByteArray &packet : requests(18).mid(receipts)) {
        EkWireReader receipt(packet, 14);
        QCOMPARE(receipt.u32(), kPeer);
        QCOMPARE(receipt.u8(), quint8(0));
        QCOMPARE(receipt.uuid(), uuid);
    }
}

void TestEkMessage::receiptToThePeerAndHistory()
{
    const QUuid uuid = QUuid::createUuid();
    facade()->sendCCReply(kPeer, 2, uuid, QStringLiteral("dev-1"));
    // A device text beyond its length byte: nothing goes out.
    facade()->sendCCReply(kPeer, 2, uuid, QString(256, QLatin1Char('d')));
    m_sub->setAnswerer([](LoopbackServer &server, const QByteArray &packet, QTcpSocket *connection) {
        if (connection && subCommandOf(packet) == 29)
            server.writeFrame(
                connection, EkWireWriter().u8(87).u32(kOwnAccount).u8(29).u32(7).text16("{\"result\":0}").packet());
    });
    QSignalSpy history(facade(), &EkMessage::recvRoamMsg);
    facade()->getRoamMessage({ { QStringLiteral("toekid"), kPeer }, { QStringLiteral("count"), 20 } });
    QTRY_COMPARE(history.count(), 1);
    const QVariantMap answer = history.at(0).at(0).toMap();
    QCOMPARE(answer.value(QStringLiteral("result")), QVariant(0));
    QCOMPARE(answer.value(QStringLiteral("orgid")), QVariant(7u));

    QCOMPARE(requests(18).size(), 1);
    EkWireReader receipt(requests(18).first(), 14);
    QCOMPARE(receipt.u32(), kPeer);
    QCOMPARE(receipt.u8(), quint8(2));
    QCOMPARE(receipt.uuid(), uuid);
    QCOMPARE(receipt.text8(), QByteArray("dev-1"));
    QCOMPARE(requests(29).size(), 1);
    QVERIFY(requests(29).first().contains("\"toekid\": \"3000000000\""));
}

void TestEkMessage::aBacklogRepeatedOldestFirstIsRemembered_data()
{
    QTest::addColumn<int>("backlog");
    QTest::newRow("12,000") << 12000;
    // Where a memory of the last 100,000 forgot each message just before its repeat.
    QTest::newRow("110,000") << 110000;
}

// The service passes on again every message whose receipt it did not take, oldest first; each
// repeat is stored anew (acknowledged again). The memory the library keeps of the messages it
// received (as EkMessagePrivate makes it) still has every one of them when its repeat comes.
// bench_messages does it with the service at 110,000 and 1,000,000.
void TestEkMessage::aBacklogRepeatedOldestFirstIsRemembered()
{
    QFETCH(int, backlog);
    EkRecentMessages<int> memory(EkMessagePrivate::RememberedMs);
    QVector<EkMessageKey> keys;
    keys.reserve(backlog);
    for (int i = 0; i < backlog; ++i) {
        keys.append({ kPeer, QUuid::createUuid() });
        memory.insert(keys.last(), 1);
    }
    int forgotten = 0;
    for (const EkMessageKey &key : qAsConst(keys)) {
        if (!memory.find(key))
            ++forgotten;
        memory.insert(key, 1);
    }
    QCOMPARE(forgotten, 0);
    QCOMPARE(memory.size(), backlog);
}

// A day of steady traffic, 100,000 messages: the memory keeps no more than its capacity and what
// came within the repeat window (it kept all 100,000 before), and every message of that window is
// still known.
void TestEkMessage::aDayOfMessagesIsBoundedByCountAndWindow()
{
    using Memory = EkRecentMessages<int>;
    qint64 now = 0;
    Memory memory(EkMessagePrivate::RememberedMs, [&now] { return now; });
    const int count = 100000;
    const qint64 stepMs = EkMessagePrivate::RememberedMs / count;
    const int inWindow = int(Memory::WindowMs / stepMs);
    QVector<EkMessageKey> keys;
    keys.reserve(count);
    int largest = 0;
    for (int i = 0; i < count; ++i) {
        keys.append({ kPeer, QUuid::createUuid() });
        memory.insert(keys.last(), i);
        largest = qMax(largest, memory.size());
        now += stepMs;
    }
    QVERIFY2(largest <= Memory::Capacity + Memory::Capacity / 4 + inWindow, qPrintable(QString::number(largest)));
    for (int i = count - inWindow; i < count; ++i)
        QVERIFY2(memory.find(keys.at(i)) && *memory.find(keys.at(i)) == i, qPrintable(QString::number(i)));
}

// A message is remembered for a day after it was last stored, then forgotten; what has expired is
// dropped as the memory goes on.
void TestEkMessage::messagesAreRememberedForADay()
{
    qint64 now = 0;
    const qint64 day = EkMessagePrivate::RememberedMs;
    EkRecentMessages<int> memory(day, [&now] { return now; });
    const EkMessageKey first { kPeer, QUuid::createUuid() };
    const EkMessageKey second { kPeer, QUuid::createUuid() };
    const EkMessageKey other { kPeer + 1, first.uuid };
    memory.insert(first, 1);
    QVERIFY(!memory.find(other));
    now = day - 1000;
    QVERIFY(memory.find(first));
    memory.insert(second, 2);
    now = day;
    QVERIFY(!memory.find(first));
    QCOMPARE(*memory.find(second), 2);
    // Stored again, a message is kept a day from then.
    memory.insert(second, 3);
    now = 2 * day - 1000;
    QCOMPARE(*memory.find(second), 3);
    QCOMPARE(memory.size(), 2);
    memory.insert(first, 4);
    QCOMPARE(memory.size(), 2);
    QCOMPARE(*memory.find(first), 4);
    now = 3 * day;
    memory.insert(other, 5);
    QCOMPARE(memory.size(), 1);
    QVERIFY(!memory.find(first) && !memory.find(second));
}

EK_TEST_GUILESS_MAIN(TestEkMessage)
#include "tst_ekmessage.moc"
