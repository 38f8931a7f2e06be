#include "ekpackager.h"
#include "testscene.h"
#include "ektest.h"
#include "harness.h"
#include "rowkeys.h"

#include <QAbstractListModel>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>
#include <QUuid>

#include <atomic>
#include <thread>

using EKSDK_NAMESPACE::EkPackager;

namespace {

QByteArray payload(quint8 command, const char *text)
{
    return QByteArray(1, char(command)) + text;
}

bool connectTo(QTcpSocket &socket, quint16 port)
{
    socket.connectToHost(QHostAddress::LocalHost, port);
    return EkTest::waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }, 5000);
}

// The command bytes of the stand-in's "recv" lines, in order.
QList<int> receivedCommands(const DevServerProcess &server, const QString &transport)
{
    const QRegularExpression pattern(QStringLiteral("^recv %1 \\S+ cmd=(\\d+) len=\\d+$").arg(transport));
    QList<int> commands;
    for (const QString &line : server.logLines()) {
        const QRegularExpressionMatch match = pattern.match(line);
        if (match.hasMatch())
            commands.append(match.captured(1).toInt());
    }
    return commands;
}

// A recent-conversation list as the program's views read it: rows with a key, a caption and a
// content, rebuilt whole (a reset) at each change, newest first.
class ConversationList : public QAbstractListModel
{
public:
    struct Row {
        QString key;
        QString caption;
        QString content;
    };
    enum { KeyRole = Qt::UserRole + 1, CaptionRole, ContentRole };

    void rebuild(const QList<Row> &rows)
    {
        beginResetModel();
        m_rows = rows;
        endResetModel();
    }
    int rowCount(const QModelIndex &parent = QModelIndex()) const override { return parent.isValid() ? 0 : m_rows.size(); }
    QVariant data(const QModelIndex &index, int role) const override
    {
        const Row &row = m_rows.at(index.row());
        return role == KeyRole ? row.key : role == CaptionRole ? row.caption : role == ContentRole ? row.content : QVariant();
    }
    QHash<int, QByteArray> roleNames() const override
    {
        return { { KeyRole, "key" }, { CaptionRole, "caption" }, { ContentRole, "content" } };
    }

private:
    QList<Row> m_rows;
};

} // namespace

class TestHarness : public EkTest::CleanStart
{
    Q_OBJECT

private slots:
    void peersAnswerFromTheirOwnHomes();
    void sharedHomeSharesDeviceId();
    void portsLineAndControl();
    void restartGetsThePortsAgain();
    void takenPortOfAnOptionalServiceIsChosenAgain();
    void framedPacketsReachTheStandIn();
    void dropClosesConnections();
    void processesEndWithExitCodeZero_data();
    void processesEndWithExitCodeZero();
    void waitSeesAChangeNoEventAnnounces();
    void waitLastsWhileTheWorkMoves_data();
    void waitLastsWhileTheWorkMoves();
    void burstCallAnswersBeforeItsWorkEnds();
    void rowIsFoundAgainByItsKeyWhileItsTextsChange();
};

void TestHarness::peersAnswerFromTheirOwnHomes()
{
    Harness harness;
    QVERIFY2(harness.start(2), qPrintable(harness.errorText()));

    // Both calls are out before either answer is awaited.
    const int ping1 = harness.peer(0).call(QStringLiteral("peer.ping"));
    const int ping2 = harness.peer(1).call(QStringLiteral("peer.ping"));
    for (const auto &[peer, id] : { std::make_pair(0, ping1), std::make_pair(1, ping2) }) {
        const PeerReply reply = harness.peer(peer).waitForReply(id);
        QVERIFY2(reply.ok(), qPrintable(reply.describe()));
        QCOMPARE(reply.result.toString(), QStringLiteral("pong"));
    }

    QStringList homes;
    for (int i = 0; i < 2; ++i) {
        PeerProcess &peer = harness.peer(i);
        const PeerReply env = peer.invoke(QStringLiteral("peer.env"));
        QVERIFY2(env.ok(), qPrintable(env.describe()));
        const QJsonObject values = env.result.toObject();
        QCOMPARE(values.value(QStringLiteral("home")).toString(), peer.home());
        QCOMPARE(values.value(QStringLiteral("tz")).toString(), QStringLiteral("Asia/Shanghai"));
        QCOMPARE(values.value(QStringLiteral("timingScale")).toDouble(), 0.02);
        QCOMPARE(values.value(QStringLiteral("loginHost")).toString(), QStringLiteral("127.0.0.1"));
        QCOMPARE(values.value(QStringLiteral("loginPort")).toInt(), int(harness.server().loginPort()));
        homes.append(peer.home());
    }
    QVERIFY(homes.at(0) != homes.at(1));
}

