#include "devheartcommand.h"

#include "devlog.h"
#include "devrequest.h"
#include "devserver.h"
#include "devsession.h"
#include "ekwirereader.h"
#include "ekwirewriter.h"
#include "protocol.h"

using EKSDK_NAMESPACE::EkWireReader;
using EKSDK_NAMESPACE::EkWireWriter;
using EKSDK_NAMESPACE::Protocol;

quint8 DevHeartCommand::command() const
{
    return Protocol::Heart;
}

namespace {

// The device a heartbeat names; empty when it names none.
QString deviceOf(const QByteArray &heartbeat)
{
    EkWireReader reader(heartbeat, 1);
    reader.skip(8);
    const QByteArray device = reader.text8();
    return reader.failed() ? QString() : QString::fromLatin1(device);
}

} // namespace

// [44][ekid][organisation id][device id, one length byte]; the answer is [44].
void DevHeartCommand::handle(const DevRequest &request)
{
    const QString device = deviceOf(request.payload());
    const bool known = request.transport() == DevRequest::Tcp ? handleTcp(request) : handleUdp(request, device);
    if (!known)
        return;
    if (request.server().heartbeatMuted(device)) {
        DevLog::write(QStringLiteral("heartbeat muted, not answered"));
        return;
    }
    request.reply(EkWireWriter().u8(Protocol::Heart).packet());
}

bool DevHeartCommand::handleTcp(const DevRequest &request)
{
    if (request.account() != 0)
        return true;
    DevLog::write(QStringLiteral("heartbeat on a connection not logged in, not answered"));
    return false;
}

// A datagram names its account and device: it is taken for the connections logged in as that
// account from the same host and not from another of its devices, which then get their UDP traffic
// at the datagram's endpoint. Two devices of one account on a host keep an endpoint each.
bool DevHeartCommand::handleUdp(const DevRequest &request, const QString &device)
{
    EkWireReader reader(request.payload(), 1);
    const quint32 ekid = reader.u32();
    if (reader.failed()) {
        DevLog::write(QStringLiteral("malformed heartbeat, dropped"));
        return false;
    }
    bool known = false;
    for (DevSession *session : request.server().sessionsOf(ekid)) {
        if (session->peerAddress() != request.peerAddress())
            continue;
        const QString sessionDevice = session->device().uuid;
        if (!device.isEmpty() && !sessionDevice.isEmpty() && sessionDevice != device)
            continue;
        known = true;
        if (session->udpEndpoint() == request.endpoint())
            continue;
        session->setUdpEndpoint(request.endpoint());
        DevLog::write(
            QStringLiteral("udp endpoint ekid=%1 session=%2 %3").arg(ekid).arg(session->id()).arg(request.origin()));
    }
    if (!known)
        DevLog::write(
            QStringLiteral("heartbeat datagram for ekid=%1, not logged in from there, not answered").arg(ekid));
    return known;
}
