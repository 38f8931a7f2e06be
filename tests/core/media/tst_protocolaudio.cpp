/*
 * Runs the call protocol against a local server that records what the client sends and against
 * test audio devices in place of real ones. A test plays the other side by handing packets
 * straight to parse(), then checks the handler's status, its signals, the devices and the recorded
 * packets. Sending goes through the Core's UDP queue, so counts of sent packets are reached only
 * after the event loop has run, while status changes can be checked right after parse(). The Core
 * and its data outlive each test, but the handler, server and devices are made anew. The tests of
 * the call facade use the Core's own handler instead of the fresh one.
 */
#include "caudiodevices.h"
#include "caudiomanager.h"
#include "csocket.h"
#include "cspeexencoder.h"
#include "ekcall.h"
#include "ekglobal.h"
#include "ektest.h"
#include "ektimings.h"
#include "ektone.h"
#include "ekwirereader.h"
#include "ekwirewriter.h"
#include "loopbackserver.h"
#include "protocol_audio.h"
#include "protocol_push.h"
#include "sdkcore.h"
#include "sdkdatamanager.h"
#include "testaudiodevices.h"

#include <QSet>
#include <QSignalSpy>

#include <memory>

using namespace EKSDK_NAMESPACE;

namespace {
// The expected byte strings below spell these ids in hex, low byte first: 10001 is 0x2711, written
// 11270000, and 10002 is 0x2712, written 12270000. Changing an id here means changing those
// strings too.
const quint32 kOwn = 10001;
const quint32 kPeer = 10002;
const quint32 kThird = 10003;

DataManager *data()
{
    return DataManager::getInstance();
}

// One command or audio packet as the client sent it.
struct CallPacket
{
    quint32 from = 0;
    quint32 to = 0;
    int cmd = 0;
    int ssid = 0;
};

// Reading starts at offset 1, behind the protocol byte. For 05 11270000 12270000 01 78563412 this
// gives from 10001, to 10002, cmd 1 and ssid 0x12345678. An audio packet has no session id: its
// codec bytes land in ssid, so only the other three fields mean something there.
CallPacket readCallPacket(const QByteArray &packet)
{
    EkWireReader reader(packet, 1);
    CallPacket call;
    call.from = reader.u32();
    call.to = reader.u32();
    call.cmd = reader.u8();
    call.ssid = reader.i32Padded();
    return call;
}

// The default receiver makes this a packet from the other side to the test's own user, ready for
// parse().
QByteArray command(quint32 from, quint8 cmd, int ssid, quint32 to = kOwn)
{
    return Protocol_audio::commandPacket(from, to, cmd, ssid);
}

// A Speex audio packet of the peer with one frame of tone.
QByteArray speexAudio(quint32 from, uchar aid = 1)
{
    // Encoded once, on the first call, and shared by later packets, so each of them carries the
    // same frame whoever the sender is.
    static const QByteArray frame = [] {
        CSpeexEncoder encoder;
        char coded[CSpeexEncoder::MaxFrameBytes];
        const QByteArray pcm = EkTone::tone(440, CSpeexEncoder::FrameSamples);
        const int length = encoder.encode(reinterpret_cast<const qint16 *>(pcm.constData()), coded,
                                          CSpeexEncoder::MaxFrameBytes);
        return QByteArray(coded, length);
    }();
    // The first frame's length stands in the header and later frames bring their own length byte
    // in front, so the added zero says that no further frame follows.
    return Protocol_audio::audioPacket(from, kOwn, Protocol_audio::CmdAudioSpeex, aid, 0, uchar(frame.size()),
                                       frame + QByteArray(1, '\0'));
}

// An answer names one id only, unlike the push the client sends, which holds its own id and then
// the peer's.
QByteArray pushAnswer(quint32 ekid, quint8 type, quint8 pushType)
{
    return EkWireWriter().u8(Protocol::Push).u32(ekid).u8(type).u8(pushType).packet();
}
} // namespace

// QtTest runs the private slots in the order declared, with init() and cleanup() around each test
// and each data row. A slot ending in _data only fills the table for the test of the same name.
class TestProtocolAudio : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void packetsMatchTheirLayout_data();
    void packetsMatchTheirLayout();
    void parseRejectsWhatIsNoCallPacket_data();
    void parseRejectsWhatIsNoCallPacket();
    void bothCommandBytesReachOneHandler();

    void answeredCallCarriesAudioBothWaysAndHangsUp();
    void unacknowledgedInvitationGivesUp();
    void unansweredRingingIsHungUp();
    void busyAndRefusalEndTheCall_data();
    void busyAndRefusalEndTheCall();
    void incomingCallRingsAndTheMicrophoneWaitsForAgreement();
    void crossingInvitationsAreAnsweredBusy();
    void offlinePushStopsTheCallAndCapture();
    void hangupOfAnotherSessionIsIgnored();
    void hangupResendsNeverEndTheNextCall();
    void lateInvitationOfAnEndedCallRingsNoMore();
    void sessionIdsAreRandomAndTheLogIsClearedAtEachEnd();
    void seventeenFormReadsAsFive();

    void callFacadeChecksLogInAndTheContact();
    void callFacadeReportsActedCommandsOnly();

