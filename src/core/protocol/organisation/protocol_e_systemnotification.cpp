#include "protocol_e_systemnotification.h"

#include "ekpacketcheck.h"
#include "ekwirereader.h"
#include "enterprisepacket.h"
#include "orgcrmpacket.h"

EKSDK_BEGIN_NAMESPACE

namespace {
const int kLengthOffset = 10;
const int kJsonOffset = 12;
// The service's shortest push: a header and at least one byte after it.
const int kShortest = 13;
} // namespace

Protocol_E_SystemNotification::Protocol_E_SystemNotification(QObject *parent)
    : QObject(parent)
{
}

bool Protocol_E_SystemNotification::parse(QByteArray packet)
{
    QVariantMap map;
    EkWireReader reader(packet, qMin(kLengthOffset, packet.size()));
    const int length = reader.u16Padded();
    if (packet.size() < kShortest || packet.size() < kJsonOffset + length) {
        OrgCrmPacket::logRefused(packet, qMax(kShortest, kJsonOffset + length));
        map.insert(QStringLiteral("result"), 1);
    } else {
        // A body that is no JSON object is noted by the read and refused.
        const QJsonObject json = EkPacketCheck::receivedObject(packet.mid(kJsonOffset, length));
        if (EkPacketCheck::refuseNoted())
            return false;
        map.insert(QStringLiteral("result"), 0);
        map.insert(QStringLiteral("datajson"), json);
    }
    emit recvPushSystemNotifications(map);
    return true;
}

EKSDK_END_NAMESPACE
