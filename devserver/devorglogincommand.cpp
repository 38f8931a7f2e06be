#include "devorglogincommand.h"

#include "deventerprisecommand.h"
#include "devlog.h"
#include "devorgnotices.h"
#include "devpresencecommands.h"
#include "devrequest.h"
#include "devserver.h"
#include "devservicepushes.h"
#include "devsession.h"
#include "devstate.h"
#include "devsystemnotices.h"
#include "ekwirereader.h"
#include "ekwirewriter.h"

#include <QJsonArray>
#include <QJsonDocument>

using EKSDK_NAMESPACE::EkWireReader;
using EKSDK_NAMESPACE::EkWireWriter;

namespace {

struct LoginRequest
{
    qint32 orgId = 0;
    QString userNo;
    QString password;
    QJsonObject client; // uuid, platform, version, mac, name and, from the program, firstlogin, osversion
};

// [orgid][5][user number, one length byte][password, one length byte][json, 32-bit length]
bool readLogin(const QByteArray &body, LoginRequest &login)
{
    EkWireReader reader(body);
    login.orgId = reader.i32();
    reader.u8(); // the fixed 5
    login.userNo = QString::fromUtf8(reader.text8());
    login.password = QString::fromUtf8(reader.text8());
    const QByteArray json = reader.text32();
    if (reader.failed())
        return false;
    login.client = QJsonDocument::fromJson(json).object();
    return true;
}

QString platformText(const QJsonValue &platform)
{
    return platform.isDouble() ? QString::number(platform.toInt()) : platform.toString();
}

// A device text the answers can carry behind one length byte; a longer one is not kept.
QString deviceText(const QJsonValue &value)
{
    const QString text = value.toString();
    return text.toUtf8().size() <= 255 ? text : QString();
}

// The organisation's creator, as the answer's "extra" names it: "name:tel:phone".
QString creatorText(const DevOrganisation &organisation)
{
    for (const DevAccount &account : organisation.accounts) {
        if (account.administrator)
            return QStringList { account.name, QString(), account.phone }.join(QLatin1Char(':'));
    }
    return QStringLiteral("::");
}

} // namespace

quint8 DevOrgLoginCommand::subCommand() const
{
    return DevEnterpriseCommand::OrgLogin;
}

void DevOrgLoginCommand::handle(const DevRequest &request, const QByteArray &body)
{
    if (!request.session() || request.session()->listener() != DevSession::Sub) {
        DevLog::write(QStringLiteral("organisation log-in not on a sub-server connection, dropped"));
        return;
    }
    LoginRequest login;
    if (!readLogin(body, login)) {
        DevLog::write(QStringLiteral("malformed organisation log-in, dropped"));
        return;
    }
    const QJsonValue first = login.client.value(QStringLiteral("firstlogin"));
    const QString logTail
        = QStringLiteral("org=%1 userno=%2 firstlogin=%3 %4")
              .arg(login.orgId)
              .arg(login.userNo, first.isUndefined() ? QStringLiteral("-") : QString::number(first.toInt()),
                  request.origin());

    if (request.state().orgLoginSilent()) {
        DevLog::write(QStringLiteral("orglogin unanswered %1").arg(logTail));
        return;
    }
    const DevOrganisation *organisation
        = login.orgId > 0 ? request.state().findOrganisation(quint32(login.orgId)) : nullptr;
    const DevAccount *account
        = organisation ? request.state().findEmployee(organisation->orgId, login.userNo) : nullptr;
    if (!organisation)
        refuse(request, 0, UnknownOrganisation, logTail);
    else if (!account)
        refuse(request, 0, UnknownAccount, logTail);
    else if (account->password != login.password)
        refuse(request, account->ekid, WrongPassword, logTail);
    else if (!account->active)
        refuse(request, account->ekid, Failed, logTail);
    else
        accept(request, *organisation, *account, login.client, logTail);
}

