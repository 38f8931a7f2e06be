/*
 * Sends the user's signature text and reports the service's result byte. editEmpSigned sends what
 * signedRequest builds; parse emits in either case, so a caller waiting for the result also hears
 * of an answer that has none.
 */
#include "protocol_e_signed.h"

#include "ekutils.h"
#include "ekwirewriter.h"
#include "enterprisepacket.h"
#include "orgcrmpacket.h"

EKSDK_BEGIN_NAMESPACE

namespace {
const int kResultOffset = 10;
const int kNoAnswer = 3;
} // namespace

Protocol_E_Signed::Protocol_E_Signed(QObject *parent)
    : QObject(parent)
{
}

QByteArray Protocol_E_Signed::signedRequest(const QVariant &map)
{
    EkWireWriter body(QStringLiteral("Protocol_Enterprise"), QStringLiteral("editEmpSigned"));
    // The length counts encoded bytes, not characters: a text of 5 UTF-8 bytes makes a body of 4 +
    // 2 + 5 + 2 = 13.
    body.i32(EnterprisePacket::orgId()).text16(map.toMap().value(QStringLiteral("signed")).toString().toUtf8()).u16(0);
    return EnterprisePacket::request(kSubCommand, body);
}

void Protocol_E_Signed::editEmpSigned(QVariant map)
{
    OrgCrmPacket::send(signedRequest(map));
}

bool Protocol_E_Signed::parse(QByteArray packet)
{
    uchar result = 0;
    const bool read = EkUtils::getOnebyte(packet, kResultOffset, result, Enterprise);
    emit recvEmpSignedResult(QVariantMap { { QStringLiteral("result"), read ? int(result) : kNoAnswer } });
    return read;
}

EKSDK_END_NAMESPACE
