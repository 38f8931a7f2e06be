#include "ektest.h"
#include "testscene.h"
#include "harness.h"
#include "listedfoldersteps.h"
#include "orgsteps.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QUuid>

// An online file offered between two clients waits for the person who receives it, whichever
// transfer stack each side runs (the widget interface's pooled manager, the QML interface's
// per-transfer sessions) and whether the file server relays it or the two clients link directly.
// Each side is a test peer against the stand-in.
namespace {

const QString kPassword = QStringLiteral("offer-seed");
// Time-outs at half their length: the direct link's attempts keep their room on a loaded machine.
const double kTimingScale = 0.5;
// The longest watch either stack runs on an online transfer, scaled: its wait for the peer
// (15000 ms nominal); the pooled stack's watch on a silent link is 12000 ms.
const int kLongestWatchMs = int(15000 * kTimingScale);
const int kWaitMs = 60000;

const int kOnlineDirect = 0;
const int kOnlineRelayed = 1;
const int kStatusFinished = 4;
const int kStatusCancelled = 5;
const int kStatusFailed = 6;
const int kStatusSwitched = 8;
const int kStatusOnlineLoggedIn = 9;
// A peer's cancel, as the other side hears it: the sender's, the receiver's.
const int kResultSenderCancelled = 7;
const int kResultReceiverCancelled = 8;

// The transfer stack of an interface, as the test peer reaches it.
enum Stack { Pooled, PerTransfer };

QString signalOf(Stack stack)
{
    return stack == Pooled ? QStringLiteral("EKFileTransferManager.sigTranferDataChanged")
                           : QStringLiteral("EkFileTrans.onTransStatusChanged");
}

int idOf(Stack stack, const QJsonObject &record)
{
    return stack == Pooled ? int(record.value(QStringLiteral("nTransferId")).toDouble(-1))
                           : record.value(QStringLiteral("transId")).toInt(-1);
}

int statusOf(Stack stack, const QJsonObject &record)
{
    return record.value(stack == Pooled ? QStringLiteral("eStatus") : QStringLiteral("status")).toInt(-1);
}

int resultOf(Stack stack, const QJsonObject &record)
{
    return record.value(stack == Pooled ? QStringLiteral("eResult") : QStringLiteral("result")).toInt(-1);
}

bool isFinal(int status)
{
    return status == kStatusFinished || status == kStatusCancelled || status == kStatusFailed
        || status == kStatusSwitched;
}

QJsonValue callResult(PeerProcess &peer, const QString &method, const QJsonArray &args)
{
    const PeerReply reply = peer.invoke(method, args);
    if (!reply.ok())
        qWarning().noquote() << method << reply.describe();
    return reply.result;
}

// One side of an offer: a peer, its stack and its transfer.
struct Side
{
    PeerProcess *peer = nullptr;
    Stack stack = Pooled;
    int id = -1;

    // The first report of the transfer that accept() takes, as far as the peer has written.
    QJsonObject reported(const std::function<bool(const QJsonObject &)> &accept) const
    {
        for (const QJsonObject &line : peer->lines()) {
            if (line.value(QStringLiteral("signal")).toString() != signalOf(stack))
                continue;
            const QJsonObject record = line.value(QStringLiteral("args")).toArray().at(0).toObject();
            if (idOf(stack, record) == id && accept(record))
                return record;
        }
        return QJsonObject();
    }

    QJsonObject end() const
    {
        return reported([this](const QJsonObject &r) { return isFinal(statusOf(stack, r)); });
    }

    bool reaches(int status) const
    {
        return EkTest::waitUntil(
            [&] { return !reported([&](const QJsonObject &r) { return statusOf(stack, r) == status; }).isEmpty(); },
            kWaitMs);
    }

    QJsonObject awaitEnd() const
    {
        QJsonObject last;
        EkTest::waitUntil([&] { return !(last = end()).isEmpty(); }, kWaitMs);
        return last;
    }