private:
    // Both lists are built anew from the server's record at each call, so a QTRY check that calls
    // them sees packets arriving while it waits.
    QList<CallPacket> sentCommands(int cmd) const;
    QList<QByteArray> sentPushes() const;
    int sentCount(int cmd) const { return sentCommands(cmd).size(); }
    // Calling kPeer and ringing there.
    void callAndRing();

    std::unique_ptr<LoopbackServer> m_sub;
    std::unique_ptr<Protocol_audio> m_audio;
    // Created in init() and deleted by hand in cleanup(). The audio code reaches them through the
    // CAudioDevices registration, which has to be taken back before they are deleted.
    ChunkSource *m_source = nullptr;
    CaptureSink *m_sink = nullptr;
};

void TestProtocolAudio::initTestCase()
{
    // Shortens the protocol's waits so that tests which sit through a whole series of resends end
    // within their five-second limits.
    EkTimings::setScale(0.01);
    EkGlobal::getInstance()->initGlobalContext(QStringLiteral("123456"));
    // Packets the client sends carry this id as their sender, which the push checks rely on.
    data()->user.update([](EkUser &user) { user.setEkid(kOwn); });
    Core::getInstance();
}

// The server comes first because its port is known only once it exists, and the shared data must
// point to it before the handler sends anything.
void TestProtocolAudio::init()
{
    m_sub.reset(new LoopbackServer(true));
    data()->subServerHost = QStringLiteral("127.0.0.1");
    data()->subServerPort = m_sub->port();
    // A handler apart from the one the Core holds, so a call left over in one test cannot reach
    // the next. It still sends through the Core's socket.
    m_audio.reset(new Protocol_audio);
    m_source = new ChunkSource(this);
    m_sink = new CaptureSink(this);
    CAudioDevices::setInput(m_source);
    CAudioDevices::setOutput(m_sink);
}

// The order matters: the handler goes first so that nothing uses the devices any more, then they
// are unregistered and deleted, and the server stays until the send queue is empty.
void TestProtocolAudio::cleanup()
{
    m_audio.reset();
    CAudioDevices::setInput(nullptr);
    CAudioDevices::setOutput(nullptr);
    delete m_source;
    delete m_sink;
    // The queue belongs to the Core and survives the test; packets still waiting would be sent
    // during the next one and upset its counts. If the queue does not drain, the macro returns
    // here and the server lives on until init() replaces it.
    QTRY_COMPARE(Core::getInstance()->getUdp()->queueSize(), 0);
    m_sub.reset();
}

QList<CallPacket> TestProtocolAudio::sentCommands(int cmd) const
{
    QList<CallPacket> found;
    for (const QByteArray &packet : m_sub->udpPackets) {
        // Pushes are recorded in the same list and have another layout, so they are skipped before
        // the packet is read as a call packet.
        if (quint8(packet.at(0)) != Protocol::Audio)
            continue;
        const CallPacket call = readCallPacket(packet);
        if (call.cmd == cmd)
            found.append(call);
    }
    return found;
}

QList<QByteArray> TestProtocolAudio::sentPushes() const
{
    QList<QByteArray> found;
    for (const QByteArray &packet : m_sub->udpPackets) {
        if (quint8(packet.at(0)) == Protocol::Push)
            found.append(packet);
    }
    return found;
}

// Leaves m_audio as a caller in StatusRinging. The ringing must carry the session id drawn by
// sendPray(), since answers to another session are ignored.
void TestProtocolAudio::callAndRing()
{
    m_audio->sendPray(kPeer);
    QCOMPARE(m_audio->getAudioStatus(), int(Protocol_audio::StatusCalling));
    QCOMPARE(m_audio->getRoleType(), int(Protocol_audio::RoleCaller));
    QVERIFY(m_audio->parse(command(kPeer, Protocol_audio::CmdRinging, m_audio->ssid())));
    QCOMPARE(m_audio->getAudioStatus(), int(Protocol_audio::StatusRinging));
}

