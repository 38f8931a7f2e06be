/*
 * Answers with one packet listing the acting account's backups: a header that carries their count,
 * then an id and a date for each, in the order the state returns them.
 */
#include "devbackuplistcommand.h"

#include "devlog.h"
#include "devrequest.h"
#include "devstate.h"
#include "ekwirewriter.h"
#include "protocol.h"

using EKSDK_NAMESPACE::EkWireWriter;
using EKSDK_NAMESPACE::Protocol;

quint8 DevBackupListCommand::command() const
{
    return Protocol::GetBackupList;
}

// [62][ekid] -> [62][ekid][0][count i32][0 i32][count x (id i32, date double)]
void DevBackupListCommand::handle(const DevRequest &request)
{
    // Zero means there is no account to act for, so the request ends here without a reply.
    const quint32 ekid = request.actingAccount(QStringLiteral("backup list"));
    if (ekid == 0)
        return;
    const QList<DevContactBackup> backups = request.state().backups(ekid);
    EkWireWriter writer;
    writer.u8(Protocol::GetBackupList).u32(ekid).u8(0).i32(backups.size()).i32(0);
    for (const DevContactBackup &backup : backups)
        writer.i32(backup.id).f64(backup.date);
    DevLog::write(QStringLiteral("backup list ekid=%1 backups=%2").arg(ekid).arg(backups.size()));
    request.reply(writer.packet());
}