void TestHarness::sharedHomeSharesDeviceId()
{
    Harness harness;
    QVERIFY2(harness.start(1), qPrintable(harness.errorText()));
    PeerOptions sameHome;
    sameHome.home = harness.peer(0).home();
    QVERIFY2(harness.addPeer(sameHome), qPrintable(harness.errorText()));
    QVERIFY2(harness.addPeer(), qPrintable(harness.errorText()));

    // The two peers of one HOME ask at the same time, as two clients starting together would.
    QList<int> calls;
    for (int i = 0; i < 3; ++i)
        calls.append(harness.peer(i).call(QStringLiteral("DataManager.createUuid")));
    QStringList devices;
    for (int i = 0; i < 3; ++i) {
        const PeerReply reply = harness.peer(i).waitForReply(calls.at(i));
        QVERIFY2(reply.ok(), qPrintable(reply.describe()));
        QVERIFY(!QUuid(reply.result.toString()).isNull());
        devices.append(reply.result.toString());
    }
    QCOMPARE(devices.at(1), devices.at(0));
    QVERIFY(devices.at(2) != devices.at(0));

    QStringList sessions;
    for (int i = 0; i < 2; ++i) {
        const PeerReply reply = harness.peer(i).invoke(QStringLiteral("DataManager.sessionUuid"));
        QVERIFY2(reply.ok(), qPrintable(reply.describe()));
        QVERIFY(!QUuid(reply.result.toString()).isNull());
        sessions.append(reply.result.toString());
    }
    QVERIFY(sessions.at(0) != sessions.at(1));
}

void TestHarness::portsLineAndControl()
{
    Harness harness;
    QVERIFY2(harness.start(0), qPrintable(harness.errorText()));
    DevServerProcess &server = harness.server();

    const QJsonObject ports = server.ports();
    QVERIFY(server.loginPort() != 0);
    QVERIFY(server.port(QStringLiteral("sub")) != 0);
    QVERIFY(server.loginPort() != server.port(QStringLiteral("sub")));
    for (const char *key : { "file", "http", "relay" })
        QVERIFY2(ports.value(QLatin1String(key)).isDouble(), key);
    QVERIFY(QDir(ports.value(QStringLiteral("data")).toString()).exists());
    QCOMPARE(server.control(QStringLiteral("ports")), ports);

    QCOMPARE(server.control(QStringLiteral("sessions")).value(QStringLiteral("sessions")).toInt(-1), 0);
    QTcpSocket login;
    QTcpSocket sub;
    QVERIFY(connectTo(login, server.loginPort()));
    QVERIFY(connectTo(sub, server.port(QStringLiteral("sub"))));
    QVERIFY2(
        server.waitForLog(QRegularExpression(QStringLiteral("^open tcp/(login|sub) ")), 2), qPrintable(server.log()));
    QCOMPARE(server.control(QStringLiteral("sessions")).value(QStringLiteral("sessions")).toInt(-1), 2);

    QVERIFY(server.control(QStringLiteral("no-such-command")).contains(QStringLiteral("error")));
    QVERIFY(server.isRunning());
}

