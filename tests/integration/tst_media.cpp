#include "ektest.h"
#include "testscene.h"
#include "harness.h"
#include "orgsteps.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

const QString kPassword = QStringLiteral("s3cret-seed");
const quint32 kAlice = 10001;
const quint32 kBob = 10002;
const quint32 kCarol = 10003;
const quint32 kAbsent = 10004; // seeded, never logged in here
// The order is tied to the ids: entry i logs in as kAlice + i, so index 0 is 10001 and index 2 is
// 10003. startLoggedIn() relies on this when it looks for the endpoint in the log.
const QStringList kUserNos = {QStringLiteral("zhangwei"), QStringLiteral("wangfang"), QStringLiteral("lina")};
const int kSpeex = 0x02000000;
const int kG729A = 0x01000000;
const int kSecondBytes = 16000; // 8000 Hz, 16 bits, mono

// Call commands as EkCall reports them.
enum Command { Invite = 1, Agree = 2, Busy = 4, Hangup = 5, Ringing = 7, HangupAck = 8 };

QStringList serverArguments()
{
    return {QStringLiteral("--seed-password"), kPassword};
}

QJsonObject contact(quint32 ekid)
{
    return {{QStringLiteral("ekid"), double(ekid)}, {QStringLiteral("phone"), QString()}, {QStringLiteral("status"), 2}};
}

// Accepts EkCall.onGetCallMessage for that command from that party.
std::function<bool(const QJsonArray &)> callMessage(int cmd, quint32 from)
{
    // QJsonArray::at() past the end gives an undefined value, so a signal without arguments reads
    // as command 0 and is not accepted for any of the commands above.
    return [cmd, from](const QJsonArray &args) {
        const QJsonObject record = args.at(0).toObject();
        return record.value(QStringLiteral("cmd")).toInt() == cmd
            && record.value(QStringLiteral("contact")).toObject().value(QStringLiteral("ekid")).toDouble() == from;
    };
}

std::function<bool(const QJsonArray &)> firstArgument(const QJsonValue &value)
{
    // QJsonValue compares type as well as value: firstArgument(4) accepts the number 4 but not the
    // string "4".
    return [value](const QJsonArray &args) { return args.at(0) == value; };
}

// A control message of remote-desktop help whose extra list starts with the command word.
std::function<bool(const QJsonArray &)> controlMessage(const QString &word)
{
    return [word](const QJsonArray &args) {
        const QJsonObject message = args.at(0).toObject();
        return message.value(QStringLiteral("type")).toInt() == 9
            && message.value(QStringLiteral("extraList")).toArray().at(0).toString() == word;
    };
}

// Counts over everything the peer has reported up to now, whether or not a test waited for it. An
// exact count therefore means something only after waiting for an event that comes later than the
// ones counted.
int signalCount(const PeerProcess &peer, const QString &name)
{
    int count = 0;
    for (const QJsonObject &line : peer.lines())
        count += line.value(QStringLiteral("signal")).toString() == name ? 1 : 0;
    return count;
}

} // namespace

class TestMedia : public EkTest::CleanStart
{
    Q_OBJECT

private slots:
    void callCarriesAudioBothWaysUntilHangUp_data();
    void callCarriesAudioBothWaysUntilHangUp();
    void busyUnansweredAndOfflineCalls();
    void voiceClipRecordsASecondAndPlaysItBack();
    void remoteDesktopStartsTheProgramsTowardsTheRelay();

private:
    // The stand-in and count peers logged in as Alice, Bob, ..., each with its UDP endpoint known.
    void startLoggedIn(Harness &harness, int count);
    // A program that writes its arguments, each in brackets, as one line ("args:...") of its record.
    QString stub(const QString &name);
    // The tests poll this while a program may not have run yet, and take an empty list to mean
    // that it has not.
    QStringList recorded(const QString &name) const { return EkTest::readLines(m_stubs.filePath(name + QStringLiteral(".record"))); }

    // Holds the stubs and their records, and is removed with the test object. Records are told
    // apart by stub name alone, so two programs must not share one.
    QTemporaryDir m_stubs;
};

