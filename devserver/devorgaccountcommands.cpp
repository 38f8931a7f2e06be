/*
 * Answers the requests about organisation accounts. The usual path is to read the body through an
 * EkWireReader, drop it with a log line if the reading failed, work out a result byte and reply
 * with a packet begun by DevEnterpriseCommand::answer. The helpers in the unnamed namespace decide
 * the results and, for registration, also make the changes, while the handlers write the packets.
 * Lasting data is kept in the request's DevState. After a change of an organisation has been
 * stored and answered, its other active members are asked to log in again.
 */
#include "devorgaccountcommands.h"

#include "devdirectory.h"
#include "deventerprisecommand.h"
#include "devlog.h"
#include "devorgcaller.h"
#include "devrequest.h"
#include "devserver.h"
#include "devservicepushes.h"
#include "devstate.h"
#include "ekwirereader.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

using EKSDK_NAMESPACE::EkWireReader;

namespace {

// One registration body as read from the wire. New and changed organisations share it, but a
// change takes only the number, the names and the default password from it.
struct Registration
{
    quint8 editType = 0;
    qint32 orgId = 0;
    QString name;
    QString shortName;
    QString adminPassword;
    QString defaultPassword;
    QString creatorName;
    QString creatorTel;
    QString creatorPhone;
    QJsonObject extra;
};

struct OrgType
{
    const char *name;
    const char *code;
};

// The names are sent as the bytes of these literals, without conversion, and the codes are text,
// not numbers. The answer counts the rows in one byte, so the table can hold at most 255.
const OrgType kOrgTypes[] = { { "企业", "1" }, { "政府机关", "2" }, { "学校", "3" }, { "医院", "4" }, { "其他", "5" } };

// [edittype][orgid][name][short name][server type][address][port][admin password]
// [default password][creator's name][creator's telephone][creator's phone][extra json, 32-bit length]
bool readRegistration(const QByteArray &body, Registration &registration)
{
    EkWireReader reader(body);
    registration.editType = reader.u8();
    registration.orgId = reader.i32();
    // Trimmed so that a name of spaces counts as empty and outer spaces do not hide a duplicate
    // from nameTaken.
    registration.name = QString::fromUtf8(reader.text8()).trimmed();
    registration.shortName = QString::fromUtf8(reader.text8()).trimmed();
    // These three are not used but must be read, in this order, or the passwords behind them would
    // be taken from the wrong bytes.
    reader.u8(); // server type
    reader.text8(); // address
    reader.i32(); // port
    registration.adminPassword = QString::fromUtf8(reader.text8());
    registration.defaultPassword = QString::fromUtf8(reader.text8());
    registration.creatorName = QString::fromUtf8(reader.text8());
    registration.creatorTel = QString::fromUtf8(reader.text8());
    registration.creatorPhone = QString::fromUtf8(reader.text8()).trimmed();
    // Text that is not a JSON object gives an empty object and does not make the registration
    // malformed; only a failure of the reader does.
    registration.extra = QJsonDocument::fromJson(reader.text32()).object();
    return !reader.failed();
}

// The organisation given as except may keep its own name: a change passes the caller's number, a
// new registration 0, as nextOrgId starts at 1. The comparison is exact, case included.
bool nameTaken(const DevState &state, const QString &name, quint32 except)
{
    for (const quint32 orgId : state.organisationIds()) {
        const DevOrganisation *organisation = state.findOrganisation(orgId);
        if (orgId != except && organisation->name == name)
            return true;
    }
    return false;
}

quint32 nextOrgId(const DevState &state)
{
    const QList<quint32> ids = state.organisationIds();
    // One above the highest number, so gaps stay unused: 1 and 4 give 5. The empty case is kept
    // apart because max_element would return the end iterator, which must not be read.
    return ids.isEmpty() ? 1 : *std::max_element(ids.begin(), ids.end()) + 1;
}

// A new organisation with one department and its creator as the administrator.
quint32 createOrganisation(DevState &state, const Registration &registration)
{
    const quint32 orgId = nextOrgId(state);
    const double moment = DevDirectory::now();
    DevOrganisation &organisation = state.organisation(orgId);
    organisation.name = registration.name;
    // Without a short name the first 7 characters of the name serve: "Riverside School" becomes
    // "Riversi". The department below takes its name from this, so it has to be set first.
    organisation.shortName = registration.shortName.isEmpty() ? registration.name.left(7) : registration.shortName;
    organisation.defaultPassword = registration.defaultPassword;
    organisation.orgType = registration.extra.value(QStringLiteral("orgtype")).toString();
    DevDepartment department;
    department.deptNo = QStringLiteral("1");
    department.name = organisation.shortName;
    department.parentNo = QStringLiteral("0");
    department.order = 1;
    department.created = department.changed = moment;
    organisation.departments.append(department);

    DevAccount creator;
    creator.ekid = DevDirectory::nextEkid(state);
    creator.orgId = orgId;
    creator.phone = registration.creatorPhone;
    // The phone doubles as the user number, and as the name when none was given;
    // registerOrganisation has already refused an empty one.
    creator.userNo = registration.creatorPhone;
    creator.name = registration.creatorName.isEmpty() ? registration.creatorPhone : registration.creatorName;
    creator.tel = registration.creatorTel;
    creator.password = registration.adminPassword;
    creator.administrator = true;
    creator.deptNo = department.deptNo;
    creator.order = 1;
    creator.company = organisation.name;
    creator.created = creator.changed = moment;
    state.addAccount(creator);
    return orgId;
}

quint8 changeOrganisation(const DevRequest &request, const Registration &registration)
{
    const DevOrgCaller caller = DevOrgCaller::of(request, QStringLiteral("organisation change"));
    // Validity is tested first because a caller that could not be resolved has no organisation or
    // role to compare.
    if (!caller.isValid() || !caller.belongsTo(registration.orgId) || !caller.isAdministrator()) {
        DevLog::write(
            QStringLiteral("organisation change of org=%1 refused: not its administrator").arg(registration.orgId));
        return DevOrgAccountCommands::RegisterRefused;
    }
    if (registration.name.isEmpty())
        return DevOrgAccountCommands::RegisterRefused;
    if (nameTaken(request.state(), registration.name, caller.orgId()))
        return DevOrgAccountCommands::NameInUse;
    DevOrganisation &organisation = caller.organisation();
    organisation.name = registration.name;
    if (!registration.shortName.isEmpty())
        organisation.shortName = registration.shortName;
    if (!registration.defaultPassword.isEmpty())
        organisation.defaultPassword = registration.defaultPassword;
    // Raised before returning, because registerOrganisation reads the version back for its answer.
    ++organisation.version;
    return DevOrgAccountCommands::Registered;
}

// "name:tel:phone" of the organisation's first administrator.
QString creatorText(const DevOrganisation &organisation)
{
    // The first one in the order employees() gives. An administrator Ann with no telephone and the
    // phone 555 makes "Ann::555"; without an administrator the text still has both colons, so it
    // keeps three fields.
    for (const DevAccount *account : DevDirectory::employees(organisation)) {
        if (account->administrator)
            return QStringList { account->name, account->tel, account->phone }.join(QLatin1Char(':'));
    }
    return QStringLiteral("::");
}

quint8 checkLogin(const DevRequest &request, quint32 ekid, qint32 orgId, const QString &password)
{
    // A number of 0 or below is turned away before the cast, which would make 4294967295 of -1.
    const DevOrganisation *organisation = orgId > 0 ? request.state().findOrganisation(quint32(orgId)) : nullptr;
    if (!organisation)
        return DevOrgAccountCommands::UnknownOrganisation;
    const auto found = organisation->accounts.constFind(ekid);
    if (found == organisation->accounts.constEnd() || found->deleted)
        return DevOrgAccountCommands::UnknownAccount;
    if (found->password != password)
        return DevOrgAccountCommands::WrongPassword;
    // Tested after the password, so an inactive member with a wrong password gets WrongPassword
    // and learns of LeftOrganisation only with the right one.
    if (!found->active)
        return DevOrgAccountCommands::LeftOrganisation;
    return DevOrgAccountCommands::LoggedIn;
}

// Who may set the target's password: an administrator of its organisation always (without the
// old password too), a member only its own and only with the old one.
quint8 checkPasswordChange(
    const DevOrgCaller &caller, const DevAccount &target, const QString &oldPassword, const QString &password)
{
    // An empty new password is refused to administrators as well; the two tests after this one
    // stop only other members.
    if (password.isEmpty()) {
        DevLog::write(QStringLiteral("password change refused: empty new password"));
        return DevOrgAccountCommands::PasswordRefused;
    }
    if (oldPassword.isEmpty() && !caller.isAdministrator()) {
        DevLog::write(QStringLiteral("password change ekid=%1 refused: no old password from a non-administrator")
                          .arg(caller.ekid()));
        return DevOrgAccountCommands::PasswordRefused;
    }
    if (target.ekid != caller.ekid() && !caller.isAdministrator()) {
        DevLog::write(
            QStringLiteral("password change ekid=%1 refused: another member's password from a non-administrator")
                .arg(caller.ekid()));
        return DevOrgAccountCommands::PasswordRefused;
    }
    // An administrator may leave the old password out, but one that is given has to match, whoever
    // sends it.
    if (!oldPassword.isEmpty() && oldPassword != target.password) {
        DevLog::write(QStringLiteral("password change ekid=%1 refused: wrong old password").arg(caller.ekid()));
        return DevOrgAccountCommands::WrongOldPassword;
    }
    return DevOrgAccountCommands::Changed;
}

} // namespace