// The stand-in listens below the kernel's range of ports for outgoing connections, where no
// connection of another program can take a port while it is down: a restart gets them again.
void TestHarness::restartGetsThePortsAgain()
{
    QFile range(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
    QVERIFY(range.open(QIODevice::ReadOnly));
    const int outgoingFrom = QString::fromLatin1(range.readAll()).split(QRegularExpression(QStringLiteral("\\s+"))).first().toInt();
    QVERIFY(outgoingFrom > 0);
    Harness harness;
    QVERIFY2(harness.start(0), qPrintable(harness.errorText()));
    DevServerProcess &server = harness.server();
    const QJsonObject ports = server.ports();
    for (const char *key : { "login", "sub", "file", "http", "relay", "site" }) {
        const int port = ports.value(QLatin1String(key)).toInt();
        QVERIFY2(port > 0 && port < outgoingFrom, qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(key)).arg(port)));
    }
    QVERIFY2(server.restart(DevServerProcess::kWaitMs, DevServerProcess::Ending::Kill), qPrintable(server.errorText()));
    QCOMPARE(server.ports(), ports);
}

// Another program holds the port chosen for the stand-in's HTTP service, which it may do
// without: it starts again on others rather than running without its directory pages.
void TestHarness::takenPortOfAnOptionalServiceIsChosenAgain()
{
    QTcpServer holder;
    QVERIFY(holder.listen(QHostAddress::LocalHost));
    const int held = holder.serverPort();
    int picks = 0;
    // login, sub, file, then http: the held one, the first time only.
    DevServerProcess::choosePortsWith(
        [&] { return ++picks == 4 ? held : DevServerProcess::randomPort(); });
    const auto atRandom = qScopeGuard([] { DevServerProcess::choosePortsWith({}); });
    Harness harness;
    QVERIFY2(harness.start(0), qPrintable(harness.errorText()));
    const int http = harness.server().ports().value(QStringLiteral("http")).toInt();
    QVERIFY2(http > 0 && http != held, qPrintable(harness.server().log()));
    QVERIFY(picks > 6);
}

void TestHarness::framedPacketsReachTheStandIn()
{
    Harness harness;
    QVERIFY2(harness.start(0), qPrintable(harness.errorText()));
    DevServerProcess &server = harness.server();
    EkPackager packager;

    QTcpSocket socket;
    QVERIFY(connectTo(socket, server.loginPort()));
    // Two frames in one write, then garbage and a third frame cut in two.
    socket.write(packager.pack(payload(102, "secret-first")) + packager.pack(payload(44, "secret-second")));
    const QByteArray third = packager.pack(payload(39, "secret-third"));
    socket.write("garbage!" + third.left(7));
    QVERIFY(EkTest::waitUntil([&] { return socket.bytesToWrite() == 0; }, 5000));
    socket.write(third.mid(7));

    QVERIFY2(server.waitForLog(QRegularExpression(QStringLiteral("^recv tcp/login .* cmd=39 len=13$"))),
        qPrintable(server.log()));
    QCOMPARE(receivedCommands(server, QStringLiteral("tcp/login")), (QList<int> { 102, 44, 39 }));
    QCOMPARE(server.countLogLines(QRegularExpression(QStringLiteral("cmd=102 len=13$"))), 1);

    // The sub-server's UDP socket shares the TCP number.
    QUdpSocket udp;
    udp.writeDatagram(
        packager.pack(payload(44, "secret-udp")), QHostAddress::LocalHost, server.port(QStringLiteral("sub")));
    QVERIFY2(server.waitForLog(QRegularExpression(QStringLiteral("^recv udp 127\\.0\\.0\\.1:\\d+ cmd=44 len=11$"))),
        qPrintable(server.log()));

    QVERIFY2(!server.log().contains(QStringLiteral("secret")), "payload bytes reached the log");
}