// The checks in here return from this helper only, not from the test that called it. Every caller
// therefore has to look at QTest::currentTestFailed() before it touches a peer.
void TestMedia::startLoggedIn(Harness &harness, int count)
{
    QVERIFY2(harness.start(count, serverArguments()), qPrintable(harness.errorText()));
    for (int i = 0; i < count; ++i) {
        const QJsonObject result = OrgSteps::logIn(harness.peer(i), kUserNos.at(i), kPassword);
        QCOMPARE(result.value(QStringLiteral("result")).toInt(-1), 0);
        // The login answer does not show that the server knows the peer's UDP endpoint, which
        // calls need, so the log line is awaited as well. The space after the number keeps 10001
        // from matching a longer id.
        QVERIFY2(harness.server().waitForLog(
                     QRegularExpression(QStringLiteral("^udp endpoint ekid=%1 ").arg(kAlice + quint32(i)))),
                 qPrintable(harness.server().log()));
    }
}

QString TestMedia::stub(const QString &name)
{
    return EkTest::writeRecordingStub(m_stubs.filePath(name));
}

void TestMedia::callCarriesAudioBothWaysUntilHangUp_data()
{
    QTest::addColumn<int>("codec");
    // The two values add up to 15, and the test uses that to name the codec that was not chosen.
    QTest::addColumn<int>("wireType");
    QTest::newRow("Speex") << kSpeex << 9;
    QTest::newRow("G.729A") << kG729A << 6;
}

