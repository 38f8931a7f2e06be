/*
 * Pushes notices to the open connections of one account or of a whole organisation and reports how
 * many were reached. Each public push picks a list of sessions and hands it to the shared send(),
 * which drops those that do not fit, builds a packet for each of the others and counts them.
 * Nothing is kept here for accounts that are not connected. The control command offers the
 * organisation-wide push from outside.
 */
#include "devsystemnotices.h"

#include "devcontrol.h"
#include "devcrmwire.h"
#include "devlog.h"
#include "devserver.h"
#include "devsession.h"

#include <QJsonDocument>

namespace {

// The other device's notice: "statussub" 1 says the account was signed in elsewhere.
const int kSignedInElsewhere = 1;

// Skips sessions of other organisations and those without an account. With fixedEkid 0 each packet
// names the receiving session's own account.
int send(const QList<DevSession *> &sessions, quint32 orgId, quint8 subCommand, const QJsonObject &json,
    quint32 fixedEkid = 0)
{
    int sent = 0;
    for (DevSession *session : sessions) {
        if (session->organisation() != orgId || session->account() == 0)
            continue;
        const quint32 ekid = fixedEkid ? fixedEkid : session->account();
        session->send(DevCrmWire::push(ekid, subCommand, orgId, json));
        ++sent;
    }
    return sent;
}

} // namespace

int DevSystemNotices::pushNotice(DevServer &server, quint32 ekid, quint32 orgId, const QJsonObject &json)
{
    const int sent = send(server.sessionsOf(ekid), orgId, kSystemNotice, json, ekid);
    DevLog::write(QStringLiteral("notice ekid=%1 org=%2 type=%3 sessions=%4")
                      .arg(ekid)
                      .arg(orgId)
                      .arg(json.value(QStringLiteral("type")).toInt())
                      .arg(sent));
    return sent;
}

int DevSystemNotices::pushToOrganisation(DevServer &server, quint32 orgId, const QJsonObject &json)
{
    // All sessions of the server are passed in; send() narrows them down to the organisation.
    const int sent = send(server.sessions(), orgId, kSystemNotice, json);
    DevLog::write(QStringLiteral("notice org=%1 type=%2 sessions=%3")
                      .arg(orgId)
                      .arg(json.value(QStringLiteral("type")).toInt())
                      .arg(sent));
    return sent;
}

int DevSystemNotices::announceOtherDevice(DevServer &server, const DevSession &session)
{
    const DevDevice device = session.device();
    const QJsonObject json { { QStringLiteral("statussub"), kSignedInElsewhere },
        { QStringLiteral("uuid"), device.uuid }, { QStringLiteral("platform"), device.platform } };
    QList<DevSession *> others;
    for (DevSession *other : server.sessionsOf(session.account())) {
        // Only a different device of the same platform is told. If device A signs in, device B on
        // that platform gets the notice, while a second connection of A or a device of another
        // platform does not.
        if (other != &session && other->device().uuid != device.uuid && other->device().platform == device.platform)
            others.append(other);
    }
    const int sent = send(others, session.organisation(), kOtherDevice, json);
    if (sent > 0)
        DevLog::write(QStringLiteral("otherloading ekid=%1 sessions=%2").arg(session.account()).arg(sent));
    return sent;
}

void DevSystemNotices::registerControl(DevControl &control, DevServer &server)
{
    // The handler keeps a reference to the server, so the server must outlive the registered
    // command.
    control.add(QStringLiteral("push-notice"), [&server](const QString &arguments) {
        // For "12 {...}" the space is at 2, giving "12" and the JSON from position 3. Without a
        // space the index is -1, which the check below turns into the usage error.
        const int space = arguments.indexOf(QLatin1Char(' '));
        bool isNumber = false;
        const quint32 orgId = arguments.left(space).toUInt(&isNumber);
        const QJsonDocument json = QJsonDocument::fromJson(arguments.mid(space + 1).toUtf8());
        if (space < 0 || !isNumber || !json.isObject())
            return QJsonObject { { QStringLiteral("error"),
                QStringLiteral("usage: push-notice <orgid> <JSON object>") } };
        return QJsonObject { { QStringLiteral("pushed"), pushToOrganisation(server, orgId, json.object()) } };
    });
}