void TestHarness::dropClosesConnections()
{
    Harness harness;
    QVERIFY2(harness.start(0), qPrintable(harness.errorText()));
    DevServerProcess &server = harness.server();

    QTcpSocket socket;
    QSignalSpy disconnected(&socket, &QTcpSocket::disconnected);
    QVERIFY(connectTo(socket, server.loginPort()));
    QVERIFY(server.waitForLog(QRegularExpression(QStringLiteral("^open tcp/login "))));

    QCOMPARE(server.control(QStringLiteral("drop")).value(QStringLiteral("dropped")).toInt(-1), 1);
    QVERIFY(disconnected.count() == 1 || disconnected.wait(5000));
    QCOMPARE(server.control(QStringLiteral("sessions")).value(QStringLiteral("sessions")).toInt(-1), 0);

    // The listeners stay open.
    QTcpSocket again;
    QVERIFY(connectTo(again, server.loginPort()));
    QVERIFY(server.waitForLog(QRegularExpression(QStringLiteral("^open tcp/login ")), 2));
    QCOMPARE(server.control(QStringLiteral("sessions")).value(QStringLiteral("sessions")).toInt(-1), 1);
}

void TestHarness::processesEndWithExitCodeZero_data()
{
    QTest::addColumn<bool>("byCommand");
    QTest::newRow("quit command") << true;
    QTest::newRow("end of stdin") << false;
}