// Alice calls Bob through the stand-in; Bob's phone rings, he answers, and each hears the other's
// tone through the codec until Alice hangs up.
void TestMedia::callCarriesAudioBothWaysUntilHangUp()
{
    QFETCH(int, codec);
    QFETCH(int, wireType);
    Harness harness;
    startLoggedIn(harness, 2);
    if (QTest::currentTestFailed())
        return;
    PeerProcess &alice = harness.peer(0);
    PeerProcess &bob = harness.peer(1);
    // The tones lie far apart, so a peer that heard its own tone instead of the other's would miss
    // the 20 Hz tolerance by hundreds of hertz.
    const double aliceHz = 440;
    const double bobHz = 1000;
    EK_CALL(alice, "PeerMedia.injectTone", {aliceHz, 0});
    EK_CALL(bob, "PeerMedia.injectTone", {bobHz, 0});
    // Sink and codec are set on both sides before the call starts. The sink limit is 2 * 16000 =
    // 32000 bytes, two seconds of sound, and reaching it raises the sinkReached signal awaited
    // below.
    for (PeerProcess *peer : {&alice, &bob}) {
        EK_CALL(*peer, "PeerMedia.captureSink", {2 * kSecondBytes});
        EK_CALL(*peer, "EkCall.setCodecType", {codec});
    }

    // The default of -1 makes a missing or non-numeric result fail; a plain toInt() would turn it
    // into 0, which is the success value.
    QCOMPARE(alice.invoke(QStringLiteral("EkCall.call"), {contact(kBob)}).result.toInt(-1), 0);
    QVERIFY(bob.waitForSignal(QStringLiteral("EkCall.onGetCallMessage"), callMessage(Invite, kAlice)));
    QVERIFY(alice.waitForSignal(QStringLiteral("EkCall.onGetCallMessage"), callMessage(Ringing, kBob)));
    // Both sides report status 3 while the phone rings, 0 once sound flows and 1 after the
    // hang-up. The role is 1 for the called side and goes to 2 on both sides afterwards.
    QCOMPARE(bob.invoke(QStringLiteral("EkCall.getAudioStatus")).result.toInt(-1), 3);
    QCOMPARE(bob.invoke(QStringLiteral("EkCall.getRoleType")).result.toInt(-1), 1);
    QCOMPARE(bob.invoke(QStringLiteral("EkCall.getContact")).result.toObject().value(QStringLiteral("ekid")).toDouble(),
             double(kAlice));
    QCOMPARE(alice.invoke(QStringLiteral("EkCall.getAudioStatus")).result.toInt(-1), 3);

    EK_CALL(bob, "EkCall.agree");
    QVERIFY(alice.waitForSignal(QStringLiteral("EkCall.onGetCallMessage"), callMessage(Agree, kBob)));
    for (PeerProcess *peer : {&alice, &bob}) {
        QVERIFY2(peer->waitForSignal(QStringLiteral("PeerMedia.sinkReached"), {}, 20000), qPrintable(peer->name()));
        QCOMPARE(peer->invoke(QStringLiteral("EkCall.getAudioStatus")).result.toInt(-1), 0);
    }
    // What each one played is the other's tone (the first half second left out: codec start).
    const QJsonObject aliceHeard = alice.invoke(QStringLiteral("PeerMedia.sinkStats"), {kSecondBytes / 2}).result.toObject();
    const QJsonObject bobHeard = bob.invoke(QStringLiteral("PeerMedia.sinkStats"), {kSecondBytes / 2}).result.toObject();
    // Alice's sink is compared with Bob's tone, so a dominant frequency from 980 to 1020 Hz
    // passes. The measured value is printed when the check fails.
    QVERIFY2(std::abs(aliceHeard.value(QStringLiteral("dominantHz")).toDouble() - bobHz) <= 20,
             qPrintable(QString::number(aliceHeard.value(QStringLiteral("dominantHz")).toDouble())));
    QVERIFY2(std::abs(bobHeard.value(QStringLiteral("dominantHz")).toDouble() - aliceHz) <= 20,
             qPrintable(QString::number(bobHeard.value(QStringLiteral("dominantHz")).toDouble())));
    // A floor on the loudness, so that a faint trace at the right frequency does not count as a
    // carried call.
    QVERIFY(aliceHeard.value(QStringLiteral("rms")).toDouble() > 1000);
    QVERIFY(bobHeard.value(QStringLiteral("rms")).toDouble() > 1000);
    // The audio went through the stand-in as packets of the chosen codec.
    QVERIFY(harness.server().countLogLines(QRegularExpression(QStringLiteral("^recv udp \\S+ cmd=5 "))) > 20);
    QCOMPARE(alice.invoke(QStringLiteral("EkCall.getCodecType")).result.toInt(), codec);
    // Each direction must be logged exactly once with the code of the chosen codec and not at all
    // with the other one. For Speex that is one line with 9 and none with 15 - 9 = 6; for G.729A
    // the two change places.
    for (const auto &[from, to] : {std::make_pair(kAlice, kBob), std::make_pair(kBob, kAlice)}) {
        QCOMPARE(harness.server().countLogLines(QRegularExpression(
                     QStringLiteral("^call cmd=%1 ekid=%2 to=%3 endpoints=1$").arg(wireType).arg(from).arg(to))),
                 1);
        QCOMPARE(harness.server().countLogLines(
                     QRegularExpression(QStringLiteral("^call cmd=%1 ekid=%2 ").arg(15 - wireType).arg(from))),
                 0);
    }

    // The hang-up is a round trip: Bob gets the command from Alice, and she gets his
    // acknowledgement. The states are read only after both have arrived.
    EK_CALL(alice, "EkCall.stop", {false});
    QVERIFY(bob.waitForSignal(QStringLiteral("EkCall.onGetCallMessage"), callMessage(Hangup, kAlice)));
    QVERIFY(alice.waitForSignal(QStringLiteral("EkCall.onGetCallMessage"), callMessage(HangupAck, kBob)));
    for (PeerProcess *peer : {&alice, &bob}) {
        QCOMPARE(peer->invoke(QStringLiteral("EkCall.getAudioStatus")).result.toInt(-1), 1);
        QCOMPARE(peer->invoke(QStringLiteral("EkCall.getRoleType")).result.toInt(-1), 2);
    }
    // The busy, unanswered and offline calls of the next test report through callResult; an
    // answered call must not.
    QCOMPARE(signalCount(alice, QStringLiteral("EkCall.callResult")), 0);
    QCOMPARE(signalCount(bob, QStringLiteral("EkCall.onGetCallMessage")), 2); // the invitation and the hang-up
}

