#include "ekpaths.h"
#include "ekprocesstask.h"
#include "ektest.h"
#include "ektimings.h"
#include "ekvnc.h"
#include "loopbackserver.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>

using namespace EKSDK_NAMESPACE;

namespace {
// At this factor the 30 s waits become 7.5 s, and at the next one 1.5 s.
const double kScale = 0.25;
const double kSilentRelayScale = 0.05; // the one wait that must run out: 1.5 s
// The peer's number as text. The viewer task for a peer is kept under this number followed by
// "@viewer".
const QString kPeer = QStringLiteral("10002");
const QString kOther = QStringLiteral("10003");
const QString kRelayHost = QStringLiteral("127.0.0.1");

// The relay service: answers every connection with the bytes given (in pieces), or stays silent;
// on a thread of its own, since the client waits for it blocking.
class RelayThread : public QThread
{
public:
    explicit RelayThread(const QList<QByteArray> &pieces)
        : m_pieces(pieces)
    {
    }
    // run() uses the members, so the thread has to end before they are destroyed. It looks at
    // m_stop at least every 20 ms while it waits for connections.
    ~RelayThread() override
    {
        m_stop = true;
        wait();
    }

    // A port other than 0 is the sign that the server is listening, so a client may connect as
    // soon as this returns. If the thread ends early, the loop ends with it.
    quint16 startListening()
    {
        start();
        while (m_port == 0 && isRunning())
            QThread::yieldCurrentThread();
        return m_port;
    }

protected:
    void run() override
    {
        // The server and its sockets are created inside run(), so they belong to this thread and
        // can be used with the blocking waits.
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        m_port = server.serverPort();
        while (!m_stop) {
            // The short timeout bounds how long the destructor has to wait for the loop to see
            // m_stop.
            if (!server.waitForNewConnection(20))
                continue;
            QTcpSocket *socket = server.nextPendingConnection();
            for (const QByteArray &piece : m_pieces) {
                socket->write(piece);
                // Each piece is sent off before the next is written, so the client can see an
                // answer arrive in parts.
                socket->waitForBytesWritten(1000);
            }
            // Closing after the last piece is what ends an answer that has no NUL. With no pieces
            // the socket stays open and the client has to run into its own timeout.
            if (!m_pieces.isEmpty())
                socket->disconnectFromHost();
            m_open.append(socket); // a silent relay keeps the connection open
        }
        // The sockets are children of the server. Deleting them here, before the server leaves
        // scope, takes them off its list, so none is deleted twice.
        qDeleteAll(m_open);
    }

private:
    // Set before the thread starts and only read afterwards, so it needs no lock.
    QList<QByteArray> m_pieces;
    QList<QTcpSocket *> m_open;
    // Written by run() and read by the test's thread; m_stop goes the other way. Both are atomic
    // for that reason.
    std::atomic<quint16> m_port{0};
    std::atomic<bool> m_stop{false};
};

} // namespace

// EkVnc is a single shared instance, so its tasks and running programs outlive a test function
// unless cleanup() ends them.
class TestEkVnc : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void argumentsAreExpandedOnlyForPlainHostsAndPorts_data();
    void argumentsAreExpandedOnlyForPlainHostsAndPorts();
    void relayAnswers_data();
    void relayAnswers();
    void controlRequestStartsTheViewerAndAsksThePeer();
    void assistanceRequestStartsTheServerTowardsTheRelay();
    void requestWithoutItsProgramAsksNobody_data();
    void requestWithoutItsProgramAsksNobody();
    void answersMustMatchThePeersPendingRequest_data();
    void answersMustMatchThePeersPendingRequest();
    void agreeingToControlStartsTheServerOnceRunning();
    void stoppingTheViewer();
    void killingEndsTheRunningTasksWithoutTheProcessList();
    void programThatDoesNotStartIsReported();

private:
    QString stub(const QString &name, bool stays);
    void setRelay(quint16 port);
    // One line for each start of the program, in order; the number of lines therefore tells how
    // often it was started.
    QStringList recorded(const QString &name) const { return EkTest::readLines(m_dir.filePath(QStringLiteral("record-") + name)); }

    QTemporaryDir m_dir;
    // The messages EkVnc wanted to send, oldest first. init() empties it, which also drops a
    // cancel message sent during the last cleanup().
    QList<EkMessageArgs> m_sent;
    QString m_viewer;
    QString m_server;
    // Replacing the relay destroys the one before, which waits for its thread to end.
    std::unique_ptr<RelayThread> m_relay;
};

