/*
 * Turns the service's sign-in notice into one recvOtherLoading signal, once the packet's size
 * agrees with the JSON length it states. A packet of the wrong size is logged and consumed without
 * a signal.
 */
#include "protocol_e_otherloading.h"

#include "ekwirereader.h"
#include "enterprisepacket.h"
#include "orgcrmpacket.h"

#include <QJsonObject>

EKSDK_BEGIN_NAMESPACE

namespace {
const int kLengthOffset = 10;
const int kJsonOffset = 12;
} // namespace

Protocol_E_otherLoading::Protocol_E_otherLoading(QObject *parent)
    : QObject(parent)
{
}

bool Protocol_E_otherLoading::parse(QByteArray packet)
{
    EkWireReader reader(packet, qMin(kLengthOffset, packet.size()));
    const int length = reader.u16Padded();
    const int whole = kJsonOffset + length;
    // A stated length of 40 makes whole 52, so 52 and 53 bytes pass. As whole is at least 12, a
    // packet that ends before its JSON starts is refused here too.
    if (packet.size() < whole || packet.size() > whole + 1) {
        OrgCrmPacket::logRefused(packet, whole);
        return true;
    }
    const QJsonObject json = EnterprisePacket::jsonObject(packet.mid(kJsonOffset, length));
    const QVariantMap map { { QStringLiteral("statussub"), json.value(QStringLiteral("statussub")).toInt() },
        { QStringLiteral("uuid"), json.value(QStringLiteral("uuid")).toString() },
        { QStringLiteral("platform"), json.value(QStringLiteral("platform")).toString() } };
    emit recvOtherLoading(map);
    return true;
}

EKSDK_END_NAMESPACE