void DevOrgAccountCommands::addTo(DevEnterpriseCommand &command)
{
    command.add(Register, &DevOrgAccountCommands::registerOrganisation);
    command.add(Login, &DevOrgAccountCommands::login);
    command.add(Organisations, &DevOrgAccountCommands::organisations);
    command.add(ChangePassword, &DevOrgAccountCommands::changePassword);
    command.add(Types, &DevOrgAccountCommands::types);
}

// A new organisation (edit type 0) needs no log-in; a change (1) comes from its administrator.
// -> [87][ekid][1][result][orgid][version]
void DevOrgAccountCommands::registerOrganisation(const DevRequest &request, const QByteArray &body)
{
    Registration registration;
    if (!readRegistration(body, registration)) {
        DevLog::write(QStringLiteral("malformed organisation registration, dropped"));
        return;
    }
    // An edit type other than 0 and 1 keeps this refusal and is still answered.
    quint8 result = RegisterRefused;
    // A negative number becomes 0 instead of wrapping in the cast. createOrganisation replaces the
    // number for a new organisation; for a successful change it is the one changeOrganisation has
    // matched to the caller's own.
    quint32 orgId = quint32(std::max(registration.orgId, 0));
    if (registration.editType == 0) {
        if (registration.name.isEmpty() || registration.adminPassword.isEmpty() || registration.creatorPhone.isEmpty())
            result = RegisterRefused;
        else if (nameTaken(request.state(), registration.name, 0))
            result = NameInUse;
        else {
            orgId = createOrganisation(request.state(), registration);
            result = Registered;
        }
    } else if (registration.editType == 1) {
        result = changeOrganisation(request, registration);
    }
    DevLog::write(
        QStringLiteral("registration type=%1 org=%2 result=%3").arg(registration.editType).arg(orgId).arg(result));
    // Uses account() without asking for an acting account, since a new organisation can be
    // registered before anyone has logged in.
    auto answer = DevEnterpriseCommand::answer(request.account(), Register).u8(result);
    if (result == Registered)
        answer.i32(qint32(orgId)).i32(request.state().organisation(orgId).version);
    request.reply(answer.packet());
    // Comes after the reply, so the requester's answer is sent before the others are told. A new
    // organisation has only its creator, so there is no one to tell.
    if (registration.editType == 1 && result == Registered)
        tellMembersOfTheChange(request, orgId);
}

