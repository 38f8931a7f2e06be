/*
 * Runs a voice call as a state machine driven by UDP commands, push answers and timers. A packet
 * enters through parse, moves to the object's own thread and is dispatched by _act, which weighs
 * commands against sender, session id, role and status and passes audio to the CAudioManager.
 * m_audioStatus, m_roleType, m_peer and m_ssid describe the one current call. Ending it goes
 * through _returnToIdle, which clears m_peer, so methods that still need the peer must use it
 * first.
 */
#include "protocol_audio.h"

#include "caudiomanager.h"
#include "ektimings.h"
#include "ekwirereader.h"
#include "ekwirewriter.h"
#include "protocol_push.h"
#include "sdkcore.h"
#include "sdkdatamanager.h"

#include <QMutexLocker>
#include <QRandomGenerator>
#include <QThread>
#include <QTimer>

EKSDK_BEGIN_NAMESPACE

namespace {
// Push types of the call: wake the called peer, release it.
const quint8 kPushInvite = 0;
const quint8 kPushRelease = 1;
// The service's answer to a push whose addressee is off line.
const quint8 kPushOffline = 2;
// The command follows the leading byte and two 4-byte ids: 1 + 4 + 4 = 9. At 10 comes the session
// id in a command packet, but aid in an audio packet.
const int kCommandOffset = 9;
const int kSessionIdOffset = 10;
const int kAudioPayloadOffset = 10;
// The 13 header bytes and one 10-byte G.729A frame; the Speex minimum is the bare header.
const int kMinG729Packet = 23;
const int kMinSpeexPacket = 13;
} // namespace

Protocol_audio::Protocol_audio(QObject *parent)
    : QObject(parent)
    , m_inviteTimer(new QTimer(this))
    , m_hangupTimer(new QTimer(this))
    , m_callTimer(new QTimer(this))
    , m_codecType(CAudioManager::CodecSpeex)
    , m_audioManager(new CAudioManager(this))
{
    connect(m_inviteTimer, &QTimer::timeout, this, &Protocol_audio::slot_onTimeoutPray);
    connect(m_hangupTimer, &QTimer::timeout, this, &Protocol_audio::slot_onTimeoutStop);
    connect(m_callTimer, &QTimer::timeout, this, &Protocol_audio::slot_onTimeoutCalling);
    m_audioManager->setCodecType(CAudioManager::CodecType(m_codecType));
    connect(m_audioManager, &CAudioManager::sendAudioData, this, &Protocol_audio::slot_onSendAudioData);
    connect(m_audioManager, &CAudioManager::audioError, this, &Protocol_audio::audioError);
}

Protocol_audio::~Protocol_audio() = default;

quint32 Protocol_audio::_ownEkid()
{
    return DataManager::getInstance()->user.get().getEkid();
}

QByteArray Protocol_audio::commandPacket(quint32 from, quint32 to, quint8 cmd, int ssid)
{
    return EkWireWriter().u8(Audio).u32(from).u32(to).u8(cmd).i32(ssid).packet();
}

QByteArray Protocol_audio::audioPacket(quint32 from, quint32 to, quint8 type, quint8 aid, quint8 bid, quint8 sign,
                                       const QByteArray &frames)
{
    return EkWireWriter().u8(Audio).u32(from).u32(to).u8(type).u8(aid).u8(bid).u8(sign).bytes(frames).packet();
}

void Protocol_audio::sendAudioCmd(quint32 ekid, quint8 cmd, int ssid)
{
    Core::getInstance()->sendUdp(commandPacket(_ownEkid(), ekid, cmd, ssid == 0 ? m_ssid : ssid));
}

int Protocol_audio::_newSessionId(int current)
{
    // Random 32 bits, never 0 (which names the own id) and never the last one.
    int ssid = 0;
    while (ssid == 0 || ssid == current)
        ssid = int(QRandomGenerator::system()->generate());
    return ssid;
}

void Protocol_audio::_sendPush(quint32 ekid, quint8 pushType)
{
    auto *push = Core::getInstance()->protocol<Protocol_push>(Push);
    if (!push)
        return;
    // Connected before the push goes out so that its answer finds the slot; the unique connection
    // keeps a second push from doubling it.
    connect(push, &Protocol_push::recvPush, this, &Protocol_audio::slot_onSendPush, Qt::UniqueConnection);
    push->sendPush(ekid, pushType);
}

