/*
 * Requests the departments of an organisation and reports them in one signal. getDeptAll empties
 * m_pieces and sends; each answer packet then goes through parse into m_pieces.take, whose step
 * decides whether recvDeptAll is emitted.
 */
#include "protocol_e_getdept.h"

#include "directoryrecords.h"
#include "ekwirewriter.h"
#include "enterprisefields.h"
#include "enterprisepacket.h"

EKSDK_BEGIN_NAMESPACE

namespace {
const quint8 kSubCommand = 6;
} // namespace

Protocol_E_getDept::Protocol_E_getDept(QObject *parent)
    : QObject(parent)
{
}

QByteArray Protocol_E_getDept::deptAllRequest(const QVariantMap &map)
{
    EkWireWriter body;
    body.i32(EnterpriseFields::number(map, QStringLiteral("orgid")))
        .text32(EnterpriseFields::text(map, QStringLiteral("extra")));
    return EnterprisePacket::request(kSubCommand, body);
}

bool Protocol_E_getDept::getDeptAll(QVariant variant)
{
    // Cleared before the send, so that no piece of the new answer is joined to leftovers of an
    // unfinished download.
    m_pieces.clear();
    return EnterpriseFields::send(deptAllRequest(variant.toMap()));
}

bool Protocol_E_getDept::parse(QByteArray packet)
{
    if (!Protocol::parse(packet))
        return false;
    const auto readRecord = [](EkWireReader &reader, const QByteArray &data, QVariantMap &record) {
        return DirectoryRecords::readDepartment(reader, data, DirectoryRecords::Full, record);
    };
    QVariantMap map;
    const DirectoryPieces::Step step = m_pieces.take(packet, readRecord, QStringLiteral("deptlist"), &map);
    if (step == DirectoryPieces::Report)
        emit recvDeptAll(QVariant(map));
    // True without a signal means the piece was taken but there is nothing to report yet.
    return step != DirectoryPieces::Refused;
}

EKSDK_END_NAMESPACE
