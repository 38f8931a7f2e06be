/*
 * Requests the employees of one department and reports them in one signal. getEmpAll empties
 * m_pieces and sends; parse feeds each answer packet to m_pieces.take and emits recvEmpAll when
 * that step is Report.
 */
#include "protocol_e_getemp.h"

#include "directoryrecords.h"
#include "ekwirewriter.h"
#include "enterprisefields.h"
#include "enterprisepacket.h"

EKSDK_BEGIN_NAMESPACE

namespace {
const quint8 kSubCommand = 7;
} // namespace

Protocol_E_getEmp::Protocol_E_getEmp(QObject *parent)
    : QObject(parent)
{
}

QByteArray Protocol_E_getEmp::empAllRequest(const QVariantMap &map)
{
    EkWireWriter body(QStringLiteral("Protocol_Enterprise"), QStringLiteral("getEmp"));
    // The deptno has a one-byte length and so holds at most 255 bytes; extra has a four-byte one.
    body.i32(EnterpriseFields::number(map, QStringLiteral("orgid")))
        .text8(EnterpriseFields::text(map, QStringLiteral("deptno")))
        .text32(EnterpriseFields::text(map, QStringLiteral("extra")));
    return EnterprisePacket::request(kSubCommand, body);
}

bool Protocol_E_getEmp::getEmpAll(QVariant variant)
{
    m_pieces.clear();
    return EnterpriseFields::send(empAllRequest(variant.toMap()));
}

bool Protocol_E_getEmp::parse(QByteArray packet)
{
    if (!Protocol::parse(packet))
        return false;
    // Reads from the bytes handed in as data, not from this packet, because a record may have
    // begun in an earlier piece.
    const auto readRecord = [](EkWireReader &reader, const QByteArray &data, QVariantMap &record) {
        return DirectoryRecords::readEmployee(reader, data, DirectoryRecords::Full, record);
    };
    QVariantMap map;
    const DirectoryPieces::Step step = m_pieces.take(packet, readRecord, QStringLiteral("emplist"), &map);
    if (step == DirectoryPieces::Report)
        emit recvEmpAll(QVariant(map));
    // Only a refused piece gives false; true does not mean the list is complete.
    return step != DirectoryPieces::Refused;
}

EKSDK_END_NAMESPACE