    int endStatus() const { return statusOf(stack, end()); }
    int endResult() const { return resultOf(stack, end()); }
    int endLeftOut() const { return end().value(stack == Pooled ? QStringLiteral("nLeftOut") : QStringLiteral("leftOut")).toInt(-1); }
    qint64 endTotal() const
    {
        return qint64(end().value(stack == Pooled ? QStringLiteral("nTotalSize") : QStringLiteral("totalBytes")).toDouble(-1));
    }
};

const struct
{
    const char *name;
    Stack stack;
} kStacks[] = { { "widget", Pooled }, { "qml", PerTransfer } };

const struct
{
    const char *name;
    int type;
} kPaths[] = { { "direct", kOnlineDirect }, { "relayed", kOnlineRelayed } };

QString describe(const Side &side)
{
    const QJsonObject end = side.end();
    return end.isEmpty() ? QStringLiteral("running")
                         : QString::fromUtf8(QJsonDocument(end).toJson(QJsonDocument::Compact));
}

} // namespace

class TestOnlineOffers : public EkTest::CleanStart
{
    Q_OBJECT

private slots:
    void unansweredOffersWaitForThePerson();
    void offerGivenUpEndsBothSidesAlike_data();
    void offerGivenUpEndsBothSidesAlike();
    void entriesLeftOutAreToldToTheReceiver_data();
    void entriesLeftOutAreToldToTheReceiver();
    void entryWrittenToWhileSentIsNotCalledComplete_data();
    void entryWrittenToWhileSentIsNotCalledComplete();
    void entryWrittenToOnceSentWholeEndsBothSidesAlike_data();
    void entryWrittenToOnceSentWholeEndsBothSidesAlike();
    void offerTakenAsTheDirectLinkComesArrives_data();
    void offerTakenAsTheDirectLinkComesArrives();
    void folderMovedToTheLinkBetweenEntriesArrives_data();
    void folderMovedToTheLinkBetweenEntriesArrives();

    void cleanup() { m_pair.harness.reset(); }

private:
    // A row per pair of stacks and path; with ends, one per way the offer is given up.
    void addPairs(bool ends = false);
    // A row per pair of stacks, on one path.
    static void addPairsOn(int type);
    // The stand-in and the two peers signed in: the pair's sender and receiver on the row's stacks.
    void startPair();
    void startPair(int senderStack, int receiverStack, int type);
    // The sender offers a file of that size, the receiver is told of it; both logged in to the
    // file server (status 9) and, on the direct path unless not asked to wait, moved to their
    // direct link.
    void offer(qint64 size, bool untilDirect = true);
    // The same for a file or folder of the sender's, the receiver's copy at m_pair.target.
    void offer(const QString &path, const QString &remoteName, bool untilDirect = true);
    bool accept(const Side &receiver);
    // The receiver accepts; both sides end done.
    void acceptUntilBothFinish();
    static bool cancel(const Side &side);
    static qint64 entryBeyondTheSendersBuffers();
    // The sender offers big/ with data.bin of that size and the receiver takes it while the file
    // server holds what is relayed past 100000 bytes (the hold's arguments); once withTheServer
    // holds for what the server has of it (relayed and held bytes), data.bin is written over in
    // place, larger, and the hold is let go. The listed MD5; empty after a failed step.
    QString writeOverWhileHeld(
        qint64 size, const QString &hold, const std::function<bool(qint64, qint64)> &withTheServer);

    // The row's stand-in and peers, and what it offered; a pair started and offered can be put
    // aside while the next one is.
    struct Pair
    {
        std::unique_ptr<Harness> harness;
        Side sender;
        Side receiver;
        int type = kOnlineDirect;
        QString target;
        QString md5;
        QString name;
        int logFrom = 0;
    };
    Pair setAside(const QString &name);

    Pair m_pair;
};

void TestOnlineOffers::addPairs(bool ends)
{
    QTest::addColumn<int>("senderStack");
    QTest::addColumn<int>("receiverStack");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("byReceiver");
    for (const auto &from : kStacks) {
        for (const auto &to : kStacks) {
            for (const auto &path : kPaths) {
                if (!ends) {
                    QTest::addRow("%s to %s, %s", from.name, to.name, path.name)
                        << int(from.stack) << int(to.stack) << path.type << false;
                    continue;
                }
                for (const bool byReceiver : { true, false }) {
                    QTest::addRow("%s to %s, %s, %s", from.name, to.name, path.name,
                        byReceiver ? "declined" : "withdrawn")
                        << int(from.stack) << int(to.stack) << path.type << byReceiver;
                }
            }
        }
    }
}