void TestProtocolAudio::packetsMatchTheirLayout_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<QByteArray>("expected");
    // Numbers go low byte first: 0x12345678 becomes 78 56 34 12. The spaces are only for reading,
    // as fromHex() skips them.
    QTest::newRow("invitation") << Protocol_audio::commandPacket(0x2711, 0x2712, 1, 0x12345678)
                                << QByteArray::fromHex("05 11270000 12270000 01 78563412");
    // A negative session id is written as its two's complement, so -2 gives the same four bytes as
    // the unsigned id 0xfffffffe.
    QTest::newRow("busy with a negative session id") << Protocol_audio::commandPacket(0x2711, 0xfffffffe, 4, -2)
                                                     << QByteArray::fromHex("05 11270000 feffffff 04 feffffff");
    // The last header byte is written as passed: 0x24 is 36 while 20 payload bytes follow, so
    // audioPacket() does not work it out from the payload.
    QTest::newRow("G.729A audio") << Protocol_audio::audioPacket(1, 2, 6, 7, 9, 0x24, QByteArray(20, '\x33'))
                                  << QByteArray::fromHex("05 01000000 02000000 06 07 09 24") + QByteArray(20, '\x33');
    // With an empty payload only the header of 1 + 4 + 4 + 1 + 3 = 13 bytes is left.
    QTest::newRow("G.729A silence") << Protocol_audio::audioPacket(1, 2, 6, 255, 0, 0, QByteArray())
                                    << QByteArray::fromHex("05 01000000 02000000 06 ff 00 00");
    // The explicit size 7 keeps the closing zero byte, which a plain C string would lose: three
    // bytes abc, the length 2, two bytes xy and the zero.
    QTest::newRow("Speex audio") << Protocol_audio::audioPacket(1, 2, 9, 0, 1, 3, QByteArray("abc\x02xy\0", 7))
                                 << QByteArray::fromHex("05 01000000 02000000 09 00 01 03 616263 02 7879 00");
}

void TestProtocolAudio::packetsMatchTheirLayout()
{
    QFETCH(QByteArray, packet);
    QFETCH(QByteArray, expected);
    QCOMPARE(packet.toHex(' '), expected.toHex(' '));
}

// The column taken is what parse() returns: false if the packet is of another protocol or ends
// before its call command, true once that command can be read, even if what follows is cut or
// unknown.
void TestProtocolAudio::parseRejectsWhatIsNoCallPacket_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<bool>("taken");
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("another command") << QByteArray::fromHex("13 12270000 00 02") << false;
    // Nine bytes, so offset 9, where the call command would be, is already past the end.
    QTest::newRow("ends before the call command") << QByteArray::fromHex("05 12270000 11270000") << false;
    // The 17 form (0x11) has two more bytes behind the ids, which moves its call command to offset
    // 11; these eleven bytes end just before it.
    QTest::newRow("17 form too short") << QByteArray::fromHex("11 12270000 11270000 aa bb") << false;
    QTest::newRow("no session id") << QByteArray::fromHex("05 12270000 11270000 05") << true;
    QTest::newRow("cut session id") << QByteArray::fromHex("05 12270000 11270000 02 07") << true;
    QTest::newRow("unknown call command") << QByteArray::fromHex("05 12270000 11270000 c8 01000000") << true;
    QTest::newRow("audio without frames") << QByteArray::fromHex("05 12270000 11270000 06") << true;
    // Every length byte met in this packet reads 255, while the packet is far longer than a normal
    // one.
    QTest::newRow("long garbage") << QByteArray::fromHex("05 12270000 11270000 09") + QByteArray(3000, '\xff') << true;
}

// Nothing crashes and nothing changes: an idle handler stays idle and sends nothing but the
// acknowledgement a hang-up of its own (zero) session gets.
void TestProtocolAudio::parseRejectsWhatIsNoCallPacket()
{
    QFETCH(QByteArray, packet);
    QFETCH(bool, taken);
    QSignalSpy commands(m_audio.get(), &Protocol_audio::recvAudioCmd);
    QCOMPARE(m_audio->parse(packet), taken);
    QCOMPARE(m_audio->getAudioStatus(), int(Protocol_audio::StatusIdle));
    QCOMPARE(commands.count(), 0);
}

// Compares the pointers: looking up either protocol byte must give the same object, or a call
// whose packets use both forms would be split over two states.
void TestProtocolAudio::bothCommandBytesReachOneHandler()
{
    Core *core = Core::getInstance();
    QVERIFY(core->protocol<Protocol_audio>(Protocol::Audio));
    QCOMPARE(core->getProtocol(Protocol::AudioExtra), core->getProtocol(Protocol::Audio));
    QCOMPARE(core->getProtocol(Protocol::Audio)->type(), Protocol::Audio);
}