// Three ways a call can fail, told apart by the callResult value: 4 for busy, 2 for no answer, 3
// for off line. They share one harness and depend on their order, since Alice's call to Bob has to
// be ringing when Carol tries him, and has to be over before Alice calls the absent account.
void TestMedia::busyUnansweredAndOfflineCalls()
{
    Harness harness;
    startLoggedIn(harness, 3);
    if (QTest::currentTestFailed())
        return;
    PeerProcess &alice = harness.peer(0);
    PeerProcess &bob = harness.peer(1);
    PeerProcess &carol = harness.peer(2);

    // Bob rings for Alice; Carol finds him busy.
    QCOMPARE(alice.invoke(QStringLiteral("EkCall.call"), {contact(kBob)}).result.toInt(-1), 0);
    QVERIFY(bob.waitForSignal(QStringLiteral("EkCall.onGetCallMessage"), callMessage(Invite, kAlice)));
    QCOMPARE(carol.invoke(QStringLiteral("EkCall.call"), {contact(kBob)}).result.toInt(-1), 0);
    // Carol learns it twice, as the result of her call and as the Busy command from Bob.
    QVERIFY(carol.waitForSignal(QStringLiteral("EkCall.callResult"), firstArgument(4)));
    QVERIFY(carol.waitForSignal(QStringLiteral("EkCall.onGetCallMessage"), callMessage(Busy, kBob)));
    QCOMPARE(carol.invoke(QStringLiteral("EkCall.getAudioStatus")).result.toInt(-1), 1);
    // A second call while one is under way is refused at once.
    QCOMPARE(alice.invoke(QStringLiteral("EkCall.call"), {contact(kCarol)}).result.toInt(-1), 1);

    // Nobody answers: the call time-out hangs up, and Bob's phone stops ringing.
    QVERIFY(alice.waitForSignal(QStringLiteral("EkCall.callResult"), firstArgument(2), 20000));
    QVERIFY(bob.waitForSignal(QStringLiteral("EkCall.onGetCallMessage"), callMessage(Hangup, kAlice)));
    QCOMPARE(bob.invoke(QStringLiteral("EkCall.getAudioStatus")).result.toInt(-1), 1);
    // The two are Alice's invitation and her hang-up, so Carol's attempt raised no signal on Bob's
    // side.
    QCOMPARE(signalCount(bob, QStringLiteral("EkCall.onGetCallMessage")), 2);

    // An account that is not logged in: off line, from the answer to the wake-up push.
    QCOMPARE(alice.invoke(QStringLiteral("EkCall.call"), {contact(kAbsent)}).result.toInt(-1), 0);
    QVERIFY(alice.waitForSignal(QStringLiteral("EkCall.callResult"), firstArgument(3)));
    QCOMPARE(alice.invoke(QStringLiteral("EkCall.getAudioStatus")).result.toInt(-1), 1);
}