void TestOnlineOffers::addPairsOn(int type)
{
    QTest::addColumn<int>("senderStack");
    QTest::addColumn<int>("receiverStack");
    QTest::addColumn<int>("type");
    for (const auto &from : kStacks) {
        for (const auto &to : kStacks)
            QTest::addRow("%s to %s", from.name, to.name) << int(from.stack) << int(to.stack) << type;
    }
}

void TestOnlineOffers::startPair()
{
    QFETCH(int, senderStack);
    QFETCH(int, receiverStack);
    QFETCH(int, type);
    startPair(senderStack, receiverStack, type);
}

void TestOnlineOffers::startPair(int senderStack, int receiverStack, int type)
{
    m_pair.harness = std::make_unique<Harness>();
    const QString failure = OrgSteps::startForFiles(
        *m_pair.harness, { QStringLiteral("zhangwei"), QStringLiteral("wangfang") }, kPassword, kTimingScale);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    m_pair.sender = { &m_pair.harness->peer(0), Stack(senderStack) };
    m_pair.receiver = { &m_pair.harness->peer(1), Stack(receiverStack) };
    m_pair.type = type;
}

TestOnlineOffers::Pair TestOnlineOffers::setAside(const QString &name)
{
    m_pair.name = name;
    m_pair.logFrom = m_pair.harness->server().logLines().size();
    return std::move(m_pair);
}

void TestOnlineOffers::offer(qint64 size, bool untilDirect)
{
    const QJsonObject file = callResult(
        *m_pair.sender.peer, QStringLiteral("peer.writeFile"), { QStringLiteral("offer.bin"), double(size), 7 })
                                 .toObject();
    m_pair.md5 = file.value(QStringLiteral("md5")).toString();
    offer(file.value(QStringLiteral("path")).toString(), m_pair.md5, untilDirect);
}

void TestOnlineOffers::offer(const QString &path, const QString &remoteName, bool untilDirect)
{
    Side &sender = m_pair.sender;
    Side &receiver = m_pair.receiver;
    const int type = m_pair.type;
    m_pair.target = receiver.peer->home() + QLatin1Char('/') + QFileInfo(path).fileName();
    const QString uuid = QUuid::createUuid().toString();
    const int fromLine = m_pair.harness->server().logLines().size();

    sender.id = sender.stack == Pooled
        ? callResult(*sender.peer, QStringLiteral("EKFileTransferManager.uploadFile"), { path, uuid, type }).toInt(-1)
        : callResult(*sender.peer, QStringLiteral("EkFileTrans.uploadFile"), { path, QString(), uuid, type }).toInt(-1);
    QVERIFY(sender.id >= 0);
    QVERIFY2(sender.reaches(kStatusOnlineLoggedIn), qPrintable(describe(sender)));
    receiver.id = receiver.stack == Pooled
        ? callResult(*receiver.peer, QStringLiteral("EKFileTransferManager.downloadFile"),
            { m_pair.target, uuid, true, remoteName, type })
              .toInt(-1)
        : callResult(
            *receiver.peer, QStringLiteral("EkFileTrans.downloadFile"), { true, remoteName, m_pair.target, uuid, type })
              .toInt(-1);
    QVERIFY(receiver.id >= 0);
    QVERIFY2(receiver.reaches(kStatusOnlineLoggedIn), qPrintable(describe(receiver)));
    if (type == kOnlineDirect && untilDirect) {
        // Both sides leave the server once their direct link is greeted.
        const QRegularExpression logout(QStringLiteral("^file logout ekid="));
        QVERIFY(EkTest::waitUntil(
            [&] {
                int count = 0;
                const QStringList lines = m_pair.harness->server().logLines();
                for (int i = fromLine; i < lines.size(); ++i)
                    count += logout.match(lines.at(i)).hasMatch() ? 1 : 0;
                return count >= 2;
            },
            kWaitMs));
    }
}

bool TestOnlineOffers::accept(const Side &receiver)
{
    const QJsonValue started = receiver.stack == Pooled
        ? callResult(
            *receiver.peer, QStringLiteral("EKFileTransferManager.startOnlineTransfer"), { receiver.id, m_pair.target })
        : callResult(*receiver.peer, QStringLiteral("EkFileTrans.startOnline"), { receiver.id, m_pair.target, false });
    return receiver.stack == Pooled ? started.toBool() : started.toInt() == 1;
}