void TestEkVnc::initTestCase()
{
    // Outside programs get 7.5 s to start and end, the relay 7.5 s to answer: a loaded machine
    // starts a shell or schedules the relay's thread later than the 1.5 s these once were.
    EkTimings::setScale(kScale);
    // The sender is installed once and refers to this object, so it serves all the tests of the
    // run.
    EkVnc::getInstance()->setMessageSender([this](const EkMessageArgs &args) { m_sent.append(args); });
}

// A program that writes its arguments, each in brackets, as one line of its record, and then ends
// or keeps running.
QString TestEkVnc::stub(const QString &name, bool stays)
{
    const QString path = m_dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    // Called with --port 5900 the script appends the line [--port][5900]. The brackets show where
    // each argument begins and ends, so a value split at a blank would be noticed. Both
    // placeholders are filled by one arg() call, so a percent sign in the path is not taken for
    // the second one.
    file.write(QStringLiteral("#!/bin/sh\n"
                              "line=''\n"
                              "for a in \"$@\"; do line=\"$line[$a]\"; done\n"
                              "echo \"$line\" >> '%1'\n"
                              "%2\n")
                   .arg(m_dir.filePath(QStringLiteral("record-") + name), stays ? QStringLiteral("sleep 30") : QString())
                   .toUtf8());
    // On Linux a file that is still open for writing cannot be executed, so it is closed before
    // anyone starts it.
    file.close();
    file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    return path;
}

// The settings object writes the value to the file when it leaves scope, at the end of this
// function.
void TestEkVnc::setRelay(quint16 port)
{
    QSettings settings(EkPaths::configFile(), QSettings::IniFormat);
    settings.setValue(QStringLiteral("remotedesktop/relayPort"), port);
}

// Every setting is written anew for each test, so a test may point the viewer or server elsewhere
// without putting it back. The viewer script ends at once, like a viewer the user closes; the
// server script keeps running.
void TestEkVnc::init()
{
    m_sent.clear();
    m_viewer = stub(QStringLiteral("stub-viewer"), false);
    m_server = stub(QStringLiteral("stub-server"), true);
    QSettings settings(EkPaths::configFile(), QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("remotedesktop"));
    settings.setValue(QStringLiteral("relayHost"), kRelayHost);
    settings.setValue(QStringLiteral("viewer"), m_viewer);
    settings.setValue(QStringLiteral("viewerArgs"), QStringList{QStringLiteral("--host"), QStringLiteral("{host}"),
                                                                QStringLiteral("--port"), QStringLiteral("{port}")});
    settings.setValue(QStringLiteral("server"), m_server);
    settings.setValue(QStringLiteral("serverArgs"), QStringList{QStringLiteral("--serve")});
    settings.setValue(QStringLiteral("serverConnectArgs"),
                      QStringList{QStringLiteral("--connect"), QStringLiteral("{host}"), QStringLiteral("{port}")});
    settings.endGroup();
    settings.sync();
    // The length 5 makes the closing NUL part of the answer, which is the port number as text
    // followed by that NUL.
    m_relay.reset(new RelayThread({QByteArray("5900\0", 5)}));
    setRelay(m_relay->startListening());
}

void TestEkVnc::cleanup()
{
    EkVnc *vnc = EkVnc::getInstance();
    if (!recorded(QStringLiteral("stub-server")).isEmpty()) { // a server was started: it keeps running
        vnc->killVncProcess();
        // The process has to be gone before the next test, which would otherwise find a server
        // running and skip its start.
        QTRY_VERIFY(!vnc->isProcessExist(QStringLiteral("stub-server")));
    }
    // Viewers are ended through their keys. Peers without a viewer task are simply passed over.
    for (const QString &peer : {kPeer, kOther})
        vnc->stopVncViewer(peer + QStringLiteral("@viewer"), peer);
    m_relay.reset();
    // Without this the next test would count this one's program starts as its own.
    QFile::remove(m_dir.filePath(QStringLiteral("record-stub-viewer")));
    QFile::remove(m_dir.filePath(QStringLiteral("record-stub-server")));
}