// [87][ekid][12][result]; a refused attempt also ends a log-in the connection had.
void DevOrgLoginCommand::refuse(const DevRequest &request, quint32 ekid, Result result, const QString &logTail)
{
    request.session()->unbindAccount();
    DevLog::write(QStringLiteral("orglogin ekid=%1 result=%2 %3").arg(ekid).arg(result).arg(logTail));
    request.reply(DevEnterpriseCommand::answer(ekid, DevEnterpriseCommand::OrgLogin).u8(result).packet());
}

// [87][ekid][12][0][user type][orgid][version][name, one length byte][short name, one length byte]
// [server type][address, one length byte][port][key address, 16-bit length][extra, 32-bit length]
// [json, 16-bit length]
void DevOrgLoginCommand::accept(const DevRequest &request, const DevOrganisation &organisation,
    const DevAccount &account, const QJsonObject &client, const QString &logTail)
{
    DevSession *session = request.session();
    const DevDevice device { deviceText(client.value(QStringLiteral("uuid"))),
        deviceText(client.value(QStringLiteral("name"))), platformText(client.value(QStringLiteral("platform"))) };
    // A log-in again on the same connection and device is no new device of the account.
    const bool newLogin = session->account() != account.ekid || session->organisation() != organisation.orgId;
    const bool sameSession = !newLogin && session->device().uuid == device.uuid;
    // Before this connection is bound: what the older one left unconfirmed waits for the hand-over below.
    const int replaced = request.server().replaceDevice(*session, account.ekid, organisation.orgId, device.uuid);
    const bool newDevice = !sameSession && replaced == 0;
    session->bindAccount(account.ekid);
    session->bindOrganisation(organisation.orgId, device);
    DevLog::write(QStringLiteral("orglogin ekid=%1 result=0 %2").arg(account.ekid).arg(logTail));

    const QByteArray json = QJsonDocument(details(request, organisation, account)).toJson(QJsonDocument::Compact);
    request.reply(DevEnterpriseCommand::answer(account.ekid, DevEnterpriseCommand::OrgLogin)
                      .u8(Ok)
                      .u8(account.administrator ? 0 : 1)
                      .i32(qint32(organisation.orgId))
                      .i32(organisation.version)
                      .text8(organisation.name.toUtf8())
                      .text8(organisation.shortName.toUtf8())
                      .u8(0)
                      .text8("127.0.0.1")
                      .i32(request.server().subPort())
                      .text16(QByteArray())
                      .text32(creatorText(organisation).toUtf8())
                      .text16(json)
                      .packet());

    DevServicePushes::announceFileServer(request.server(), *session, account.ekid);
    request.server().handOverKept(*session, account.ekid);
    if (newLogin)
        DevPresenceCommands::announceAccount(request.server(), *session, DevPresenceCommands::Online);
    if (newDevice) {
        DevOrgNotices::announceDevice(request.server(), *session, DevOrgNotices::Online);
        DevSystemNotices::announceOtherDevice(request.server(), *session);
    }
}

// "phone", "editpass" (1 while the password is still the organisation's default one), "orgmsgid"
// and "uuidlist": every device the account is logged in from now, this one included.
QJsonObject DevOrgLoginCommand::details(
    const DevRequest &request, const DevOrganisation &organisation, const DevAccount &account)
{
    const bool defaultPassword
        = !organisation.defaultPassword.isEmpty() && account.password == organisation.defaultPassword;
    QJsonArray devices;
    for (const DevSession *session : request.server().sessionsOf(account.ekid)) {
        const DevDevice device = session->device();
        if (session->organisation() == 0)
            continue;
        devices.append(QJsonObject { { QStringLiteral("uuid"), device.uuid }, { QStringLiteral("name"), device.name },
            { QStringLiteral("platform"), device.platform } });
    }
    return { { QStringLiteral("phone"), account.phone }, { QStringLiteral("editpass"), defaultPassword ? 1 : 0 },
        { QStringLiteral("orgmsgid"), QStringLiteral("0") }, { QStringLiteral("uuidlist"), devices } };
}
