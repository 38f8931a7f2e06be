/*
 * Requests the list of backups and writes the entries of the answer to the debug log. No signal
 * carries the list, and parse returns false on every path, even after reading all entries, so its
 * return value does not tell whether the answer was good.
 */
#include "protocol_getbackuplist.h"

#include "eklog.h"
#include "servicereply.h"
#include "servicerequest.h"

EKSDK_BEGIN_NAMESPACE

namespace {
const QString kClass = QStringLiteral("Protocol_getBackupList");
const int kEntriesAt = 14;
const int kEntrySize = 12;
} // namespace

Protocol_getBackupList::Protocol_getBackupList(QObject *parent)
    : QObject(parent)
{
}

// [62][own account u32]
QByteArray Protocol_getBackupList::backupListRequest()
{
    return ServiceRequest::start(GetBackupList, kClass, QStringLiteral("getBackupList")).packet();
}

void Protocol_getBackupList::getBackupList()
{
    ServiceRequest::send(backupListRequest());
}

int Protocol_getBackupList::entriesPresent(const QByteArray &packet, qint32 count)
{
    // The head takes 1 + 4 + 1 + 4 + 4 = 14 bytes and an entry 4 + 8 = 12. A 40-byte packet has
    // room for 26 / 12 = 2 entries, so a count of 5 becomes 2 and a negative one 0.
    const int whole = qMax(0, packet.size() - kEntriesAt) / kEntrySize;
    return qBound(0, count, whole);
}

// [62][4 not read][result][count i32][4 not read][count x (telid i32, datetime double)]; read for
// the log only, never past the entries the packet holds.
bool Protocol_getBackupList::parse(QByteArray packet)
{
    if (!Protocol::parse(packet))
        return false;
    ServiceReply reply(packet, GetBackupList);
    reply.skip(4);
    int result = 0;
    if (!reply.byte(result) || result != 0)
        return false;
    const int count = entriesPresent(packet, reply.int32());
    reply.skip(4);
    for (int i = 0; i < count; ++i) {
        const qint32 telid = reply.int32();
        const double date = reply.float64();
        EkLog_Debug(QStringLiteral("eksdk"), QStringLiteral("telid:%1, datetime:%2").arg(telid).arg(date));
    }
    return false;
}

EKSDK_END_NAMESPACE