// The rule is all or nothing: one bad host or port gives an empty list, not a list with the bad
// part left out.
void TestEkVnc::argumentsAreExpandedOnlyForPlainHostsAndPorts_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QStringList>("expected");
    const QStringList ok = {QStringLiteral("-connect"), QStringLiteral("relay.example.com:5900")};
    QTest::newRow("name") << "relay.example.com" << "5900" << ok;
    QTest::newRow("IPv6") << "[::1]" << "5900" << QStringList{QStringLiteral("-connect"), QStringLiteral("[::1]:5900")};
    // A program would read a host with a leading dash as an option of its own.
    QTest::newRow("option as host") << "-viewonly" << "5900" << QStringList();
    QTest::newRow("host with blank") << "a b" << "5900" << QStringList();
    QTest::newRow("host with separator") << "a;touch x" << "5900" << QStringList();
    QTest::newRow("empty host") << "" << "5900" << QStringList();
    // Ports from 1 to 65535 are meant to pass, written in digits only: "+5900" is refused although
    // it could be converted to a number.
    QTest::newRow("port zero") << "relay" << "0" << QStringList();
    QTest::newRow("port too large") << "relay" << "70000" << QStringList();
    QTest::newRow("port with sign") << "relay" << "+5900" << QStringList();
    QTest::newRow("port with more") << "relay" << "5900 -x" << QStringList();
}

void TestEkVnc::argumentsAreExpandedOnlyForPlainHostsAndPorts()
{
    QFETCH(QString, host);
    QFETCH(QString, port);
    QFETCH(QStringList, expected);
    // Both placeholders stand inside one argument and have to be replaced there; the fixed
    // "-connect" passes unchanged.
    QCOMPARE(EkVnc::expandArguments({QStringLiteral("-connect"), QStringLiteral("{host}:{port}")}, host, port), expected);
}

void TestEkVnc::relayAnswers_data()
{
    QTest::addColumn<QList<QByteArray>>("pieces"); // empty: a silent relay
    QTest::addColumn<bool>("listening");
    QTest::addColumn<QVariantMap>("result");
    // The whole map is compared, so an extra or missing entry fails as well, and the info texts
    // must match letter for letter.
    const QVariantMap ok = {{QStringLiteral("result"), QStringLiteral("ok")},
                            {QStringLiteral("ip"), kRelayHost},
                            {QStringLiteral("port"), QStringLiteral("5900")},
                            {QStringLiteral("key"), kPeer + QStringLiteral("@viewer")}};
    const QVariantMap unreachable = {{QStringLiteral("result"), QStringLiteral("error")},
                                     {QStringLiteral("info"), QStringLiteral("connnect failed")}};
    const QVariantMap garbage = {{QStringLiteral("result"), QStringLiteral("error")},
                                 {QStringLiteral("info"), QStringLiteral("bad relay answer")}};
    QTest::newRow("port and NUL") << QList<QByteArray>{QByteArray("5900\0", 5)} << true << ok;
    // The number is spread over two pieces, and everything after the NUL is ignored. The 7 counts
    // two digits, the NUL and "tail".
    QTest::newRow("in pieces") << QList<QByteArray>{"59", QByteArray("00\0tail", 7)} << true << ok;
    // The end of the connection closes the number just as the NUL does.
    QTest::newRow("no NUL, then closed") << QList<QByteArray>{"5900"} << true << ok;
    QTest::newRow("no number") << QList<QByteArray>{QByteArray("59x0\0", 5)} << true << garbage;
    // A timeout gives an empty map, without even a "result" entry, which sets it apart from the
    // two errors.
    QTest::newRow("silent") << QList<QByteArray>() << true << QVariantMap();
    QTest::newRow("nobody listening") << QList<QByteArray>() << false << unreachable;
}

void TestEkVnc::relayAnswers()
{
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(bool, listening);
    QFETCH(QVariantMap, result);
    if (listening) {
        m_relay.reset(new RelayThread(pieces));
        setRelay(m_relay->startListening());
    } else {
        // The relay from init() is still running in this case; only the setting leads away from
        // it.
        setRelay(LoopbackServer::closedPort());
    }
    const bool silent = listening && pieces.isEmpty();
    if (silent)
        EkTimings::setScale(kSilentRelayScale);
    const QVariantMap answer = EkVnc::getInstance()->startVncViewer(kPeer);
    // The scale is put back before the first comparison, because a failing QCOMPARE leaves the
    // function at once and would leave the short waits to the following tests.
    EkTimings::setScale(kScale);
    QCOMPARE(answer, result);
    const bool started = result.value(QStringLiteral("result")) == QStringLiteral("ok");
    // The peer is asked only once the relay has given a port. Otherwise no message goes out and no
    // viewer is started.
    QCOMPARE(m_sent.size(), started ? 1 : 0);
    if (started)
        QTRY_COMPARE(recorded(QStringLiteral("stub-viewer")).size(), 1);
    else
        QCOMPARE(EkVnc::getInstance()->taskCount(), 0);
}

