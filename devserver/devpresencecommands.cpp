/*
 * Reports who is on line by looking at the live sessions each time, so no separate presence record
 * has to be kept in step with them. Two handlers answer requests for an account's devices and for
 * colleagues' states. A third path tells colleagues, unasked, when an account arrives or leaves.
 * All of them select sessions by account and organisation, and the handler for states and the
 * notice build their entries with the same function. The notice depends on being called while the
 * session is still among the server's sessions.
 */
#include "devpresencecommands.h"

#include "devdirectory.h"
#include "deventerprisecommand.h"
#include "devlog.h"
#include "devorgcaller.h"
#include "devrequest.h"
#include "devserver.h"
#include "devsession.h"
#include "ekwirereader.h"

#include <QJsonArray>
#include <QJsonDocument>

using EKSDK_NAMESPACE::EkWireReader;

const char *const DevPresenceCommands::kDesktopPlatform = "54";

namespace {

// The connections of the account logged in to the organisation.
QList<const DevSession *> devicesOf(const DevServer &server, quint32 orgId, quint32 ekid)
{
    QList<const DevSession *> found;
    for (const DevSession *session : server.sessionsOf(ekid)) {
        // An account's sessions may belong to another organisation or to none yet; those must not
        // make it look on line here.
        if (session->organisation() == orgId)
            found.append(session);
    }
    return found;
}

// Guards both requests: numbers that are unknown or no longer listed in the directory are left
// out.
bool isEmployeeOf(const DevOrganisation &organisation, quint32 ekid)
{
    const auto found = organisation.accounts.constFind(ekid);
    return found != organisation.accounts.constEnd() && DevDirectory::isListed(*found);
}

// Used both for measuring entries and for sending them, so the measured sizes match the bytes
// sent.
QByteArray compact(const QJsonObject &json)
{
    return QJsonDocument(json).toJson(QJsonDocument::Compact);
}

} // namespace

void DevPresenceCommands::addTo(DevEnterpriseCommand &command)
{
    command.add(DeviceList, &DevPresenceCommands::deviceList);
    command.add(Presence, &DevPresenceCommands::presence);
}

QJsonObject DevPresenceCommands::presenceOf(const DevServer &server, quint32 orgId, quint32 ekid)
{
    QJsonArray clients;
    for (const DevSession *session : devicesOf(server, orgId, ekid)) {
        const DevDevice device = session->device();
        clients.append(
            QJsonObject { { QStringLiteral("platform"), device.platform }, { QStringLiteral("uuid"), device.uuid } });
    }
    // The number goes in as a double, which holds each 32-bit value exactly. As a signed int,
    // 3000000000 would turn into -1294967296.
    return { { QStringLiteral("ekid"), double(ekid) },
        { QStringLiteral("status"), clients.isEmpty() ? Offline : Online }, { QStringLiteral("statussub"), clients } };
}

// [orgid][getekid] -> [87][ekid][26][orgid][getekid][json {"uuidlist"}, 16-bit length]
void DevPresenceCommands::deviceList(const DevRequest &request, const QByteArray &body)
{
    const DevOrgCaller caller = DevOrgCaller::of(request, QStringLiteral("device list request"));
    if (!caller.isValid())
        return;
    EkWireReader reader(body);
    const qint32 orgId = reader.i32();
    const quint32 asked = reader.u32();
    if (reader.failed()) {
        DevLog::write(QStringLiteral("malformed device list request, dropped"));
        return;
    }
    QJsonArray devices;
    // A foreign organisation or an unlisted account leaves the list empty, and the answer is still
    // sent. The presence request differs: it is dropped for a foreign organisation.
    if (caller.belongsTo(orgId) && isEmployeeOf(caller.organisation(), asked)) {
        for (const DevSession *session : devicesOf(request.server(), caller.orgId(), asked)) {
            const DevDevice device = session->device();
            const bool desktop = device.platform == QLatin1String(kDesktopPlatform);
            devices.append(QJsonObject { { QStringLiteral("uuid"), device.uuid },
                { QStringLiteral("name"), device.name }, { QStringLiteral("platform"), device.platform },
                { QStringLiteral("filetype"), desktop ? Desktop : OtherClient } });
        }
    }
    DevLog::write(QStringLiteral("device list ekid=%1 of %2: %3").arg(caller.ekid()).arg(asked).arg(devices.size()));
    request.reply(DevEnterpriseCommand::answer(caller.ekid(), DeviceList)
                      .i32(qint32(caller.orgId()))
                      .u32(asked)
                      .text16(compact({ { QStringLiteral("uuidlist"), devices } }))
                      .packet());
}