void TestOnlineOffers::acceptUntilBothFinish()
{
    QVERIFY(accept(m_pair.receiver));
    m_pair.receiver.awaitEnd();
    m_pair.sender.awaitEnd();
    QVERIFY2(m_pair.receiver.endStatus() == kStatusFinished, qPrintable(describe(m_pair.receiver)));
    QVERIFY2(m_pair.sender.endStatus() == kStatusFinished, qPrintable(describe(m_pair.sender)));
}

bool TestOnlineOffers::cancel(const Side &side)
{
    const QJsonValue cancelled = side.stack == Pooled
        ? callResult(*side.peer, QStringLiteral("EKFileTransferManager.cancelTransfer"), { side.id })
        : callResult(*side.peer, QStringLiteral("EkFileTrans.cancel"), { side.id });
    return side.stack == Pooled ? cancelled.toBool() : cancelled.toInt() >= 0;
}

// Nobody accepts for longer than any watch of either stack runs: the offer stays open on both
// sides, and once accepted the file arrives whole, the direct one without the server's relay.
// Every pair of stacks on both paths, each with a stand-in and peers of its own, waits at once.
void TestOnlineOffers::unansweredOffersWaitForThePerson()
{
    const qint64 size = 45 * 32000 + 17;
    std::vector<Pair> pairs;
    for (const auto &from : kStacks) {
        for (const auto &to : kStacks) {
            for (const auto &path : kPaths) {
                startPair(from.stack, to.stack, path.type);
                if (QTest::currentTestFailed())
                    return;
                offer(size);
                if (QTest::currentTestFailed())
                    return;
                pairs.push_back(setAside(QStringLiteral("%1 to %2, %3").arg(from.name, to.name, path.name)));
            }
        }
    }

    // Twice the longest watch on the test's clock after the last offer; an end on any side ends
    // the wait at once.
    const auto ended = [&pairs]() -> const Pair * {
        for (const Pair &pair : pairs) {
            if (!pair.sender.end().isEmpty() || !pair.receiver.end().isEmpty())
                return &pair;
        }
        return nullptr;
    };
    QElapsedTimer waited;
    waited.start();
    EkTest::waitUntil([&] { return ended() != nullptr; }, 2 * kLongestWatchMs);
    const Pair *early = ended();
    QVERIFY2(!early && waited.elapsed() >= 2 * kLongestWatchMs,
        qPrintable(early ? QStringLiteral("%1, unanswered, ended after %2 ms: sender %3, receiver %4")
                               .arg(early->name)
                               .arg(waited.elapsed())
                               .arg(describe(early->sender), describe(early->receiver))
                         : QStringLiteral("the wait ended after %1 ms").arg(waited.elapsed())));

    for (Pair &pair : pairs) {
        m_pair = std::move(pair);
        const QByteArray row = m_pair.name.toUtf8();
        QVERIFY2(accept(m_pair.receiver), row.constData());
        const QJsonObject received = m_pair.receiver.awaitEnd();
        const QJsonObject sent = m_pair.sender.awaitEnd();
        QVERIFY2(statusOf(m_pair.receiver.stack, received) == kStatusFinished,
            qPrintable(m_pair.name + QStringLiteral(": ") + describe(m_pair.receiver)));
        QVERIFY2(statusOf(m_pair.sender.stack, sent) == kStatusFinished,
            qPrintable(m_pair.name + QStringLiteral(": ") + describe(m_pair.sender)));
        const QJsonObject copy
            = callResult(*m_pair.receiver.peer, QStringLiteral("peer.fileInfo"), { m_pair.target }).toObject();
        QVERIFY2(copy.value(QStringLiteral("md5")).toString() == m_pair.md5, row.constData());
        QVERIFY2(qint64(copy.value(QStringLiteral("size")).toDouble()) == size, row.constData());
        const QRegularExpression relayed(QStringLiteral("^file relay action=11 data=[1-9]"));
        const QStringList lines = m_pair.harness->server().logLines().mid(m_pair.logFrom);
        const int relayedChunks = int(std::count_if(
            lines.begin(), lines.end(), [&](const QString &line) { return relayed.match(line).hasMatch(); }));
        QVERIFY2(m_pair.type == kOnlineDirect ? relayedChunks == 0 : relayedChunks > 0,
            qPrintable(QStringLiteral("%1: %2 chunks relayed").arg(m_pair.name).arg(relayedChunks)));
        m_pair.harness.reset();
    }
}