void Protocol_audio::sendPray(quint32 ekid)
{
    // Id and peer are set before the sends, since sendAudioCmd falls back on m_ssid. The first
    // invitation goes out at once; the timer only adds repeats.
    m_ssid = _newSessionId(m_ssid);
    m_peer = ekid;
    m_audioStatus = StatusCalling;
    _sendPush(ekid, kPushInvite);
    sendAudioCmd(ekid, CmdInvite);
    m_inviteResends = 0;
    m_roleType = RoleCaller;
    m_inviteTimer->start(EkTimings::ms(EkTimings::CallInviteResend));
    m_callTimer->start(EkTimings::ms(EkTimings::CallTimeout));
}

void Protocol_audio::slot_onTimeoutPray()
{
    // Resends 0 to 19 go out, which with the one from sendPray makes up to 21 invitations; the
    // tick after them ends the call.
    const int resend = m_inviteResends++;
    if (resend < MaxInviteResends && m_audioStatus == StatusCalling) {
        sendAudioCmd(m_peer, CmdInvite);
        return;
    }
    // Must come before stopAudio, which sets m_peer to 0.
    _sendPush(m_peer, kPushRelease);
    stopAudio();
    m_inviteResends = 0;
    _stopCallTimers();
    emit callResult(ResultNoAcknowledgement);
}

void Protocol_audio::slot_onTimeoutCalling()
{
    m_callTimer->stop();
    // Until the peer rings, the invite timer decides when to give up; this limit is for a peer
    // that rings without answering.
    if (m_audioStatus != StatusRinging || m_roleType != RoleCaller)
        return;
    sendAudioCmd(m_peer, CmdHangup);
    _startHangupResends(m_peer);
    stopAudio();
    emit callResult(ResultNoAnswer);
}

void Protocol_audio::slot_onSendPush(uint iEkid, uchar iType, uchar iPushType)
{
    if (auto *push = Core::getInstance()->protocol<Protocol_push>(Push))
        disconnect(push, &Protocol_push::recvPush, this, &Protocol_audio::slot_onSendPush);
    // Only an invitation that found the current peer off line ends the call; the same answer to a
    // release push changes nothing.
    if (iPushType != kPushOffline || iType != kPushInvite || iEkid != m_peer || m_peer == 0)
        return;
    // The peer is off line: the call ends here, capture included.
    _stopCallTimers();
    stopAudio();
    emit callResult(ResultOffline);
}

void Protocol_audio::sendAgree(quint32 ekid)
{
    if (m_audioStatus != StatusRinging || m_roleType != RoleCallee)
        return;
    // Sent once and not repeated: if it is lost, the caller takes the first audio from here as the
    // agreement (see _onAudio).
    sendAudioCmd(ekid, CmdAgree);
    startAudio();
}

void Protocol_audio::sendRefuse(quint32 ekid)
{
    sendAudioCmd(ekid, CmdRefuse);
    // The resends carry CmdHangup, not CmdRefuse: a hangup is acknowledged, which stops them
    // early, and it also ends the call at a caller that missed the refusal.
    _startHangupResends(ekid);
    stopAudio();
}

void Protocol_audio::sendHangup(quint32 ekid, bool incoming)
{
    sendAudioCmd(ekid, CmdHangup);
    _startHangupResends(ekid);
    stopAudio();
    if (!incoming)
        _sendPush(ekid, kPushRelease);
}

void Protocol_audio::_startHangupResends(quint32 target)
{
    // Own copies, as m_peer is cleared right after and m_ssid changes with the next call. A new
    // hangup replaces one still being resent.
    m_hangupTarget = target;
    m_hangupSsid = m_ssid;
    m_hangupResends = 0;
    m_hangupTimer->start(EkTimings::ms(EkTimings::CallHangupResend));
}

void Protocol_audio::slot_onTimeoutStop()
{
    // Up to 10 repeats, then the next tick gives up. m_hangupTarget stays set, so a late
    // acknowledgement is still reported.
    const int resend = m_hangupResends++;
    if (resend < MaxHangupResends) {
        // The ended call's session id: a call that began meanwhile must not be ended by it.
        sendAudioCmd(m_hangupTarget, CmdHangup, m_hangupSsid);
        return;
    }
    m_hangupTimer->stop();
    m_hangupResends = 0;
}