void TestProtocolAudio::answeredCallCarriesAudioBothWaysAndHangsUp()
{
    // Set up before the call so that the first ringing is counted too.
    QSignalSpy commands(m_audio.get(), &Protocol_audio::recvAudioCmd);
    callAndRing();
    const int ssid = m_audio->ssid();
    QVERIFY(ssid != 0);
    // Push type 0 wakes the peer, the invitation follows.
    QTRY_COMPARE(sentCount(Protocol_audio::CmdInvite) >= 1, true);
    QVERIFY(sentPushes().size() >= 1);
    // Ten bytes cover the protocol byte, both ids and the push type: 1 + 4 + 4 + 1.
    QCOMPARE(sentPushes().at(0).left(10), QByteArray::fromHex("13 11270000 12270000 00"));
    QCOMPARE(sentCommands(Protocol_audio::CmdInvite).at(0).to, kPeer);
    QCOMPARE(sentCommands(Protocol_audio::CmdInvite).at(0).ssid, ssid);
    m_audio->parse(command(kPeer, Protocol_audio::CmdRinging, ssid)); // resent: acted upon once
    QCOMPARE(commands.count(), 1);
    QVERIFY(!m_source->isOpen());

    QVERIFY(m_audio->parse(command(kPeer, Protocol_audio::CmdAgree, ssid)));
    QCOMPARE(m_audio->getAudioStatus(), int(Protocol_audio::StatusTalking));
    QVERIFY(m_source->isOpen());
    // 1440 samples have to give at least three packets; the exact number is left open.
    m_source->feed(EkTone::tone(440, 3 * 480));
    QTRY_VERIFY(sentCount(Protocol_audio::CmdAudioSpeex) >= 3);
    QCOMPARE(sentCommands(Protocol_audio::CmdAudioSpeex).at(0).to, kPeer);
    m_audio->parse(speexAudio(kThird)); // not the peer: not played
    QVERIFY(m_sink->captured.isEmpty());
    m_audio->parse(speexAudio(kPeer));
    // One packet with one frame adds 320, so this also shows that the third party's packet before
    // it added nothing.
    QCOMPARE(m_sink->captured.size(), 320);

    // The end of the call resets status, role, peer and the log of handled sessions, and closes
    // the microphone.
    QVERIFY(m_audio->parse(command(kPeer, Protocol_audio::CmdHangup, ssid)));
    QCOMPARE(m_audio->getAudioStatus(), int(Protocol_audio::StatusIdle));
    QCOMPARE(m_audio->getRoleType(), int(Protocol_audio::RoleNone));
    QCOMPARE(m_audio->peer(), 0u);
    QCOMPARE(m_audio->handledSessionCount(), 0);
    QVERIFY(!m_source->isOpen());
    // The other side resends its hang-up until it hears an acknowledgement, which may get lost, so
    // a copy is acknowledged even though the handler is idle again.
    m_audio->parse(command(kPeer, Protocol_audio::CmdHangup, ssid)); // resent: acknowledged again
    QTRY_COMPARE(sentCount(Protocol_audio::CmdHangupAck), 2);
    QCOMPARE(sentCommands(Protocol_audio::CmdHangupAck).at(0).ssid, ssid);
    QCOMPARE(sentCommands(Protocol_audio::CmdHangupAck).at(0).to, kPeer);

    // The second signal argument is the call command. The resent ringing, the resent hang-up and
    // the audio packets must be missing from this list.
    QList<int> acted;
    for (const QList<QVariant> &args : commands)
        acted.append(args.at(1).toInt());
    QCOMPARE(acted, (QList<int>{Protocol_audio::CmdRinging, Protocol_audio::CmdAgree, Protocol_audio::CmdHangup}));
}

void TestProtocolAudio::unacknowledgedInvitationGivesUp()
{
    QSignalSpy results(m_audio.get(), &Protocol_audio::callResult);
    m_audio->sendPray(kPeer);
    QVERIFY(results.wait(5000));
    QCOMPARE(results.at(0).at(0).toInt(), int(Protocol_audio::ResultNoAcknowledgement));
    QCOMPARE(m_audio->getAudioStatus(), int(Protocol_audio::StatusIdle));
    // One invitation and twenty resends. The exact count also shows that resending stops when the
    // call is given up.
    QTRY_COMPARE(sentCount(Protocol_audio::CmdInvite), 21);
    // The second push, of type 1, goes out only when the call stays unacknowledged, as the next
    // check of its tenth byte shows.
    QTRY_COMPARE(sentPushes().size(), 2);
    QCOMPARE(sentPushes().at(1).left(10), QByteArray::fromHex("13 11270000 12270000 01"));
    // A ringing that comes late finds no call.
    QSignalSpy commands(m_audio.get(), &Protocol_audio::recvAudioCmd);
    m_audio->parse(command(kPeer, Protocol_audio::CmdRinging, m_audio->ssid()));
    QCOMPARE(commands.count(), 0);
    QCOMPARE(results.count(), 1);
}