void TestHarness::processesEndWithExitCodeZero()
{
    QFETCH(bool, byCommand);
    Harness harness;
    QVERIFY2(harness.start(1), qPrintable(harness.errorText()));
    DevServerProcess &server = harness.server();
    PeerProcess &peer = harness.peer(0);

    if (byCommand) {
        const PeerReply reply = peer.invoke(QStringLiteral("peer.quit"));
        QVERIFY2(reply.ok(), qPrintable(reply.describe()));
        QCOMPARE(server.control(QStringLiteral("quit")).value(QStringLiteral("quit")).toBool(), true);
    } else {
        peer.process().closeWriteChannel();
        server.closeInput();
    }
    QVERIFY(peer.waitForFinished());
    QVERIFY(server.waitForFinished());
    QCOMPARE(peer.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(peer.process().exitCode(), 0);
    QCOMPARE(server.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(server.process().exitCode(), 0);
}


// A state read from elsewhere (another process, another thread) can change with no event left to
// wake the waiting thread: the wait still sees it long before its limit.
void TestHarness::waitSeesAChangeNoEventAnnounces()
{
    std::atomic_bool changed { false };
    QElapsedTimer clock;
    clock.start();
    std::thread other([&changed] { changed = true; });
    const bool seen = EkTest::waitUntil([&changed] { return changed.load(); }, 20000);
    other.join();
    QVERIFY(seen);
    QVERIFY2(clock.elapsed() < 10000, qPrintable(QStringLiteral("seen after %1 ms").arg(clock.elapsed())));
}

void TestHarness::waitLastsWhileTheWorkMoves_data()
{
    QTest::addColumn<int>("steps");
    QTest::addColumn<bool>("done");
    // Ten steps 100 ms apart: three times the quiet time in all, and done.
    QTest::newRow("moving") << 10 << true;
    // Three steps, then nothing moves: over once the quiet time has passed since the last one.
    QTest::newRow("stalled") << 3 << false;
}

// A wait on moving work lasts past its quiet time while the work moves, and ends soon after the
// work stops, long before its bound.
void TestHarness::waitLastsWhileTheWorkMoves()
{
    QFETCH(int, steps);
    QFETCH(bool, done);
    const int quietMs = 300;
    const int goal = 10;
    int step = 0;
    QTimer work;
    connect(&work, &QTimer::timeout, &work, [&] {
        if (++step >= steps)
            work.stop();
    });
    work.start(100);
    QElapsedTimer clock;
    clock.start();
    const bool ended = EkTest::waitWhileMoving([&] { return step >= goal; }, [&] { return step; }, quietMs, 60000);
    QCOMPARE(ended, done);
    QCOMPARE(step, steps);
    QVERIFY2(clock.elapsed() >= (done ? 3 * quietMs : quietMs), qPrintable(QString::number(clock.elapsed())));
    QVERIFY2(clock.elapsed() < 20000, qPrintable(QString::number(clock.elapsed())));
}

// A call that starts work growing with its arguments answers at once: its answer comes before the
// end of its work, and the progress reported between them carries the wait.
void TestHarness::burstCallAnswersBeforeItsWorkEnds()
{
    const int count = 20000;
    Harness harness;
    QVERIFY2(harness.start(1), qPrintable(harness.errorText()));
    PeerProcess &peer = harness.peer(0);
    const int call = peer.call(QStringLiteral("PeerMessages.sendBurst"), { 10002.0, count, QStringLiteral("x"), 0 });
    const PeerReply started = peer.waitForReply(call);
    QVERIFY2(started.ok(), qPrintable(started.describe()));
    const auto sent = peer.waitForSignalWhileMoving(
        QStringLiteral("PeerMessages.burstSent"), QStringLiteral("PeerMessages.burstProgress"));
    QVERIFY2(sent, qPrintable(peer.log()));
    QCOMPARE(sent->at(0).toInt(), count);
    const QList<QJsonObject> lines = peer.lines();
    const auto answer = std::find_if(lines.cbegin(), lines.cend(),
        [call](const QJsonObject &line) { return line.value(QStringLiteral("id")).toInt() == call; });
    QVERIFY2(answer - lines.cbegin() < peer.lastSignalLine(),
        qPrintable(QStringLiteral("answered at line %1, burst sent at %2")
                       .arg(answer - lines.cbegin())
                       .arg(peer.lastSignalLine())));
    QVERIFY(peer.signalCount(QStringLiteral("PeerMessages.burstProgress")) >= count / 100);
    QCOMPARE(peer.invoke(QStringLiteral("PeerMessages.tally"), { 6 })
                 .result.toObject()
                 .value(QStringLiteral("sent"))
                 .toInt(),
        count);
    // Two asked for at once go one after the other.
    for (const int each : { count, 10 })
        QVERIFY(peer.invoke(QStringLiteral("PeerMessages.sendBurst"), { 10002.0, each, QStringLiteral("y"), 0 }).ok());
    for (const int each : { count, 10 }) {
        const auto ended = peer.waitForSignalWhileMoving(
            QStringLiteral("PeerMessages.burstSent"), QStringLiteral("PeerMessages.burstProgress"));
        QVERIFY2(ended && ended->at(0).toInt() == each, qPrintable(peer.log()));
    }
    QCOMPARE(peer.invoke(QStringLiteral("PeerMessages.tally"), { 6 })
                 .result.toObject()
                 .value(QStringLiteral("sent"))
                 .toInt(),
        2 * count + 10);
}

// A row found again after its list was built anew is the same row although a new message moved it
// and changed what it shows; one that went is missed, and the failure names the rows there.
void TestHarness::rowIsFoundAgainByItsKeyWhileItsTextsChange()
{
    ConversationList list;
    list.rebuild({ { "10002", "王芳", "你好" }, { "circle7", "周末读书会", "周六下午三点" } });
    const QStringList keys = EkTest::rowKeys(list.index(1, 0));
    QCOMPARE(keys, QStringList { "circle7" });

    list.rebuild({ { "circle7", "周末读书会(1)", "王芳 : @张伟 请看一下" }, { "10002", "王芳", "你好" } });
    QCOMPARE(EkTest::rowWithKeys(&list, keys), list.index(0, 0));

    list.rebuild({ { "10002", "王芳", "你好" } });
    QString missing;
    QVERIFY(!EkTest::rowWithKeys(&list, keys, &missing).isValid());
    QCOMPARE(missing, QString("no row circle7 under the top; there: 10002 (王芳)"));
}

EK_TEST_GUILESS_MAIN(TestHarness)
#include "tst_harness.moc"
