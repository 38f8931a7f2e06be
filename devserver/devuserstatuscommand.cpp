/*
 * Tells a client which of the users it names are logged in. The request's text is split at colons,
 * each piece is resolved to an account, and the accounts fall into two groups by whether the
 * server has a session for them. The reply gives the number of distinct accounts found, then both
 * groups.
 */
#include "devuserstatuscommand.h"

#include "devlog.h"
#include "devrequest.h"
#include "devserver.h"
#include "devstate.h"
#include "ekwirereader.h"
#include "ekwirewriter.h"
#include "protocol.h"

using EKSDK_NAMESPACE::EkWireReader;
using EKSDK_NAMESPACE::EkWireWriter;
using EKSDK_NAMESPACE::Protocol;

namespace {

// The phone is tried first, so a text that is one account's phone and another's number means the
// phone's owner. Text that is no 32-bit unsigned number gives null.
const DevAccount *findUser(const DevState &state, const QString &text)
{
    if (const DevAccount *byPhone = state.findAccountByPhone(text))
        return byPhone;
    bool isNumber = false;
    const uint ekid = text.toUInt(&isNumber);
    return isNumber ? state.findAccount(ekid) : nullptr;
}

} // namespace

quint8 DevUserStatusCommand::command() const
{
    return Protocol::GetPartUserStatus;
}

// [12][ekid][kind][users, 32-bit length] in; [12][0][count][0][on line, 32-bit length]
// [1][off line, 32-bit length] out.
void DevUserStatusCommand::handle(const DevRequest &request)
{
    if (request.actingAccount(QStringLiteral("user status request")) == 0)
        return;
    EkWireReader reader(request.payload(), 1);
    reader.u32(); // the account the client names
    reader.u8(); // kind
    const QString users = QString::fromUtf8(reader.text32());
    if (reader.failed()) {
        DevLog::write(QStringLiteral("malformed user status request, dropped"));
        return;
    }
    QStringList online;
    QStringList offline;
    QList<quint32> seen;
    for (const QString &text : users.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        const DevAccount *account = findUser(request.state(), text.trimmed());
        // A user named both by phone and by number is listed once.
        if (!account || seen.contains(account->ekid))
            continue;
        seen.append(account->ekid);
        QStringList &group = request.server().sessionsOf(account->ekid).isEmpty() ? offline : online;
        group << account->phone << QString::number(account->ekid);
    }
    EkWireWriter writer;
    writer.u8(Protocol::GetPartUserStatus).u8(0).i32(seen.size());
    // With no account found the reply ends after the zero count; otherwise both groups follow,
    // even an empty one.
    if (!seen.isEmpty()) {
        writer.u8(Online).text32(online.join(QLatin1Char(':')).toUtf8());
        writer.u8(Offline).text32(offline.join(QLatin1Char(':')).toUtf8());
    }
    // Each user adds two entries, so a list of four means two users.
    DevLog::write(QStringLiteral("user status online=%1 offline=%2").arg(online.size() / 2).arg(offline.size() / 2));
    request.reply(writer.packet());
}