void TestEkVnc::controlRequestStartsTheViewerAndAsksThePeer()
{
    EkVnc *vnc = EkVnc::getInstance();
    QSignalSpy finished(vnc, &EkVnc::onFinished);
    const QVariantMap result = vnc->startVncViewer(kPeer);
    QCOMPARE(result.value(QStringLiteral("result")).toString(), QStringLiteral("ok"));
    QTRY_COMPARE(recorded(QStringLiteral("stub-viewer")),
                 QStringList{QStringLiteral("[--host][127.0.0.1][--port][5900]")});
    QCOMPARE(m_sent.size(), 1);
    const EkMessageArgs &request = m_sent.at(0);
    QCOMPARE(request.contact.ekid, 10002u);
    QCOMPARE(request.type, 9);
    QCOMPARE(request.msg, QStringLiteral("[申请远程控制]"));
    // The peer gets the command, the relay's host and the port the relay named, in this order.
    QCOMPARE(request.extraList, (QStringList{QStringLiteral("require"), kRelayHost, QStringLiteral("5900")}));
    QVERIFY(!request.uuid.isNull());
    // The viewer ended by itself: reported with its key, then forgotten.
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toString(), kPeer + QStringLiteral("@viewer"));
    // Argument 1 of onFinished is the command line as started, and argument 3 the exit code as
    // text.
    QVERIFY(finished.at(0).at(1).toString().startsWith(m_viewer + QStringLiteral(" --host 127.0.0.1")));
    QCOMPARE(finished.at(0).at(3).toString(), QStringLiteral("0"));
    QCOMPARE(vnc->taskCount(), 0);
}

// The server starts at once, then connects out to the relay after its delay.
void TestEkVnc::assistanceRequestStartsTheServerTowardsTheRelay()
{
    EkVnc *vnc = EkVnc::getInstance();
    const QVariantMap result = vnc->startVncHelp(kPeer);
    QCOMPARE(result.value(QStringLiteral("port")).toString(), QStringLiteral("5900"));
    // Directly after the call at most the serve command has run. A second line here would mean
    // that the connect command did not wait for its delay.
    QCOMPARE(recorded(QStringLiteral("stub-server")).size() <= 1, true);
    // The same program is started twice with different arguments: once to serve, and once to tell
    // the running server where to connect.
    QTRY_COMPARE(recorded(QStringLiteral("stub-server")),
                 (QStringList{QStringLiteral("[--serve]"), QStringLiteral("[--connect][127.0.0.1][5900]")}));
    QCOMPARE(m_sent.size(), 1);
    QCOMPARE(m_sent.at(0).msg, QStringLiteral("[申请远程协助]"));
    QCOMPARE(m_sent.at(0).extraList, (QStringList{QStringLiteral("vnchelp"), kRelayHost, QStringLiteral("5900")}));
    QVERIFY(vnc->isProcessExist(QStringLiteral("stub-server")));
}

// The setting names the program that is made unavailable. Assistance needs the server on this
// side, control needs the viewer.
void TestEkVnc::requestWithoutItsProgramAsksNobody_data()
{
    QTest::addColumn<bool>("help");
    QTest::addColumn<QString>("setting");
    QTest::newRow("assistance without the sharing program") << true << QStringLiteral("server");
    QTest::newRow("control without the viewer") << false << QStringLiteral("viewer");
    QTest::newRow("control without a viewer on the path") << false << QStringLiteral("viewer");
}