// One second of a tone is 100 frames: 4 + 1000 bytes; it plays back to one finish.
void TestMedia::voiceClipRecordsASecondAndPlaysItBack()
{
    Harness harness;
    QVERIFY2(harness.start(1, serverArguments()), qPrintable(harness.errorText()));
    PeerProcess &alice = harness.peer(0);
    // The clip lies in the peer's home directory, which the test can read too; below it opens the
    // same path to look at the header.
    const QString clip = alice.home() + QStringLiteral("/voice-1.ekv");
    EK_CALL(alice, "PeerMedia.injectTone", {700, 1.0});
    QCOMPARE(alice.invoke(QStringLiteral("EkAudioTools.startRecord"), {clip}).result.toInt(-1), 0);
    // A second start while recording is refused with 1. The size check below shows that the
    // running recording was not cut short by it.
    QCOMPARE(alice.invoke(QStringLiteral("EkAudioTools.startRecord"), {clip}).result.toInt(-1), 1);
    const auto produced = alice.waitForSignal(QStringLiteral("PeerMedia.sourceFinished"));
    QVERIFY(produced);
    // Recording stops only after the source has delivered its full second; an earlier stop would
    // leave fewer frames in the file.
    QCOMPARE(produced->at(0).toInt(), kSecondBytes);
    EK_CALL(alice, "EkAudioTools.stopRecord");
    // 16000 bytes over 100 frames is 160 bytes or 80 samples a frame, 10 ms at 8000 Hz. Each frame
    // takes 10 bytes in the file, after 4 bytes of header.
    QCOMPARE(alice.invoke(QStringLiteral("PeerMedia.fileSize"), {clip}).result.toInt(-1), 4 + 100 * 10);
    QFile file(clip);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.read(4), QByteArray::fromHex("00000001"));

    EK_CALL(alice, "PeerMedia.captureSink", {0});
    QCOMPARE(alice.invoke(QStringLiteral("EkAudioTools.startPlay"), {clip}).result.toInt(-1), 0);
    QVERIFY(alice.waitForSignal(QStringLiteral("EkAudioTools.sigPlayFinish")));
    // The argument leaves the first 1600 bytes, a tenth of a second, out of the frequency
    // measurement. The byte count below still covers the whole second.
    const QJsonObject played = alice.invoke(QStringLiteral("PeerMedia.sinkStats"), {kSecondBytes / 10}).result.toObject();
    QCOMPARE(played.value(QStringLiteral("bytes")).toInt(), kSecondBytes);
    QVERIFY2(std::abs(played.value(QStringLiteral("dominantHz")).toDouble() - 700) <= 15,
             qPrintable(QString::number(played.value(QStringLiteral("dominantHz")).toDouble())));
    // The round trip gives a second finish signal the chance to be reported before the signals are
    // counted.
    QCOMPARE(alice.invoke(QStringLiteral("peer.ping")).result.toString(), QStringLiteral("pong"));
    QCOMPARE(signalCount(alice, QStringLiteral("EkAudioTools.sigPlayFinish")), 1);
}