void TestProtocolAudio::unansweredRingingIsHungUp()
{
    QSignalSpy results(m_audio.get(), &Protocol_audio::callResult);
    callAndRing();
    // Invitations sent before the ringing may still be queued; the count taken next is only final
    // once they are out.
    QTRY_COMPARE(Core::getInstance()->getUdp()->queueSize(), 0);
    const int invitations = sentCount(Protocol_audio::CmdInvite);
    QVERIFY(invitations >= 1);
    // Polls the spy instead of calling wait(), because the result may already have come while the
    // queue drained, and wait() would then look for a second one.
    QTRY_VERIFY_WITH_TIMEOUT(!results.isEmpty(), 5000);
    QCOMPARE(results.at(0).at(0).toInt(), int(Protocol_audio::ResultNoAnswer));
    QCOMPARE(m_audio->getAudioStatus(), int(Protocol_audio::StatusIdle));
    QCOMPARE(sentCount(Protocol_audio::CmdInvite), invitations); // no invitation after the ringing
    // The hang-up and its ten resends, then no more.
    QTRY_COMPARE(sentCount(Protocol_audio::CmdHangup), 11);
    // Target and session id outlast the call, so that the acknowledgement below can still be
    // matched to the hang-up.
    QCOMPARE(m_audio->hangupTarget(), kPeer);
    QSignalSpy commands(m_audio.get(), &Protocol_audio::recvAudioCmd);
    m_audio->parse(command(kPeer, Protocol_audio::CmdHangupAck, m_audio->ssid()));
    QCOMPARE(commands.count(), 1);
    QCOMPARE(commands.at(0).at(1).toInt(), int(Protocol_audio::CmdHangupAck));
}

void TestProtocolAudio::busyAndRefusalEndTheCall_data()
{
    QTest::addColumn<int>("answer");
    // A busy answer raises callResult besides the command signal, a refusal raises the command
    // signal alone.
    QTest::addColumn<int>("result"); // 0: none
    QTest::newRow("busy") << int(Protocol_audio::CmdBusy) << int(Protocol_audio::ResultBusy);
    QTest::newRow("refused") << int(Protocol_audio::CmdRefuse) << 0;
}

void TestProtocolAudio::busyAndRefusalEndTheCall()
{
    QFETCH(int, answer);
    QFETCH(int, result);
    QSignalSpy results(m_audio.get(), &Protocol_audio::callResult);
    QSignalSpy commands(m_audio.get(), &Protocol_audio::recvAudioCmd);
    m_audio->sendPray(kPeer);
    const int ssid = m_audio->ssid();
    m_audio->parse(command(kPeer, quint8(answer), ssid + 1)); // another session: ignored
    QCOMPARE(m_audio->getAudioStatus(), int(Protocol_audio::StatusCalling));
    m_audio->parse(command(kPeer, quint8(answer), ssid));
    // The second copy finds the call already ended and must not be reported again.
    m_audio->parse(command(kPeer, quint8(answer), ssid));
    QCOMPARE(m_audio->getAudioStatus(), int(Protocol_audio::StatusIdle));
    QCOMPARE(commands.count(), 1);
    QCOMPARE(commands.at(0).at(1).toInt(), answer);
    QCOMPARE(results.count(), result ? 1 : 0);
    if (result)
        QCOMPARE(results.at(0).at(0).toInt(), result);
    // The invitation is no longer resent.
    QTRY_COMPARE(Core::getInstance()->getUdp()->queueSize(), 0);
    const int invitations = sentCount(Protocol_audio::CmdInvite);
    // Lets the event loop run for three resend intervals, long enough for a forgotten resend timer
    // to show. A false return is the wanted outcome: no further result came.
    QVERIFY(!results.wait(EkTimings::ms(EkTimings::CallInviteResend) * 3));
    QCOMPARE(sentCount(Protocol_audio::CmdInvite), invitations);
}

// The callee rings, answers resent invitations, turns a third party away, and opens its
// microphone only when its user agrees, never on the caller's audio.
void TestProtocolAudio::incomingCallRingsAndTheMicrophoneWaitsForAgreement()
{
    QSignalSpy commands(m_audio.get(), &Protocol_audio::recvAudioCmd);
    const int ssid = 0x5eed1234;
    m_audio->sendAgree(kPeer); // not ringing: nothing
    QVERIFY(m_audio->parse(command(kPeer, Protocol_audio::CmdInvite, ssid)));
    QCOMPARE(m_audio->getAudioStatus(), int(Protocol_audio::StatusRinging));
    QCOMPARE(m_audio->getRoleType(), int(Protocol_audio::RoleCallee));
    QCOMPARE(m_audio->peer(), kPeer);
    QCOMPARE(m_audio->ssid(), ssid);
    // The copy is answered with another ringing, since the first may have been lost, but is not
    // reported again: two ringings sent, one signal.
    m_audio->parse(command(kPeer, Protocol_audio::CmdInvite, ssid));
    m_audio->parse(command(kThird, Protocol_audio::CmdInvite, 77));
    QCOMPARE(commands.count(), 1);
    QCOMPARE(commands.at(0).at(0).toUInt(), kPeer);
    QCOMPARE(commands.at(0).at(1).toInt(), int(Protocol_audio::CmdInvite));
    QTRY_COMPARE(sentCount(Protocol_audio::CmdRinging), 2);
    QTRY_COMPARE(sentCount(Protocol_audio::CmdBusy), 1);
    QCOMPARE(sentCommands(Protocol_audio::CmdBusy).at(0).to, kThird);
    // The busy answer repeats the third party's session id, not that of the call in progress, so
    // that its sender can match it.
    QCOMPARE(sentCommands(Protocol_audio::CmdBusy).at(0).ssid, 77);
    QCOMPARE(sentCount(Protocol_audio::CmdAgree), 0);

    // Audio turns a ringing call into a talking one only for the caller. Here the handler is the
    // callee, so the packet changes nothing and plays nothing.
    m_audio->parse(speexAudio(kPeer));
    QCOMPARE(m_audio->getAudioStatus(), int(Protocol_audio::StatusRinging));
    QVERIFY(!m_source->isOpen());
    QVERIFY(m_sink->captured.isEmpty());

    m_audio->sendAgree(kPeer);
    QCOMPARE(m_audio->getAudioStatus(), int(Protocol_audio::StatusTalking));
    QVERIFY(m_source->isOpen());
    QTRY_COMPARE(sentCount(Protocol_audio::CmdAgree), 1);
    QCOMPARE(sentCommands(Protocol_audio::CmdAgree).at(0).ssid, ssid);
    m_audio->parse(speexAudio(kPeer));
    QCOMPARE(m_sink->captured.size(), 320);
}