void Protocol_audio::_stopCallTimers()
{
    m_inviteTimer->stop();
    m_callTimer->stop();
}

void Protocol_audio::startAudio()
{
    _stopCallTimers();
    if (m_audioStatus == StatusTalking)
        return;
    m_audioStatus = StatusTalking;
    m_audioManager->start();
}

void Protocol_audio::stopAudio()
{
    if (m_audioStatus == StatusIdle)
        return;
    _returnToIdle();
}

void Protocol_audio::_returnToIdle()
{
    static constexpr int kEndedKept = 8;
    // Noted before m_peer is cleared; a ninth entry pushes out the oldest. m_ssid is left as it
    // is, which lets _act acknowledge a repeated hangup of the ended call.
    if (m_peer != 0) {
        m_ended.append({ m_peer, m_ssid });
        if (m_ended.size() > kEndedKept)
            m_ended.removeFirst();
    }
    m_audioStatus = StatusIdle;
    m_roleType = RoleNone;
    m_peer = 0;
    m_audioManager->stop();
    // The ended call's commands are never acted upon again (the peer is gone); a new call has a
    // new session id.
    QMutexLocker locker(&m_handledMutex);
    m_handled.clear();
}

bool Protocol_audio::insertCmd(int ssid, int cmd)
{
    QMutexLocker locker(&m_handledMutex);
    QList<int> &handled = m_handled[ssid];
    if (handled.contains(cmd))
        return false;
    handled.append(cmd);
    return true;
}

int Protocol_audio::handledSessionCount() const
{
    QMutexLocker locker(&m_handledMutex);
    return m_handled.size();
}

void Protocol_audio::setCodecType(int codecType)
{
    m_codecType = codecType;
    m_audioManager->setCodecType(CAudioManager::CodecType(codecType));
}

void Protocol_audio::slot_onSendAudioData(QByteArray arEncode, uchar aid, uchar bid, uchar iSign, uchar type)
{
    // type takes the command's place in the packet, so it has to be CmdAudioG729A or CmdAudioSpeex
    // for the receiving _act to treat it as audio.
    Core::getInstance()->sendUdp(audioPacket(_ownEkid(), m_peer, type, aid, bid, iSign, arEncode));
}

bool Protocol_audio::parse(QByteArray packet)
{
    if (packet.isEmpty())
        return false;
    const quint8 command = quint8(packet.at(0));
    // This form has two more bytes before the command. Without them the plain offsets hold: a
    // 16-byte packet becomes the 14 bytes of CommandPacketSize.
    if (command == AudioExtra)
        packet.remove(kCommandOffset, 2);
    else if (command != Audio)
        return false;
    if (packet.size() <= kCommandOffset)
        return false;
    if (QThread::currentThread() == thread())
        _act(packet);
    else
        QMetaObject::invokeMethod(this, [this, packet] { _act(packet); }, Qt::QueuedConnection);
    return true;
}