// Without the program it needs the peer is not asked: the request says which one is missing, and
// nothing is started.
void TestEkVnc::requestWithoutItsProgramAsksNobody()
{
    QFETCH(bool, help);
    QFETCH(QString, setting);
    // The row's name selects the case, so the word "path" in it has a meaning: that row uses a
    // bare program name, which is looked up on the search path, and the others a full path that
    // does not exist.
    const bool onPath = QByteArray(QTest::currentDataTag()).contains("path");
    const QString program = onPath ? QStringLiteral("ekvo-test-missing-viewer")
                                   : QStringLiteral("/nonexistent/ekvo-test-") + setting;
    QSettings settings(EkPaths::configFile(), QSettings::IniFormat);
    settings.setValue(QStringLiteral("remotedesktop/") + setting, program);
    settings.sync();
    EkVnc *vnc = EkVnc::getInstance();
    const QVariantMap result = help ? vnc->startVncHelp(kPeer) : vnc->startVncViewer(kPeer);
    QCOMPARE(result.value(QStringLiteral("result")).toString(), QStringLiteral("error"));
    // Only the file name is reported: /nonexistent/ekvo-test-viewer becomes ekvo-test-viewer.
    QCOMPARE(result.value(QStringLiteral("program")).toString(), QFileInfo(program).fileName());
    QVERIFY(m_sent.isEmpty());
    QCOMPARE(vnc->taskCount(), 0);
}

// An answer is acted on only if this peer has a pending request of the matching kind with the same
// host and port, the host is the configured relay, and the port is a plain number. Each refused
// row breaks one of these conditions.
void TestEkVnc::answersMustMatchThePeersPendingRequest_data()
{
    QTest::addColumn<QStringList>("messages"); // "from|command|host|port"
    QTest::addColumn<QString>("answer");       // agreeVncHelp, startVnc or stopVnc
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("port");
    QTest::addColumn<bool>("acted");

    const QString help = QStringLiteral("10002|vnchelp|127.0.0.1|5901");
    const QString control = QStringLiteral("10002|require|127.0.0.1|5901");
    QTest::newRow("assistance agreed") << QStringList{help} << "agreeVncHelp" << "127.0.0.1" << "5901" << true;
    QTest::newRow("control agreed") << QStringList{control} << "startVnc" << "127.0.0.1" << "5901" << true;
    QTest::newRow("control refused") << QStringList{control} << "stopVnc" << "127.0.0.1" << "5901" << true;
    QTest::newRow("no request") << QStringList() << "agreeVncHelp" << "127.0.0.1" << "5901" << false;
    QTest::newRow("another host in the message")
        << QStringList{QStringLiteral("10002|vnchelp|203.0.113.9|5901")} << "agreeVncHelp" << "203.0.113.9" << "5901"
        << false;
    QTest::newRow("another host in the answer") << QStringList{help} << "agreeVncHelp" << "203.0.113.9" << "5901" << false;
    QTest::newRow("another port") << QStringList{help} << "agreeVncHelp" << "127.0.0.1" << "5999" << false;
    QTest::newRow("another kind") << QStringList{control} << "agreeVncHelp" << "127.0.0.1" << "5901" << false;
    QTest::newRow("another peer's request")
        << QStringList{QStringLiteral("10003|vnchelp|127.0.0.1|5901")} << "agreeVncHelp" << "127.0.0.1" << "5901" << false;
    QTest::newRow("cancelled") << QStringList{help, QStringLiteral("10002|cancel||")} << "agreeVncHelp" << "127.0.0.1"
                               << "5901" << false;
    // Message and answer agree here as well; the port is refused for the text behind the number.
    QTest::newRow("port with more")
        << QStringList{QStringLiteral("10002|vnchelp|127.0.0.1|5901 -via evil")} << "agreeVncHelp" << "127.0.0.1"
        << "5901 -via evil" << false;
}