// The other members logged in learn the organisation's new names from a log-in of theirs, which
// the service asks their clients for.
void DevOrgAccountCommands::tellMembersOfTheChange(const DevRequest &request, quint32 orgId)
{
    const DevOrganisation *organisation = request.state().findOrganisation(orgId);
    if (!organisation)
        return;
    for (const DevAccount &account : organisation->accounts) {
        if (account.ekid != request.account() && !account.deleted && account.active)
            DevServicePushes::askToLogInAgain(request.server(), account.ekid);
    }
}

// [orgid][phone][password][extra, 32-bit length], for the connection's account ->
// [87][ekid][3][result][user type][orgid][version][name][short name][server type][address][port]
// [extra, 32-bit length][json, 16-bit length]
void DevOrgAccountCommands::login(const DevRequest &request, const QByteArray &body)
{
    const quint32 ekid = request.actingAccount(QStringLiteral("organisation log-in by password"));
    if (ekid == 0)
        return;
    EkWireReader reader(body);
    const qint32 orgId = reader.i32();
    reader.text8(); // the phone the client names; the connection's account is the one checked
    const QString password = QString::fromUtf8(reader.text8());
    reader.text32();
    if (reader.failed()) {
        DevLog::write(QStringLiteral("malformed organisation log-in by password, dropped"));
        return;
    }
    const quint8 result = checkLogin(request, ekid, orgId, password);
    DevLog::write(QStringLiteral("login by password ekid=%1 org=%2 result=%3").arg(ekid).arg(orgId).arg(result));
    auto answer = DevEnterpriseCommand::answer(ekid, Login).u8(result);
    if (result != LoggedIn)
        return request.reply(answer.packet());
    const DevOrganisation &organisation = request.state().organisation(quint32(orgId));
    const QJsonObject json { { QStringLiteral("orgmsgid"), QStringLiteral("0") } };
    // User type 0 stands for an administrator and 1 for any other member. The port is the server's
    // subPort(), and the 32-bit text is the "name:tel:phone" from creatorText.
    request.reply(answer.u8(organisation.accounts.value(ekid).administrator ? 0 : 1)
                      .i32(orgId)
                      .i32(organisation.version)
                      .text8(organisation.name.toUtf8())
                      .text8(organisation.shortName.toUtf8())
                      .u8(0)
                      .text8("127.0.0.1")
                      .i32(request.server().subPort())
                      .text32(creatorText(organisation).toUtf8())
                      .text16(QJsonDocument(json).toJson(QJsonDocument::Compact))
                      .packet());
}