void Protocol_audio::_act(const QByteArray &packet)
{
    EkWireReader reader(packet, 1);
    const quint32 from = reader.u32();
    reader.seek(kCommandOffset);
    const quint8 cmd = reader.u8();
    // Audio packets have no session id, so they branch off before it is read.
    if (cmd == CmdAudioG729A || cmd == CmdAudioSpeex) {
        _onAudio(from, cmd, packet);
        return;
    }
    reader.seek(kSessionIdOffset);
    const int ssid = reader.i32Padded();
    // The test for 0 keeps a sender id of 0 from matching the idle state.
    const bool fromPeer = from == m_peer && m_peer != 0;
    const bool ownSession = ssid == m_ssid;

    switch (cmd) {
    case CmdInvite:
        _onInvite(from, ssid);
        break;
    case CmdAgree:
        // insertCmd stands last so that a command is recorded only when it is acted upon; one that
        // came in the wrong state can still count later.
        if (fromPeer && ownSession && m_roleType == RoleCaller
            && (m_audioStatus == StatusCalling || m_audioStatus == StatusRinging) && insertCmd(ssid, CmdAgree)) {
            startAudio();
            emit recvAudioCmd(from, CmdAgree);
        }
        break;
    case CmdRefuse:
        if (fromPeer && ownSession && m_roleType == RoleCaller
            && (m_audioStatus == StatusCalling || m_audioStatus == StatusRinging) && insertCmd(ssid, CmdRefuse)) {
            _stopCallTimers();
            stopAudio();
            emit recvAudioCmd(from, CmdRefuse);
        }
        break;
    case CmdBusy:
        if (fromPeer && ownSession && m_audioStatus == StatusCalling && insertCmd(ssid, CmdBusy)) {
            _stopCallTimers();
            _returnToIdle();
            emit callResult(ResultBusy);
            emit recvAudioCmd(from, CmdBusy);
        }
        break;
    case CmdHangup:
        // The acknowledgement needs only the session id. As m_ssid outlives the call, hangups
        // repeated after its end are still answered and the other side can stop resending.
        if (!ownSession)
            break;
        sendAudioCmd(from, CmdHangupAck, ssid);
        if (fromPeer && insertCmd(ssid, CmdHangup)) {
            _stopCallTimers();
            stopAudio();
            emit recvAudioCmd(from, CmdHangup);
        }
        break;
    case CmdRinging:
        if (fromPeer && ownSession && m_audioStatus == StatusCalling && m_roleType == RoleCaller
            && insertCmd(ssid, CmdRinging)) {
            // The peer has the invitation, so the resends end, while m_callTimer runs on to limit
            // the ringing.
            m_inviteTimer->stop();
            m_inviteResends = 0;
            m_audioStatus = StatusRinging;
            emit recvAudioCmd(from, CmdRinging);
        }
        break;
    case CmdHangupAck:
        if (from == m_hangupTarget && ssid == m_hangupSsid) {
            // Clearing the target makes a second acknowledgement fail the test above.
            if (m_hangupTimer->isActive()) {
                m_hangupTimer->stop();
                m_hangupResends = 0;
                m_hangupTarget = 0;
            }
            emit recvAudioCmd(from, CmdHangupAck);
        }
        break;
    default:
        break;
    }
}

void Protocol_audio::_onInvite(quint32 from, int ssid)
{
    // A caller answers busy even to its own peer, as when two users call each other at once. The
    // answer carries the inviter's ssid, by which that side matches it to its call.
    if (m_roleType == RoleCaller) {
        sendAudioCmd(from, CmdBusy, ssid);
        return;
    }
    if (m_ended.contains({ from, ssid }))
        return; // a late copy of an invitation to a call that has ended
    if (from != m_peer) {
        if (m_audioStatus != StatusIdle) {
            sendAudioCmd(from, CmdBusy, ssid);
            return;
        }
        // The state is complete before the ringing goes out with m_ssid and before the signal, so
        // a slot may call sendAgree at once.
        m_audioStatus = StatusRinging;
        m_roleType = RoleCallee;
        m_peer = from;
        m_ssid = ssid;
        sendAudioCmd(from, CmdRinging);
        emit recvAudioCmd(from, CmdInvite);
        return;
    }
    // The first ringing may have been lost, so it is repeated, without a second signal. Another
    // session id from the same peer gets no answer.
    if (ssid == m_ssid)
        sendAudioCmd(from, CmdRinging); // a resent invitation of this call
}

void Protocol_audio::_onAudio(quint32 from, quint8 cmd, const QByteArray &packet)
{
    if (from != m_peer || m_peer == 0)
        return;
    // Audio from the callee stands for a lost agree; the callee's own microphone opens only when
    // its user agrees, never on the caller's audio.
    if (m_roleType == RoleCaller && (m_audioStatus == StatusCalling || m_audioStatus == StatusRinging))
        startAudio();
    if (m_audioStatus != StatusTalking)
        return;
    // The payload starts at 10, not at the 13 of AudioHeaderSize, so aid, bid and sign go along
    // with the frames.
    if (cmd == CmdAudioG729A && packet.size() >= kMinG729Packet)
        m_audioManager->recvAudioData(packet.mid(kAudioPayloadOffset));
    else if (cmd == CmdAudioSpeex && packet.size() >= kMinSpeexPacket)
        m_audioManager->recvAudioDataSpx(packet.mid(kAudioPayloadOffset));
}

EKSDK_END_NAMESPACE