// Alice asks for control of Bob's desktop: her viewer starts towards the relay port the stand-in
// gave; Bob agrees and his server connects out to the same relay. Host and port reach the
// programs as arguments of their own. A request naming another host starts nothing.
void TestMedia::remoteDesktopStartsTheProgramsTowardsTheRelay()
{
    Harness harness;
    startLoggedIn(harness, 2);
    if (QTest::currentTestFailed())
        return;
    PeerProcess &alice = harness.peer(0);
    PeerProcess &bob = harness.peer(1);
    const int relay = harness.server().port(QStringLiteral("relay"));
    QVERIFY(relay != 0);
    // Peer i owns entries 2 * i (viewer) and 2 * i + 1 (server): 0 and 1 are Alice's, 2 and 3 are
    // Bob's. The checks below use these indexes.
    const QStringList names = {QStringLiteral("alice-viewer"), QStringLiteral("alice-server"),
                               QStringLiteral("bob-viewer"), QStringLiteral("bob-server")};
    for (int i = 0; i < 2; ++i) {
        PeerProcess &peer = harness.peer(i);
        EK_CALL(peer, "PeerMedia.setConfig", {QStringLiteral("remotedesktop"), QStringLiteral("relayPort"), relay});
        EK_CALL(peer, "PeerMedia.setConfig", {QStringLiteral("remotedesktop"), QStringLiteral("viewer"), stub(names.at(2 * i))});
        EK_CALL(peer, "PeerMedia.setConfig",
                {QStringLiteral("remotedesktop"), QStringLiteral("viewerArgs"), QJsonArray{"{host}", "{port}"}});
        EK_CALL(peer, "PeerMedia.setConfig", {QStringLiteral("remotedesktop"), QStringLiteral("server"), stub(names.at(2 * i + 1))});
        EK_CALL(peer, "PeerMedia.setConfig",
                {QStringLiteral("remotedesktop"), QStringLiteral("serverConnectArgs"), QJsonArray{"-connect", "{host}", "{port}"}});
    }

    const QJsonObject asked = alice.invoke(QStringLiteral("EkVnc.startVncViewer"), {QString::number(kBob)}).result.toObject();
    QCOMPARE(asked.value(QStringLiteral("result")).toString(), QStringLiteral("ok"));
    QCOMPARE(asked.value(QStringLiteral("ip")).toString(), QStringLiteral("127.0.0.1"));
    const QString port = asked.value(QStringLiteral("port")).toString();
    // The port has to be the one handed out for this session, not the configured relay port, or
    // the checks below could pass on the configured value alone.
    QVERIFY(port.toInt() > 0 && port.toInt() != relay);
    // The viewer is a separate process, so its record is polled. Comparing the whole list
    // afterwards also shows that it was started once.
    QVERIFY(QTest::qWaitFor([&] { return !recorded(names.at(0)).isEmpty(); }, 5000));
    QCOMPARE(recorded(names.at(0)), QStringList{QStringLiteral("args:[127.0.0.1][%1]").arg(port)});

    const auto request = bob.waitForSignal(QStringLiteral("EkMessage.onGetMessage"), controlMessage(QStringLiteral("require")));
    QVERIFY(request);
    const QJsonObject requestMessage = request->at(0).toObject();
    QCOMPARE(requestMessage.value(QStringLiteral("msg")).toString(), QStringLiteral("[申请远程控制]"));
    QCOMPARE(requestMessage.value(QStringLiteral("extraList")).toArray(),
             (QJsonArray{QStringLiteral("require"), QStringLiteral("127.0.0.1"), port}));
    QCOMPARE(bob.invoke(QStringLiteral("EkVnc.startVnc"), {QString::number(kAlice), QStringLiteral("127.0.0.1"), port})
                 .result.toBool(),
             true);
    // Two lines are expected: one start without arguments, and one that tells the server where to
    // connect.
    QVERIFY(QTest::qWaitFor([&] { return recorded(names.at(3)).size() == 2; }, 5000));
    // The server and its connect call run as two processes: their lines may land in either order.
    QStringList serverRuns = recorded(names.at(3));
    serverRuns.sort();
    QCOMPARE(serverRuns,
             (QStringList{QStringLiteral("args:"), QStringLiteral("args:[-connect][127.0.0.1][%1]").arg(port)}));
    QVERIFY(alice.waitForSignal(QStringLiteral("EkMessage.onGetMessage"), controlMessage(QStringLiteral("agree"))));

    // Alice's client sends an assistance request naming a host of its own choosing.
    const QJsonObject hostile{{QStringLiteral("contact"), contact(kBob)},
                              {QStringLiteral("uuid"), QUuid::createUuid().toString()},
                              {QStringLiteral("type"), 9},
                              {QStringLiteral("msg"), QStringLiteral("[申请远程协助]")},
                              {QStringLiteral("extraList"), QJsonArray{"vnchelp", "203.0.113.9", "5999"}}};
    EK_CALL(alice, "EkMessage.sendMessage", {hostile});
    QVERIFY(bob.waitForSignal(QStringLiteral("EkMessage.onGetMessage"), controlMessage(QStringLiteral("vnchelp"))));
    // Neither the host named in the request nor the address used by the genuine session is
    // accepted together with port 5999. The default of true makes a missing result fail as well.
    for (const QString &ip : {QStringLiteral("203.0.113.9"), QStringLiteral("127.0.0.1")}) {
        QCOMPARE(bob.invoke(QStringLiteral("EkVnc.agreeVncHelp"), {QString::number(kAlice), ip, QStringLiteral("5999")})
                     .result.toBool(true),
                 false);
    }
    QCOMPARE(bob.invoke(QStringLiteral("EkVnc.pendingRequest"), {QString::number(kAlice)}).result.toObject(), QJsonObject());
    QCOMPARE(alice.invoke(QStringLiteral("peer.ping")).result.toString(), QStringLiteral("pong"));
    // Bob's viewer must not have run. The ping before this gave the peers time to report anything
    // that was started.
    QVERIFY(recorded(names.at(2)).isEmpty());
    // A timeout of 0 looks only at what has already arrived, which is why this comes after the
    // round trips above.
    QVERIFY(!alice.waitForSignal(QStringLiteral("EkMessage.onGetMessage"), controlMessage(QStringLiteral("agree_help")), 0));
    // Still the two lines of the agreed session, so the refused calls did not start Bob's server
    // again.
    QCOMPARE(recorded(names.at(3)).size(), 2);
}

EK_TEST_GUILESS_MAIN(TestMedia)
#include "tst_media.moc"