void TestEkVnc::answersMustMatchThePeersPendingRequest()
{
    QFETCH(QStringList, messages);
    QFETCH(QString, answer);
    QFETCH(QString, ip);
    QFETCH(QString, port);
    QFETCH(bool, acted);
    EkVnc *vnc = EkVnc::getInstance();
    for (const QString &message : messages) {
        const QStringList fields = message.split(QLatin1Char('|'));
        EkMessageArgs args;
        args.contact = EkContact(fields.at(0).toUInt());
        args.type = 9;
        // A cancel carries the command alone, the others also host and port. No message text is
        // set, so the request has to be recognised by its type and this list.
        args.extraList = fields.mid(1, fields.at(1) == QStringLiteral("cancel") ? 1 : 3);
        vnc->slot_onGetMessage(args);
    }
    bool result = false;
    // The method is called by its name from the data row, so it must be known to Qt's meta-object
    // system with exactly these argument types. The direct connection runs it at once, which makes
    // the return value available.
    QVERIFY(QMetaObject::invokeMethod(vnc, answer.toLatin1().constData(), Qt::DirectConnection, Q_RETURN_ARG(bool, result),
                                      Q_ARG(QString, kPeer), Q_ARG(QString, ip), Q_ARG(QString, port)));
    QCOMPARE(result, acted);
    QCOMPARE(m_sent.size(), acted ? 1 : 0);
    // A refused answer leaves no trace: no message to the peer, no task and no program started.
    if (!acted) {
        QCOMPARE(vnc->taskCount(), 0);
        QVERIFY(recorded(QStringLiteral("stub-viewer")).isEmpty());
        QVERIFY(recorded(QStringLiteral("stub-server")).isEmpty());
        return;
    }
    // An answered request is answered once.
    QVERIFY(vnc->pendingRequest(kPeer).isEmpty());
    // The first word is taken from the message itself, so this comparison covers only host and
    // port. The word is checked in the branches below, where it depends on the answer.
    const QStringList expectedExtra{m_sent.at(0).extraList.at(0), kRelayHost, QStringLiteral("5901")};
    QCOMPARE(m_sent.at(0).extraList, expectedExtra);
    if (answer == QStringLiteral("agreeVncHelp")) {
        QCOMPARE(expectedExtra.at(0), QStringLiteral("agree_help"));
        QTRY_COMPARE(recorded(QStringLiteral("stub-viewer")),
                     QStringList{QStringLiteral("[--host][127.0.0.1][--port][5901]")});
    } else if (answer == QStringLiteral("startVnc")) {
        QCOMPARE(expectedExtra.at(0), QStringLiteral("agree"));
        // Agreeing to be controlled starts the server twice, to serve and to connect; agreeing to
        // help starts only the viewer.
        QTRY_COMPARE(recorded(QStringLiteral("stub-server")).size(), 2);
    } else {
        QCOMPARE(expectedExtra.at(0), QStringLiteral("refused"));
        QCOMPARE(m_sent.at(0).msg, QStringLiteral("[拒绝远程控制]"));
    }
}

// With the server already running only its connect command runs, at once.
void TestEkVnc::agreeingToControlStartsTheServerOnceRunning()
{
    EkVnc *vnc = EkVnc::getInstance();
    // Each round is a complete exchange, a new request and its answer, since answering uses the
    // request up.
    for (const QString &port : {QStringLiteral("5901"), QStringLiteral("5902")}) {
        EkMessageArgs request;
        request.contact = EkContact(10002);
        request.type = 9;
        request.extraList = QStringList{QStringLiteral("require"), kRelayHost, port};
        vnc->slot_onGetMessage(request);
        QVERIFY(vnc->startVnc(kPeer, kRelayHost, port));
        if (port == QStringLiteral("5901"))
            QTRY_COMPARE(recorded(QStringLiteral("stub-server")).size(), 2);
    }
    // There is one serve line for two connect lines: the second round found the server running and
    // did not start it again. The wait in the first round makes sure that it was.
    QTRY_COMPARE(recorded(QStringLiteral("stub-server")),
                 (QStringList{QStringLiteral("[--serve]"), QStringLiteral("[--connect][127.0.0.1][5901]"),
                              QStringLiteral("[--connect][127.0.0.1][5902]")}));
    QCOMPARE(m_sent.size(), 2);
}