void TestOnlineOffers::offerGivenUpEndsBothSidesAlike_data()
{
    addPairs(true);
}

// The receiver declines the waiting offer, or the sender withdraws it: that side ends cancelled,
// the other as given up by it, on every path between every pair.
void TestOnlineOffers::offerGivenUpEndsBothSidesAlike()
{
    QFETCH(bool, byReceiver);
    startPair();
    if (QTest::currentTestFailed())
        return;
    offer(70000);
    if (QTest::currentTestFailed())
        return;

    const Side &giving = byReceiver ? m_pair.receiver : m_pair.sender;
    const Side &told = byReceiver ? m_pair.sender : m_pair.receiver;
    QVERIFY(cancel(giving));
    giving.awaitEnd();
    told.awaitEnd();
    QVERIFY2(giving.endStatus() == kStatusCancelled, qPrintable(describe(giving)));
    QVERIFY2(told.endStatus() == kStatusFailed
            && told.endResult() == (byReceiver ? kResultReceiverCancelled : kResultSenderCancelled),
        qPrintable(describe(told)));
}

void TestOnlineOffers::entriesLeftOutAreToldToTheReceiver_data()
{
    addPairs();
}

// The sender offers tree/ (a.txt, keep.txt, grown.txt, sub/b.txt, sub/c.txt, sub/d.txt, 5000
// bytes each); before the receiver takes it a.txt and sub/b.txt become links to files outside,
// sub/c.txt another file, and grown.txt is written over in place with 9000 bytes. Both sides end
// done, both records say that 4 entries were left out and that the folder came with 10000 bytes,
// and the receiver has no part of grown.txt.
void TestOnlineOffers::entriesLeftOutAreToldToTheReceiver()
{
    startPair();
    if (QTest::currentTestFailed())
        return;
    QString failure;
    const QJsonArray expected = ListedFolderSteps::writeFolder(*m_pair.sender.peer, &failure);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    offer(m_pair.sender.peer->home() + QStringLiteral("/tree"), QStringLiteral("tree"));
    if (QTest::currentTestFailed())
        return;
    QVERIFY(ListedFolderSteps::changeFolder(m_pair.sender.peer->home()));

    acceptUntilBothFinish();
    if (QTest::currentTestFailed())
        return;
    for (const Side *side : { &m_pair.sender, &m_pair.receiver }) {
        QVERIFY2(side->endLeftOut() == ListedFolderSteps::kChanged, qPrintable(describe(*side)));
        QVERIFY2(side->endTotal() == 10000, qPrintable(describe(*side)));
    }
    const QJsonArray copy = callResult(*m_pair.receiver.peer, QStringLiteral("peer.tree"), { m_pair.target }).toArray();
    QVERIFY2(copy == expected, QJsonDocument(copy).toJson().constData());
}

// Whole chunks, more than the sender can put into its connection while the server reads none of
// it: its own queue of 20 messages, the system's send buffer at its largest and the server's
// side, with room to spare.
qint64 TestOnlineOffers::entryBeyondTheSendersBuffers()
{
    QFile limits(QStringLiteral("/proc/sys/net/ipv4/tcp_wmem"));
    const QList<QByteArray> values
        = limits.open(QIODevice::ReadOnly) ? limits.readAll().simplified().split(' ') : QList<QByteArray>();
    const qint64 sendBuffer = qMax<qint64>(values.value(2).toLongLong(), 4 * 1024 * 1024);
    const qint64 chunk = 32000;
    return (sendBuffer + 4000000) / chunk * chunk + chunk;
}