// Both sides call each other at once. Each turns the other's invitation away with that
// invitation's id, here 4242, and so each call ends as busy.
void TestProtocolAudio::crossingInvitationsAreAnsweredBusy()
{
    QSignalSpy results(m_audio.get(), &Protocol_audio::callResult);
    m_audio->sendPray(kPeer);
    m_audio->parse(command(kPeer, Protocol_audio::CmdInvite, 4242));
    QTRY_COMPARE(sentCount(Protocol_audio::CmdBusy), 1);
    QCOMPARE(sentCommands(Protocol_audio::CmdBusy).at(0).ssid, 4242);
    m_audio->parse(command(kPeer, Protocol_audio::CmdBusy, m_audio->ssid()));
    QCOMPARE(results.count(), 1);
    QCOMPARE(results.at(0).at(0).toInt(), int(Protocol_audio::ResultBusy));
}

// Audio of the callee stands for a lost agree and starts the call; an off-line answer to the push
// then ends it with capture stopped.
void TestProtocolAudio::offlinePushStopsTheCallAndCapture()
{
    auto *push = Core::getInstance()->protocol<Protocol_push>(Protocol::Push);
    QVERIFY(push);
    QSignalSpy results(m_audio.get(), &Protocol_audio::callResult);
    m_audio->sendPray(kPeer);
    m_audio->parse(speexAudio(kPeer));
    QCOMPARE(m_audio->getAudioStatus(), int(Protocol_audio::StatusTalking));
    QVERIFY(m_source->isOpen());
    push->parse(pushAnswer(kThird, 0, 2)); // about someone else: the reply connection is gone
    // With the reply connection closed by the answer before, even an off-line answer about the
    // peer no longer touches the call.
    push->parse(pushAnswer(kPeer, 0, 2));
    QCOMPARE(results.count(), 0);

    // The second call opens a new reply connection, so the same answer now counts.
    m_audio->sendHangup(kPeer, false);
    m_audio->sendPray(kPeer);
    m_audio->parse(speexAudio(kPeer));
    QVERIFY(m_source->isOpen());
    push->parse(pushAnswer(kPeer, 0, 2));
    QCOMPARE(results.count(), 1);
    QCOMPARE(results.at(0).at(0).toInt(), int(Protocol_audio::ResultOffline));
    QCOMPARE(m_audio->getAudioStatus(), int(Protocol_audio::StatusIdle));
    QVERIFY(!m_source->isOpen());
    QVERIFY(!m_audio->audioManager()->isStarted());
}

void TestProtocolAudio::hangupOfAnotherSessionIsIgnored()
{
    callAndRing();
    m_audio->parse(command(kPeer, Protocol_audio::CmdAgree, m_audio->ssid()));
    // Flipping one bit gives an id that differs from the call's whatever random value was drawn.
    m_audio->parse(command(kPeer, Protocol_audio::CmdHangup, m_audio->ssid() ^ 0x40));
    QCOMPARE(m_audio->getAudioStatus(), int(Protocol_audio::StatusTalking));
    // Without draining the queue first, the zero count below could just mean that an
    // acknowledgement had not been sent yet.
    QTRY_COMPARE(Core::getInstance()->getUdp()->queueSize(), 0);
    QCOMPARE(sentCount(Protocol_audio::CmdHangupAck), 0);
}

