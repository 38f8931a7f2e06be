/*
 * Relays voice-call datagrams between accounts. handle() checks the transport, the account and the
 * length, puts the request's own account in as sender, and copies everything from the receiver id
 * onwards unchanged.
 */
#include "devaudiocommand.h"

#include "devlog.h"
#include "devrequest.h"
#include "devserver.h"
#include "ekwirereader.h"
#include "ekwirewriter.h"
#include "protocol.h"

using EKSDK_NAMESPACE::EkWireReader;
using EKSDK_NAMESPACE::EkWireWriter;
using EKSDK_NAMESPACE::Protocol;

namespace {
// One command byte and two 32-bit ids come first: 1 + 4 + 4 = 9.
const int kCallCommandOffset = 9;
} // namespace

quint8 DevAudioCommand::command() const
{
    return Protocol::Audio;
}

// [5][sender][receiver][call command][session id or audio]: relayed as it is, sender replaced.
void DevAudioCommand::handle(const DevRequest &request)
{
    const quint32 sender = request.account();
    if (sender == 0 || request.transport() != DevRequest::Udp) {
        DevLog::write(QStringLiteral("call packet from a client not logged in or not over UDP, dropped"));
        return;
    }
    const QByteArray &payload = request.payload();
    // The byte at offset 9 is read below, so 10 bytes is the shortest packet accepted.
    if (payload.size() <= kCallCommandOffset) {
        DevLog::write(QStringLiteral("malformed call packet, dropped"));
        return;
    }
    EkWireReader reader(payload, 5);
    const quint32 receiver = reader.u32();
    const quint8 callCommand = quint8(payload.at(kCallCommandOffset));
    const QByteArray relayed
        = EkWireWriter().u8(Protocol::Audio).u32(sender).bytes(payload.mid(5)).packet();
    const int endpoints = request.server().sendDatagramToAccount(receiver, relayed);
    const QString line = QStringLiteral("call cmd=%1 ekid=%2 to=%3 endpoints=%4")
                             .arg(callCommand)
                             .arg(sender)
                             .arg(receiver)
                             .arg(endpoints);
    // Audio (6 and 9) is logged the first time per direction and codec, and when it is lost.
    const bool audio = callCommand == 6 || callCommand == 9;
    // The remembered text includes the endpoint count, so audio is logged again when that count
    // changes to one not seen before. Lost audio is never remembered and is logged for each
    // packet.
    if (!audio || endpoints == 0 || !m_audioSeen.contains(line)) {
        DevLog::write(line);
        if (audio && endpoints > 0)
            m_audioSeen.insert(line);
    }
}