void TestEkVnc::stoppingTheViewer()
{
    EkVnc *vnc = EkVnc::getInstance();
    // There is no task under this key, so there is nothing to stop and the peer gets no cancel
    // message.
    vnc->stopVncViewer(QStringLiteral("10009@viewer"), QStringLiteral("10009"));
    QVERIFY(m_sent.isEmpty());

    // The viewer must stay alive here, or it would end by itself before it could be replaced or
    // stopped.
    QSettings(EkPaths::configFile(), QSettings::IniFormat)
        .setValue(QStringLiteral("remotedesktop/viewer"), stub(QStringLiteral("stub-viewer"), true));
    QCOMPARE(vnc->startVncViewer(kPeer).value(QStringLiteral("result")).toString(), QStringLiteral("ok"));
    // The first script has to write its line before the second start replaces it; killed earlier,
    // it would leave no record and the later count of 2 would not be reached.
    QTRY_COMPARE(recorded(QStringLiteral("stub-viewer")).size(), 1);
    QCOMPARE(vnc->startVncViewer(kPeer).value(QStringLiteral("result")).toString(), QStringLiteral("ok"));
    QCOMPARE(vnc->taskCount(), 1); // the second replaced the first
    QTRY_COMPARE(recorded(QStringLiteral("stub-viewer")).size(), 2);
    QCOMPARE(m_sent.size(), 2); // "require" each time
    EkProcessTask *task = vnc->task(kPeer + QStringLiteral("@viewer"));
    QVERIFY(task);
    QTRY_COMPARE(task->getStatus(), QProcess::Running);
    // The two "require" messages are dropped, so that the only message left is the cancel.
    m_sent.clear();
    vnc->stopVncViewer(kPeer + QStringLiteral("@viewer"), kPeer);
    QCOMPARE(vnc->taskCount(), 0);
    QCOMPARE(m_sent.size(), 1);
    QCOMPARE(m_sent.at(0).extraList, QStringList{QStringLiteral("cancel")});
    QCOMPARE(m_sent.at(0).msg, QStringLiteral("[取消远程控制]"));
    // The task is forgotten at once, but the process may take a moment to end, so this is polled.
    QTRY_VERIFY(!vnc->isProcessExist(QStringLiteral("stub-viewer")));
}

// The helpers this program started end at log-out or quit even where no process list can be read.
void TestEkVnc::killingEndsTheRunningTasksWithoutTheProcessList()
{
    EkVnc *vnc = EkVnc::getInstance();
    QSettings settings(EkPaths::configFile(), QSettings::IniFormat);
    settings.setValue(QStringLiteral("remotedesktop/viewer"), stub(QStringLiteral("stub-viewer"), true));
    // The command that lists processes does not exist, so the viewer can only be found through the
    // task EkVnc keeps for it.
    settings.setValue(QStringLiteral("remotedesktop/listCommand"), m_dir.filePath(QStringLiteral("no-such-ps")));
    settings.sync();
    // init() does not write this setting, so it has to be removed here. The guard does so even
    // when a failing check leaves the function early, and cleanup() can then look for processes
    // again.
    const auto restore = qScopeGuard([] {
        QSettings(EkPaths::configFile(), QSettings::IniFormat).remove(QStringLiteral("remotedesktop/listCommand"));
    });
    QSignalSpy finished(vnc, &EkVnc::onFinished);
    QCOMPARE(vnc->startVncViewer(kPeer).value(QStringLiteral("result")).toString(), QStringLiteral("ok"));
    EkProcessTask *task = vnc->task(kPeer + QStringLiteral("@viewer"));
    QVERIFY(task);
    QTRY_COMPARE(task->getStatus(), QProcess::Running);
    vnc->killVncProcess();
    // A viewer ended this way is reported once, under its key, like one that ended by itself.
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toString(), kPeer + QStringLiteral("@viewer"));
    QCOMPARE(vnc->taskCount(), 0);
}

// A viewer that is there but cannot be started (its interpreter is missing) is reported ended
// with -1.
void TestEkVnc::programThatDoesNotStartIsReported()
{
    const QString broken = m_dir.filePath(QStringLiteral("broken-viewer"));
    QFile file(broken);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The file exists and is executable, so the check for a missing program passes; only the
    // system's attempt to run it fails.
    file.write("#!/nonexistent/ekvo-test-shell\n");
    file.close();
    QVERIFY(file.setPermissions(file.permissions() | QFileDevice::ExeOwner));
    QSettings(EkPaths::configFile(), QSettings::IniFormat).setValue(QStringLiteral("remotedesktop/viewer"), broken);
    EkVnc *vnc = EkVnc::getInstance();
    QSignalSpy finished(vnc, &EkVnc::onFinished);
    // The request is answered with "ok" because the start fails later. The failure shows only in
    // onFinished, and the task is removed as after a normal end.
    QCOMPARE(vnc->startVncViewer(kPeer).value(QStringLiteral("result")).toString(), QStringLiteral("ok"));
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(3).toString(), QStringLiteral("-1"));
    QCOMPARE(vnc->taskCount(), 0);
}

EK_TEST_GUILESS_MAIN(TestEkVnc)
#include "tst_ekvnc.moc"