// The caller resends its invitation until it hears the ringing; a copy that arrives after the call
// was refused (a busy machine, a slow link) rang again, and the next caller heard "busy".
void TestProtocolAudio::lateInvitationOfAnEndedCallRingsNoMore()
{
    QSignalSpy commands(m_audio.get(), &Protocol_audio::recvAudioCmd);
    const int ssid = 0x0dd5eed;
    QVERIFY(m_audio->parse(command(kPeer, Protocol_audio::CmdInvite, ssid)));
    m_audio->sendRefuse(kPeer);
    QCOMPARE(m_audio->getAudioStatus(), int(Protocol_audio::StatusIdle));
    // The late copy is still taken as a call packet, hence true, but it neither rings nor raises a
    // signal.
    QVERIFY(m_audio->parse(command(kPeer, Protocol_audio::CmdInvite, ssid)));
    QCOMPARE(m_audio->getAudioStatus(), int(Protocol_audio::StatusIdle));
    QCOMPARE(commands.count(), 1);
    // Another caller is answered; so is a new call of the first.
    QVERIFY(m_audio->parse(command(kThird, Protocol_audio::CmdInvite, 99)));
    QCOMPARE(m_audio->getAudioStatus(), int(Protocol_audio::StatusRinging));
    QCOMPARE(m_audio->peer(), kThird);
    m_audio->sendRefuse(kThird);
    // The refused session is remembered by its id, not by its caller, so the same peer rings again
    // with ssid + 1.
    QVERIFY(m_audio->parse(command(kPeer, Protocol_audio::CmdInvite, ssid + 1)));
    QCOMPARE(m_audio->getAudioStatus(), int(Protocol_audio::StatusRinging));
    // The first invitation, the third party's and the peer's new one; the late copy adds none.
    QCOMPARE(commands.count(), 3);
}

// The peer calls back while the last call's hang-up is still resent unacknowledged: the resends
// carry the ended call's session id, so the peer's new call never reads them as its own end.
void TestProtocolAudio::hangupResendsNeverEndTheNextCall()
{
    callAndRing();
    const int endedSsid = m_audio->ssid();
    m_audio->parse(command(kPeer, Protocol_audio::CmdAgree, endedSsid));
    m_audio->sendHangup(kPeer, false);
    const int newSsid = endedSsid ^ 0x1234;
    QVERIFY(m_audio->parse(command(kPeer, Protocol_audio::CmdInvite, newSsid)));
    QCOMPARE(m_audio->getAudioStatus(), int(Protocol_audio::StatusRinging));
    QCOMPARE(m_audio->ssid(), newSsid);

    // The new incoming call does not cut the series short: the hang-up and its ten resends all go
    // out while it rings.
    QTRY_COMPARE(sentCount(Protocol_audio::CmdHangup), 11);
    for (const CallPacket &hangup : sentCommands(Protocol_audio::CmdHangup))
        QCOMPARE(hangup.ssid, endedSsid);
    // An acknowledgement names the ended session; one with the new session's id is no answer to it.
    QSignalSpy commands(m_audio.get(), &Protocol_audio::recvAudioCmd);
    m_audio->parse(command(kPeer, Protocol_audio::CmdHangupAck, newSsid));
    QCOMPARE(commands.count(), 0);
    m_audio->parse(command(kPeer, Protocol_audio::CmdHangupAck, endedSsid));
    QCOMPARE(commands.count(), 1);
    // The acknowledgement closes the old hang-up only and leaves the new call as it was.
    QCOMPARE(m_audio->getAudioStatus(), int(Protocol_audio::StatusRinging));
}

void TestProtocolAudio::sessionIdsAreRandomAndTheLogIsClearedAtEachEnd()
{
    QSet<int> ids;
    // Held in 64 bits because the distance between two 32-bit ids can pass the 32-bit range:
    // 2000000000 - (-2000000000) is 4000000000. The start values are swapped so that the first id
    // replaces both.
    qint64 smallest = std::numeric_limits<qint64>::max();
    qint64 largest = std::numeric_limits<qint64>::min();
    for (int call = 0; call < 40; ++call) {
        m_audio->sendPray(kPeer);
        const int ssid = m_audio->ssid();
        QVERIFY(ssid != 0);
        ids.insert(ssid);
        smallest = qMin<qint64>(smallest, ssid);
        largest = qMax<qint64>(largest, ssid);
        m_audio->parse(command(kPeer, Protocol_audio::CmdRinging, ssid));
        // The ringing adds one entry, and the hang-up must clear it, or the log would grow with
        // each call.
        QCOMPARE(m_audio->handledSessionCount(), 1);
        m_audio->sendHangup(kPeer, false);
        QCOMPARE(m_audio->handledSessionCount(), 0);
    }
    // Forty ids form 780 pairs, so with evenly spread 32-bit ids the chance of any repeat is about
    // 780 in 4.3 billion.
    QCOMPARE(ids.size(), 40);
    // A counter or a small range would also give forty different ids, but would not spread them
    // over more than 2^24 = 16777216.
    QVERIFY2(largest - smallest > (qint64(1) << 24), "session ids spread over the 32-bit range");
}