QString TestOnlineOffers::writeOverWhileHeld(
    qint64 size, const QString &hold, const std::function<bool(qint64, qint64)> &withTheServer)
{
    const QJsonObject file = callResult(
        *m_pair.sender.peer, QStringLiteral("peer.writeFile"), { QStringLiteral("big/data.bin"), double(size), 9 })
                                 .toObject();
    const QString listedMd5 = file.value(QStringLiteral("md5")).toString();
    if (listedMd5.isEmpty()) {
        QTest::qFail("data.bin not written", __FILE__, __LINE__);
        return QString();
    }
    const QString folder = m_pair.sender.peer->home() + QStringLiteral("/big");
    offer(folder, QStringLiteral("big"));
    if (QTest::currentTestFailed())
        return QString();
    DevServerProcess &server = m_pair.harness->server();
    qint64 relayed = 0, held = 0;
    const auto look = [&] {
        const QJsonObject data = server.control(QStringLiteral("file-relayed"));
        relayed = qint64(data.value(QStringLiteral("relayed")).toDouble());
        held = qint64(data.value(QStringLiteral("held")).toDouble());
        return withTheServer(relayed, held);
    };
    QFile data(folder + QStringLiteral("/data.bin"));
    const bool ready = !server.control(QStringLiteral("file-relay-hold ") + hold).contains(QStringLiteral("error"))
        && accept(m_pair.receiver) && EkTest::waitUntil(look, kWaitMs);
    if (!ready) {
        QTest::qFail(
            qPrintable(
                QStringLiteral("held %1: %2 bytes relayed, %3 held of %4").arg(hold).arg(relayed).arg(held).arg(size)),
            __FILE__, __LINE__);
        return QString();
    }
    const bool written
        = data.open(QIODevice::ReadWrite) && data.write(QByteArray(int(size) + 1000, 'n')) == size + 1000;
    data.close();
    if (!written || server.control(QStringLiteral("file-relay-hold off")).contains(QStringLiteral("error"))) {
        QTest::qFail("data.bin not written over, or the hold not let go", __FILE__, __LINE__);
        return QString();
    }
    return listedMd5;
}

void TestOnlineOffers::entryWrittenToWhileSentIsNotCalledComplete_data()
{
    addPairsOn(kOnlineRelayed);
}

// The sender offers big/ with data.bin; the file server keeps back what it relays past the first
// 100000 bytes and reads nothing more from the sender (a link that does not move), so the sender
// stops sending, and meanwhile data.bin is written over in place, larger. Once the data flows
// again, the sender finds the entry changed before its last chunk goes: both sides end failed, and
// the receiver has no data.bin (neither cut nor part old and part new). Only the relayed path can
// be slowed so; the direct link reads the entry through the same code.
void TestOnlineOffers::entryWrittenToWhileSentIsNotCalledComplete()
{
    startPair();
    if (QTest::currentTestFailed())
        return;
    writeOverWhileHeld(
        entryBeyondTheSendersBuffers(), QStringLiteral("100000 stall"), [](qint64, qint64 held) { return held > 0; });
    if (QTest::currentTestFailed())
        return;

    m_pair.receiver.awaitEnd();
    m_pair.sender.awaitEnd();
    QVERIFY2(m_pair.sender.endStatus() == kStatusFailed, qPrintable(describe(m_pair.sender)));
    QVERIFY2(m_pair.receiver.endStatus() == kStatusFailed, qPrintable(describe(m_pair.receiver)));
    QVERIFY(!QFileInfo::exists(m_pair.target + QStringLiteral("/data.bin")));
}

void TestOnlineOffers::entryWrittenToOnceSentWholeEndsBothSidesAlike_data()
{
    QTest::addColumn<int>("senderStack");
    QTest::addColumn<int>("receiverStack");
    QTest::addColumn<int>("type");
    // Only the per-transfer stack sends past what the receiver has acknowledged; the pooled one
    // waits for the receiver every 20 chunks, so its whole entry is never with the server first.
    for (const auto &to : kStacks)
        QTest::addRow("qml to %s", to.name) << int(PerTransfer) << int(to.stack) << kOnlineRelayed;
}