// [json {"tel"}, 32-bit length] -> [87][ekid][8][0][count][orgid, version, short name, extra]...
// The text is a phone number, a user number or an account number, as a log-in names the employee.
void DevOrgAccountCommands::organisations(const DevRequest &request, const QByteArray &body)
{
    EkWireReader reader(body);
    // Text that is not JSON, or has no string under "tel", gives an empty userText and goes on to
    // the search; it is not dropped as malformed.
    const QString userText = QJsonDocument::fromJson(reader.text32()).object().value(QStringLiteral("tel")).toString();
    if (reader.failed()) {
        DevLog::write(QStringLiteral("malformed organisation look-up, dropped"));
        return;
    }
    QList<const DevOrganisation *> found;
    for (const quint32 orgId : request.state().organisationIds()) {
        const DevAccount *employee = request.state().findEmployee(orgId, userText);
        if (employee && DevDirectory::isListed(*employee))
            found.append(request.state().findOrganisation(orgId));
    }
    // Sorted before the cut below, so the lowest numbers are the ones kept and the answer does not
    // depend on the order of organisationIds().
    std::sort(found.begin(), found.end(), [](auto a, auto b) { return a->orgId < b->orgId; });
    // The count goes out as one byte. Without the cut, 300 organisations would be announced as 44
    // and followed by 300 records.
    found = found.mid(0, 255);
    auto answer = DevEnterpriseCommand::answer(request.account(), Organisations).u8(0).u8(quint8(found.size()));
    for (const DevOrganisation *organisation : found) {
        answer.i32(qint32(organisation->orgId))
            .i32(organisation->version)
            .text8(organisation->shortName.toUtf8())
            .text32(organisation->name.toUtf8());
    }
    DevLog::write(QStringLiteral("organisations of %1: %2").arg(userText).arg(found.size()));
    request.reply(answer.packet());
}

// [orgid][userid][edittype][old password][password] -> [87][ekid][9][orgid][userid][edittype][result]
void DevOrgAccountCommands::changePassword(const DevRequest &request, const QByteArray &body)
{
    const DevOrgCaller caller = DevOrgCaller::of(request, QStringLiteral("password change"));
    if (!caller.isValid())
        return;
    EkWireReader reader(body);
    const qint32 orgId = reader.i32();
    const QByteArray userId = reader.text8();
    const quint8 editType = reader.u8();
    const QString oldPassword = QString::fromUtf8(reader.text8());
    const QString password = QString::fromUtf8(reader.text8());
    if (reader.failed()) {
        DevLog::write(QStringLiteral("malformed password change, dropped"));
        return;
    }
    // This result stands for a request naming another organisation, which is refused without
    // looking for the employee.
    quint8 result = PasswordRefused;
    const DevAccount *target
        = caller.belongsTo(orgId) ? request.state().findEmployee(caller.orgId(), QString::fromUtf8(userId)) : nullptr;
    if (!caller.belongsTo(orgId))
        DevLog::write(QStringLiteral("password change ekid=%1 refused: org=%2 is not its organisation")
                          .arg(caller.ekid())
                          .arg(orgId));
    else if (!target || !DevDirectory::isListed(*target))
        result = UnknownEmployee;
    else
        result = checkPasswordChange(caller, *target, oldPassword, password);
    if (result == Changed) {
        // The target is read-only, so the change goes through the organisation's own table, under
        // the account number of the employee just found.
        caller.organisation().accounts[target->ekid].password = password;
        DevLog::write(QStringLiteral("password change ekid=%1 of %2 done").arg(caller.ekid()).arg(target->ekid));
    }
    // The first three fields repeat the request whatever the result. The edit type is only passed
    // back; it has no effect on the change.
    request.reply(DevEnterpriseCommand::answer(caller.ekid(), ChangePassword)
                      .i32(orgId)
                      .text8(userId)
                      .u8(editType)
                      .u8(result)
                      .packet());
}

// -> [87][0][19][0][count][0, 32 bits][name, one length byte][code, 32-bit length]...
void DevOrgAccountCommands::types(const DevRequest &request, const QByteArray &)
{
    // Addressed to account 0 and sent without asking for a log-in, since the list is the same for
    // every client.
    auto answer = DevEnterpriseCommand::answer(0, Types).u8(0).u8(quint8(std::size(kOrgTypes)));
    for (const OrgType &type : kOrgTypes)
        answer.i32(0).text8(QByteArray(type.name)).text32(QByteArray(type.code));
    request.reply(answer.packet());
}