// [orgid][json {"userlist":[{"ekid"}]} or nothing, 16-bit length] -> answers
// [87][ekid][28][orgid][json {"type":0,"userlist":[...]}, 16-bit length]. Without a list: the
// colleagues on line now.
void DevPresenceCommands::presence(const DevRequest &request, const QByteArray &body)
{
    const DevOrgCaller caller = DevOrgCaller::of(request, QStringLiteral("presence request"));
    if (!caller.isValid())
        return;
    EkWireReader reader(body);
    const qint32 orgId = reader.i32();
    const QByteArray json = reader.text16();
    if (reader.failed()) {
        DevLog::write(QStringLiteral("malformed presence request, dropped"));
        return;
    }
    if (!caller.belongsTo(orgId)) {
        DevLog::write(QStringLiteral("presence request ekid=%1 for org=%2 dropped: not its organisation")
                          .arg(caller.ekid())
                          .arg(orgId));
        return;
    }
    const DevOrganisation &organisation = caller.organisation();
    QList<quint32> asked;
    // An empty text asks for those on line. Text that is not valid JSON is not empty, so it names
    // nobody and leads to one answer without users.
    if (json.isEmpty()) {
        for (const DevAccount *account : DevDirectory::employees(organisation)) {
            if (!devicesOf(request.server(), organisation.orgId, account->ekid).isEmpty())
                asked.append(account->ekid);
        }
    } else {
        for (const QJsonValue &entry :
            QJsonDocument::fromJson(json).object().value(QStringLiteral("userlist")).toArray()) {
            // Going through a variant accepts the number both as a JSON number and as a text of
            // digits; a missing value becomes 0.
            const quint32 ekid = quint32(entry.toObject().value(QStringLiteral("ekid")).toVariant().toULongLong());
            // Repeated numbers are answered once, in the order of their first appearance, and
            // strangers are left out without an error.
            if (isEmployeeOf(organisation, ekid) && !asked.contains(ekid))
                asked.append(ekid);
        }
    }

    // Starting with one empty list makes sure that an answer goes out even when there is nobody to
    // report.
    QList<QJsonArray> answers { QJsonArray() };
    int bytes = 0;
    for (const quint32 ekid : asked) {
        const QJsonObject entry = presenceOf(request.server(), organisation.orgId, ekid);
        // The extra byte is for the comma between entries.
        const int size = compact(entry).size() + 1;
        // With 59900 bytes collected, an entry of 150 would make 60050, so it opens a new answer.
        // The test for an empty list stops an entry that is too large by itself from leaving an
        // empty answer in front of it.
        if (bytes + size > kMaxJson && !answers.last().isEmpty()) {
            answers.append(QJsonArray());
            bytes = 0;
        }
        answers.last().append(entry);
        bytes += size;
    }
    for (const QJsonArray &users : answers) {
        const QJsonObject reply { { QStringLiteral("type"), 0 }, { QStringLiteral("userlist"), users } };
        request.reply(DevEnterpriseCommand::answer(caller.ekid(), Presence)
                          .i32(qint32(organisation.orgId))
                          .text16(compact(reply))
                          .packet());
    }
    DevLog::write(QStringLiteral("presence ekid=%1 users=%2 answers=%3")
                      .arg(caller.ekid())
                      .arg(asked.size())
                      .arg(answers.size()));
}

int DevPresenceCommands::announceAccount(const DevServer &server, const DevSession &session, Status status)
{
    const quint32 ekid = session.account();
    const quint32 orgId = session.organisation();
    // A session without an account or an organisation has no colleagues to tell.
    if (ekid == 0 || orgId == 0)
        return 0;
    // While another device of the account is connected, colleagues see no change of state, so
    // nothing is sent on arrival or departure.
    for (const DevSession *other : devicesOf(server, orgId, ekid)) {
        if (other != &session)
            return 0;
    }
    QJsonObject entry = presenceOf(server, orgId, ekid);
    // A leaving session is still counted by presenceOf, which would report the account as on line.
    // The given status therefore replaces the derived one, and the client list is emptied below.
    entry.insert(QStringLiteral("status"), status);
    if (status == Offline)
        entry.insert(QStringLiteral("statussub"), QJsonArray());
    const QByteArray json = compact({ { QStringLiteral("type"), 1 }, { QStringLiteral("userlist"), QJsonArray { entry } } });
    // Counts connections, not people: a colleague logged in on two devices adds 2.
    int told = 0;
    for (DevSession *other : server.sessions()) {
        if (other->account() == 0 || other->account() == ekid || other->organisation() != orgId)
            continue;
        // The JSON is shared, but the head carries the receiver's own account number, so each
        // connection needs its own packet.
        other->send(DevEnterpriseCommand::answer(other->account(), Presence).i32(qint32(orgId)).text16(json).packet());
        ++told;
    }
    DevLog::write(QStringLiteral("presence notice ekid=%1 status=%2 told=%3").arg(ekid).arg(status).arg(told));
    return told;
}