// The sender offers big/ with data.bin (60 chunks); the file server keeps back what it relays
// past the first 100000 bytes but reads on, so every chunk, the last one too, leaves the sender
// as listed. Then data.bin is written over in place and the server lets the chunks go: the
// receiver has the whole entry as it was listed, and its acknowledgements (which carry the
// position it has reached, from the pooled stack) come to a sender whose entry has changed since.
// Both sides end done, and the receiver's data.bin is the listed one.
void TestOnlineOffers::entryWrittenToOnceSentWholeEndsBothSidesAlike()
{
    startPair();
    if (QTest::currentTestFailed())
        return;
    const qint64 size = 60 * 32000;
    const QString listedMd5 = writeOverWhileHeld(
        size, QStringLiteral("100000"), [&](qint64 relayed, qint64 held) { return relayed + held == size; });
    if (QTest::currentTestFailed())
        return;

    m_pair.receiver.awaitEnd();
    m_pair.sender.awaitEnd();
    QVERIFY2(m_pair.receiver.endStatus() == kStatusFinished, qPrintable(describe(m_pair.receiver)));
    QVERIFY2(m_pair.sender.endStatus() == kStatusFinished, qPrintable(describe(m_pair.sender)));
    const QJsonObject copy = callResult(
        *m_pair.receiver.peer, QStringLiteral("peer.fileInfo"), { m_pair.target + QStringLiteral("/data.bin") })
                                 .toObject();
    QCOMPARE(copy.value(QStringLiteral("md5")).toString(), listedMd5);
}

void TestOnlineOffers::offerTakenAsTheDirectLinkComesArrives_data()
{
    addPairs();
}

// Accepted the moment the receiver is logged in, while the direct link is being made: the
// acceptance and the sender's announcement may cross the switch from the server to the link.
// The file arrives whole all the same.
void TestOnlineOffers::offerTakenAsTheDirectLinkComesArrives()
{
    startPair();
    if (QTest::currentTestFailed())
        return;
    const qint64 size = 3 * 32000 + 5;
    offer(size, false);
    if (QTest::currentTestFailed())
        return;
    acceptUntilBothFinish();
    if (QTest::currentTestFailed())
        return;
    const QJsonObject copy
        = callResult(*m_pair.receiver.peer, QStringLiteral("peer.fileInfo"), { m_pair.target }).toObject();
    QCOMPARE(copy.value(QStringLiteral("md5")).toString(), m_pair.md5);
}

void TestOnlineOffers::folderMovedToTheLinkBetweenEntriesArrives_data()
{
    QTest::addColumn<int>("senderStack");
    QTest::addColumn<int>("receiverStack");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("switchAt");
    for (const auto &from : kStacks) {
        for (const auto &to : kStacks) {
            QTest::addRow("%s to %s, receiver first", from.name, to.name)
                << int(from.stack) << int(to.stack) << kOnlineDirect << QStringLiteral("2");
            QTest::addRow("%s to %s, sender first", from.name, to.name)
                << int(from.stack) << int(to.stack) << kOnlineDirect << QStringLiteral("2 ask");
        }
    }
}

// The direct link comes once the receiver has asked for the folder's second entry through the
// server. Receiver first: the sender's answer reaches the server only after the receiver has left
// it, and stays there. Sender first: the ask itself reaches the server only after the sender has
// left it, and stays there. The folder arrives whole all the same, over the link.
void TestOnlineOffers::folderMovedToTheLinkBetweenEntriesArrives()
{
    QFETCH(QString, switchAt);
    startPair();
    if (QTest::currentTestFailed())
        return;
    QVERIFY(!m_pair.harness->server()
                 .control(QStringLiteral("file-direct-at-entry ") + switchAt)
                 .contains(QStringLiteral("error")));
    QString failure;
    ListedFolderSteps::writeFolder(*m_pair.sender.peer, &failure);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    const QString folder = m_pair.sender.peer->home() + QStringLiteral("/tree");
    offer(folder, QStringLiteral("tree"), false);
    if (QTest::currentTestFailed())
        return;

    acceptUntilBothFinish();
    if (QTest::currentTestFailed())
        return;
    QVERIFY(m_pair.harness->server().logLines().filter(QStringLiteral("held across the switch")).size() > 0);
    const QJsonArray sent = callResult(*m_pair.sender.peer, QStringLiteral("peer.tree"), { folder }).toArray();
    const QJsonArray copy = callResult(*m_pair.receiver.peer, QStringLiteral("peer.tree"), { m_pair.target }).toArray();
    QVERIFY2(copy == sent, QJsonDocument(copy).toJson().constData());
}

EK_TEST_GUILESS_MAIN(TestOnlineOffers)
#include "tst_onlineoffers.moc"
