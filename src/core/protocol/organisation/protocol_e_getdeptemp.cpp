#include "protocol_e_getdeptemp.h"

#include "directoryrecords.h"
#include "eklog.h"
#include "ekpacketcheck.h"
#include "ekwirereader.h"
#include "ekwirewriter.h"
#include "enterprisefields.h"
#include "enterprisepacket.h"
#include "sdkcore.h"
#include "sdkdatamanager.h"

#include <QStringList>
#include <QThread>
#include <QVariantList>

EKSDK_BEGIN_NAMESPACE

namespace {
const quint8 kSubCommand = 14;
const quint8 kEmployeeBatch = 15;
const int kSubCommandOffset = 5;
const int kResultOffset = 6;
const int kUnreadHeaderField = 4;

// The batch header after the result byte; false with one error line when it cannot be read.
bool readBatchHeader(EkWireReader &reader, const QByteArray &packet, QVariantMap &map, uchar &count)
{
    map.insert(QStringLiteral("orgid"), int(reader.i32Padded()));
    map.insert(QStringLiteral("version"), int(reader.i32Padded()));
    map.insert(QStringLiteral("lastdate"), reader.f64Padded());
    map.insert(QStringLiteral("extra"), EnterprisePacket::text(reader, reader.i32Padded()));
    reader.bytesCut(kUnreadHeaderField);
    return EnterprisePacket::byte(reader, packet, count);
}
} // namespace

Protocol_E_getDeptEmp::Protocol_E_getDeptEmp(QObject *parent)
    : QObject(parent)
{
}

QByteArray Protocol_E_getDeptEmp::deptEmpRequest(const QVariantMap &map)
{
    DataManager *data = DataManager::getInstance();
    EkWireWriter body(QStringLiteral("Protocol_Enterprise"), QStringLiteral("getDeptEmp"));
    body.u8(EnterpriseFields::byte(map, QStringLiteral("usernotype")))
        .text8(EnterpriseFields::text(map, QStringLiteral("userid")))
        .text8(data->orgPassword.get().toUtf8())
        .i32(EnterprisePacket::orgId())
        .text8(EnterpriseFields::text(map, QStringLiteral("deptno")))
        .f64(map.value(QStringLiteral("lastdate")).toDouble())
        .text32(EnterpriseFields::text(map, QStringLiteral("extra")));
    return EnterprisePacket::request(kSubCommand, body);
}

bool Protocol_E_getDeptEmp::getDeptEmp(QVariant variant)
{
    return EnterpriseFields::sendAwaited(deptEmpRequest(variant.toMap()));
}

bool Protocol_E_getDeptEmp::parse(QByteArray packet)
{
    // Queued as the signals of the packets after it are: the order of the answers holds. A batch
    // of a session that ended before it was read is dropped: its date, taken for the next session's,
    // would have that session ask only for the changes since.
    return EnterprisePacket::readInSession(
        this, packet, [this](const QByteArray &batch) { return readBatch(batch); }, QStringLiteral("directory batch"));
}

// [87][ekid][14|15][result][orgid][version][lastdate f64][extra t32][4 unread][count][records]
bool Protocol_E_getDeptEmp::readBatch(const QByteArray &packet)
{
    if (!Protocol::parse(packet))
        return false;
    EkWireReader reader(packet, qMin(kResultOffset, packet.size()));
    uchar result = 0;
    if (!EnterprisePacket::byte(reader, packet, result))
        return false;
    const bool employees = quint8(packet.at(kSubCommandOffset)) == kEmployeeBatch;
    QVariantMap map;
    if (result == 0) {
        uchar count = 0;
        if (!readBatchHeader(reader, packet, map, count))
            return false;
        // Employees as flat records (a download brings tens of thousands), departments as maps.
        EkEmployeeRecords staff;
        QVariantList departments;
        // A text takes no more characters than its bytes.
        if (employees)
            staff.reserve(count, packet.size());
        // Employees whose member text is no JSON object, and where the first of them begins.
        QStringList unread;
        int unreadAt = -1;
        for (int i = 0; i < count; ++i) {
            QVariantMap department;
            const int start = reader.pos();
            bool membersUnread = false;
            const bool read = employees
                ? DirectoryRecords::readEmployee(reader, packet, DirectoryRecords::Change, staff, &membersUnread)
                : DirectoryRecords::readDepartment(reader, packet, DirectoryRecords::Change, department);
            if (!read)
                return false;
            if (!employees)
                departments.append(department);
            if (membersUnread) {
                unread << staff.text(staff.size() - 1, EkEmployeeRecords::Ekid);
                unreadAt = unreadAt < 0 ? start : unreadAt;
            }
        }
        // Texts or numbers past the packet's end are noted by the reads.
        if (EkPacketCheck::refuseNoted())
            return false;
        // One bad record costs its members, not the batch.
        if (!unread.isEmpty()) {
            EkPacketCheck::noteOrLog(EkPacketCheck::Defaulted, packet, unreadAt);
            EkLog_Warning(QStringLiteral("eksdk"),
                QStringLiteral(
                    "Protocol_E_getDeptEmp: member text of %1 employee(s) no JSON object, read empty: ekid %2")
                    .arg(unread.size())
                    .arg(unread.mid(0, 5).join(QLatin1Char(' '))));
        }
        map.insert(QStringLiteral("count"), int(count));
        if (employees)
            map.insert(QStringLiteral("emplist"), QVariant::fromValue(staff));
        else
            map.insert(QStringLiteral("deptlist"), departments);
    }
    map.insert(QStringLiteral("result"), int(result));
    if (employees)
        emit recvEmp(QVariant(map));
    else
        emit recvDept(QVariant(map));
    return true;
}

EKSDK_END_NAMESPACE
