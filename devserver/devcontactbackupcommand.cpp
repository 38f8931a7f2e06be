/*
 * Answers a request for a stored contact backup, either with the backup cut into one or more
 * replies or with a short refusal. handle takes the account from the request, finds the backup and
 * sends what pieces returns, in order; piece writes the packet for one group of entries. Entries
 * are joined by colons and are not split across packets.
 */
#include "devcontactbackupcommand.h"

#include "devlog.h"
#include "devrequest.h"
#include "devstate.h"
#include "ekwirereader.h"
#include "ekwirewriter.h"
#include "protocol.h"

using EKSDK_NAMESPACE::EkWireReader;
using EKSDK_NAMESPACE::EkWireWriter;
using EKSDK_NAMESPACE::Protocol;

namespace {

QByteArray piece(quint32 ekid, int allCount, const QStringList &entries)
{
    return EkWireWriter()
        .u8(Protocol::GetContactBackup)
        .u32(ekid)
        .u8(DevContactBackupCommand::Ok)
        .i32(allCount)
        .i32(entries.size())
        .text32(entries.join(QLatin1Char(':')).toUtf8())
        .packet();
}

} // namespace

quint8 DevContactBackupCommand::command() const
{
    return Protocol::GetContactBackup;
}

// [61][ekid][backup id]
void DevContactBackupCommand::handle(const DevRequest &request)
{
    const quint32 ekid = request.actingAccount(QStringLiteral("contact backup request"));
    if (ekid == 0)
        return;
    EkWireReader reader(request.payload(), 1);
    // Read only to move past it; the search below uses the acting account.
    reader.u32(); // the account the client names
    const qint32 backupId = reader.i32();
    if (reader.failed()) {
        DevLog::write(QStringLiteral("malformed contact backup request, dropped"));
        return;
    }
    const DevContactBackup *backup = request.state().findBackup(ekid, backupId);
    if (!backup) {
        DevLog::write(QStringLiteral("contact backup ekid=%1 id=%2 none").arg(ekid).arg(backupId));
        request.reply(EkWireWriter().u8(Protocol::GetContactBackup).u32(ekid).u8(NoBackup).packet());
        return;
    }
    const QList<QByteArray> replies = pieces(ekid, backup->entries);
    for (const QByteArray &reply : replies)
        request.reply(reply);
    DevLog::write(QStringLiteral("contact backup ekid=%1 id=%2 contacts=%3 pieces=%4")
                      .arg(ekid)
                      .arg(backup->id)
                      .arg(backup->entries.size())
                      .arg(replies.size()));
}

QList<QByteArray> DevContactBackupCommand::pieces(quint32 ekid, const QStringList &entries)
{
    QList<QByteArray> replies;
    QStringList current;
    int bytes = 0;
    for (const QString &entry : entries) {
        // Counted in UTF-8 bytes, plus one for the colon. Entries of 9000 and 8000 bytes count
        // 9001 and 8001, together above 16000, so the second starts a new piece.
        const int size = entry.toUtf8().size() + 1;
        if (!current.isEmpty() && bytes + size > kPieceBytes) {
            // Each piece repeats the total of the whole backup next to its own count.
            replies.append(piece(ekid, entries.size(), current));
            current.clear();
            bytes = 0;
        }
        current.append(entry);
        bytes += size;
    }
    // The second condition gives an empty backup its one piece, with both counts 0.
    if (!current.isEmpty() || replies.isEmpty())
        replies.append(piece(ekid, entries.size(), current));
    return replies;
}