void TestProtocolAudio::seventeenFormReadsAsFive()
{
    m_audio->sendPray(kPeer);
    QByteArray ringing = command(kPeer, Protocol_audio::CmdRinging, m_audio->ssid());
    ringing[0] = char(Protocol::AudioExtra);
    // Offset 9 is right behind the protocol byte and the two ids. The inserted bytes are
    // arbitrary, as the handler has to skip them to find the same command and session id.
    ringing.insert(9, QByteArray("\xaa\xbb", 2));
    QVERIFY(m_audio->parse(ringing));
    QCOMPARE(m_audio->getAudioStatus(), int(Protocol_audio::StatusRinging));
}

void TestProtocolAudio::callFacadeChecksLogInAndTheContact()
{
    EkCall *call = EkCall::getInstance();
    // The facade works on the Core's handler, so its session id is read from there and not from
    // m_audio.
    auto *audio = Core::getInstance()->protocol<Protocol_audio>(Protocol::Audio);
    QSignalSpy errors(call, &EkCall::onError);
    // The facade refuses to call in state 2 and accepts in state 1.
    data()->loginState = 2;
    QCOMPARE(call->call(EkContact(kPeer)), int(EkCall::CallNotLoggedIn));
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(0).toInt(), int(EkCall::ErrorNotLoggedIn));
    QCOMPARE(call->getAudioStatus(), int(Protocol_audio::StatusIdle));

    data()->loginState = 1;
    QCOMPARE(call->call(EkContact(kPeer, QStringLiteral("13800010002"))), int(EkCall::CallStarted));
    const int ssid = audio->ssid();
    QCOMPARE(call->getAudioStatus(), int(Protocol_audio::StatusCalling));
    QCOMPARE(call->getRoleType(), int(Protocol_audio::RoleCaller));
    // Calling the current contact again reports success but leaves the running call alone. The
    // phone number from the first call also stays, though this contact has none.
    QCOMPARE(call->call(EkContact(kPeer)), int(EkCall::CallStarted));
    QCOMPARE(audio->ssid(), ssid); // no second invitation
    QCOMPARE(call->call(EkContact(kThird)), int(EkCall::CallOtherContact));
    QCOMPARE(call->getContact().ekid, kPeer);
    QCOMPARE(call->getContact().phone, QStringLiteral("13800010002"));
    // The facade and its handler are shared by the tests, so the call must end and the login state
    // go back before the next one runs.
    call->stop(false);
    QCOMPARE(call->getAudioStatus(), int(Protocol_audio::StatusIdle));
    data()->loginState = 2;
}

// Commands acted upon reach the program once each, audio never; an incoming invitation makes its
// caller the contact.
void TestProtocolAudio::callFacadeReportsActedCommandsOnly()
{
    EkCall *call = EkCall::getInstance();
    auto *audio = Core::getInstance()->protocol<Protocol_audio>(Protocol::Audio);
    QSignalSpy messages(call, &EkCall::onGetCallMessage);
    audio->parse(command(kThird, Protocol_audio::CmdInvite, 99));
    audio->parse(command(kThird, Protocol_audio::CmdInvite, 99));
    // Audio while still ringing as the callee; it must not appear among the messages.
    audio->parse(speexAudio(kThird));
    QCOMPARE(messages.count(), 1);
    const EkCallArgs args = messages.at(0).at(0).value<EkCallArgs>();
    QCOMPARE(args.cmd, int(Protocol_audio::CmdInvite));
    QCOMPARE(args.contact.ekid, kThird);
    // The cast gives both sides the same pointer type, which QCOMPARE needs.
    QCOMPARE(args.sender, static_cast<EkObject *>(call));
    QCOMPARE(call->getContact().ekid, kThird);
    // An invitation carries only the caller's id, so the contact made from it has no phone number.
    QVERIFY(call->getContact().phone.isEmpty());
    QCOMPARE(call->getContact().status, 2);
    call->agree();
    QCOMPARE(call->getAudioStatus(), int(Protocol_audio::StatusTalking));
    audio->parse(speexAudio(kThird));
    audio->parse(command(kThird, Protocol_audio::CmdHangup, 99));
    // The invitation and the hang-up. The user's own agree() is not reported back, nor is the
    // audio.
    QCOMPARE(messages.count(), 2);
    QCOMPARE(messages.at(1).at(0).value<EkCallArgs>().cmd, int(Protocol_audio::CmdHangup));
    QCOMPARE(call->getAudioStatus(), int(Protocol_audio::StatusIdle));
}

// Supplies main() with an application object that needs no display. The moc output is included
// below because the Q_OBJECT class is declared in this source file and not in a header.
EK_TEST_GUILESS_MAIN(TestProtocolAudio)
#include "tst_protocolaudio.moc"
