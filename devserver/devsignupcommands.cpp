/*
 * Creates accounts for people who have not logged in, by verification code or as a demo sign-up.
 * addTo binds three protocol commands to one shared object, so a code stored by sendCode is there
 * when registerAccount looks it up by phone. signUpDemo needs no code: it builds an organisation,
 * a department and an administrator, or answers again with the ones the phone already has. New ids
 * are worked out from the current state, so an account must be added before the next id is asked
 * for.
 */
#include "devsignupcommands.h"

#include "devcommandregistry.h"
#include "devlog.h"
#include "devrequest.h"
#include "devstate.h"
#include "ekutils.h"
#include "ekwirereader.h"
#include "ekwirewriter.h"
#include "protocol.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QUuid>

#include <memory>

using EKSDK_NAMESPACE::EkUtils;
using EKSDK_NAMESPACE::EkWireReader;
using EKSDK_NAMESPACE::EkWireWriter;
using EKSDK_NAMESPACE::Protocol;

namespace {

const quint32 kFirstNewEkid = 20001;
const quint8 kDemoSignUp = 0;

bool isPhone(const QString &phone)
{
    // The empty text needs its own test, because the digit loop below would pass it.
    if (phone.isEmpty() || phone.size() > 20)
        return false;
    // ASCII digits alone count: a leading '+', spaces or the digits of other scripts make the
    // number refused.
    for (const QChar c : phone) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

// The demo account of that phone: the administrator of a demo organisation.
const DevAccount *demoAccountOf(const DevState &state, const QString &phone)
{
    for (const quint32 orgId : state.organisationIds()) {
        const DevOrganisation *organisation = state.findOrganisation(orgId);
        // Organisations below kFirstDemoOrg are passed over, so an administrator there with the
        // same phone does not count as a demo account.
        if (orgId < DevSignUpCommands::kFirstDemoOrg || !organisation)
            continue;
        for (const DevAccount &account : organisation->accounts) {
            if (account.phone == phone && account.administrator)
                return &account;
        }
    }
    return nullptr;
}

// [143][0][result][orgid i32][ekid i32][phone t8][orgname t8][pass t8][json16]
QByteArray demoAnswer(quint8 result, const DevOrganisation &organisation, const DevAccount &account)
{
    const QJsonObject json { { QStringLiteral("phone"), account.phone } };
    return EkWireWriter()
        .u8(Protocol::Experience)
        .u8(kDemoSignUp)
        .u8(result)
        .i32(qint32(organisation.orgId))
        .i32(qint32(account.ekid))
        .text8(account.phone.toUtf8())
        .text8(organisation.name.toUtf8())
        .text8(account.password.toUtf8())
        .text16(QJsonDocument(json).toJson(QJsonDocument::Compact))
        .packet();
}

QString newPassword()
{
    // Id128 is the form without braces and hyphens, 32 hexadecimal digits, of which the first 10
    // become the password.
    return QUuid::createUuid().toString(QUuid::Id128).left(10);
}

} // namespace

void DevSignUpCommands::addTo(DevCommandRegistry &commands)
{
    // The three handlers hold the shared pointer, so the object and its codes live as long as one
    // of them does.
    auto shared = std::make_shared<DevSignUpCommands>();
    commands.add(Protocol::GetAuthCode, [shared](const DevRequest &r) { shared->sendCode(r); });
    commands.add(Protocol::Register, [shared](const DevRequest &r) { shared->registerAccount(r); });
    commands.add(Protocol::Experience, [shared](const DevRequest &r) { shared->signUpDemo(r); });
}

quint32 DevSignUpCommands::nextEkid(const DevState &state)
{
    // Starts at the floor: a highest ekid of 300 gives 20001, a highest of 20005 gives 20006.
    quint32 next = kFirstNewEkid;
    for (const DevAccount &account : state.accounts())
        next = qMax(next, account.ekid + 1);
    return next;
}

quint32 DevSignUpCommands::nextOrganisation(const DevState &state)
{
    // The same scheme from 9001 up: this keeps new ids in the range that demoAccountOf searches.
    quint32 next = kFirstDemoOrg;
    for (const quint32 orgId : state.organisationIds())
        next = qMax(next, orgId + 1);
    return next;
}

// [52][type][phone t8][platform][version t8][system version t8] -> [52][result][type]
void DevSignUpCommands::sendCode(const DevRequest &request)
{
    // Reading starts at offset 1, past the command byte.
    EkWireReader reader(request.payload(), 1);
    const quint8 kind = reader.u8();
    const QString phone = QString::fromUtf8(reader.text8());
    // The platform and the two versions are not used, but reading them lets a request that is cut
    // short be noticed.
    reader.u8();
    reader.text8();
    reader.text8();
    if (reader.failed()) {
        DevLog::write(QStringLiteral("malformed verification code request, dropped"));
        return;
    }
    const bool sent = isPhone(phone);
    if (sent) {
        // bounded(900000) yields 0 to 899999, so the code runs from 100000 to 999999 and has six
        // digits without padding.
        const qint32 code = qint32(100000 + QRandomGenerator::global()->bounded(900000));
        // A second request for the same phone replaces the earlier code.
        m_codes.insert(phone, code);
        DevLog::write(QStringLiteral("auth code phone=%1 code=%2").arg(phone).arg(code));
    } else {
        DevLog::write(QStringLiteral("auth code refused: no phone number"));
    }
    request.reply(EkWireWriter().u8(Protocol::GetAuthCode).u8(sent ? Ok : WrongCode).u8(kind).packet());
}

// [53][type][phone t8][code i32][password t8] -> [53][result][ekid i32][type]
void DevSignUpCommands::registerAccount(const DevRequest &request)
{
    EkWireReader reader(request.payload(), 1);
    const quint8 kind = reader.u8();
    const QString phone = QString::fromUtf8(reader.text8());
    const qint32 code = reader.i32();
    const QString password = QString::fromUtf8(reader.text8());
    if (reader.failed()) {
        DevLog::write(QStringLiteral("malformed registration, dropped"));
        return;
    }
    DevState &state = request.state();
    quint8 result = Ok;
    quint32 ekid = 0;
    const DevAccount *existing = state.findAccountByPhone(phone);
    // A missing entry must be told apart first: value() gives 0 for an unknown phone, so a request
    // with code 0 would otherwise match.
    if (!m_codes.contains(phone)) {
        result = NoCode;
    } else if (m_codes.value(phone) != code) {
        result = WrongCode;
    } else if (kind == Registration && existing) {
        // Tested after the code, so a caller without the right code does not learn that the phone
        // has an account. The code stays valid after this answer.
        result = PhoneTaken;
    } else {
        // The code is used up here, once accepted; a wrong attempt leaves it in place.
        m_codes.remove(phone);
        if (kind == Registration) {
            DevAccount account;
            account.ekid = nextEkid(state);
            account.phone = phone;
            account.password = password;
            // The request carries no name, so the phone takes its place.
            account.name = phone;
            account.created = EkUtils::datetimeToDouble(QDateTime::currentDateTime());
            account.changed = account.created;
            state.addAccount(account);
            ekid = account.ekid;
        } else if (kind == NewPassword && existing) {
            // A copy of the record keeps the ekid and the other fields, and differs in the
            // password alone.
            DevAccount changed = *existing;
            changed.password = password;
            state.addAccount(changed);
            ekid = changed.ekid;
        }
    }
    DevLog::write(QStringLiteral("register phone=%1 type=%2 result=%3 ekid=%4").arg(phone).arg(kind).arg(result).arg(ekid));
    request.reply(EkWireWriter().u8(Protocol::Register).u8(result).i32(qint32(ekid)).u8(kind).packet());
}

// [143][0][phone t8][username t8][json16]; the demo log-in (sub-command 1) is not served.
void DevSignUpCommands::signUpDemo(const DevRequest &request)
{
    EkWireReader reader(request.payload(), 1);
    const quint8 subCommand = reader.u8();
    const QString phone = QString::fromUtf8(reader.text8());
    const QString userName = QString::fromUtf8(reader.text8());
    reader.text16();
    // Tested before failed(), so that another sub-command with a different layout is logged as not
    // served and not as malformed.
    if (subCommand != kDemoSignUp) {
        DevLog::write(QStringLiteral("demo log-in not served, dropped"));
        return;
    }
    if (reader.failed() || !isPhone(phone)) {
        DevLog::write(QStringLiteral("malformed demo sign-up, dropped"));
        return;
    }
    DevState &state = request.state();
    // A repeated sign-up creates nothing and answers with the stored credentials.
    if (const DevAccount *known = demoAccountOf(state, phone)) {
        DevLog::write(QStringLiteral("demo sign-up phone=%1 again org=%2").arg(phone).arg(known->orgId));
        request.reply(demoAnswer(2, *state.findOrganisation(known->orgId), *known));
        return;
    }
    const double now = EkUtils::datetimeToDouble(QDateTime::currentDateTime());
    DevOrganisation &organisation = state.organisation(nextOrganisation(state));
    organisation.name = QStringLiteral("%1的体验企业").arg(userName.isEmpty() ? phone : userName);
    organisation.shortName = QStringLiteral("体验企业");
    // The organisation's default password and the administrator's password come from separate
    // calls, so they are not the same text.
    organisation.defaultPassword = newPassword();
    DevDepartment department;
    department.deptNo = QStringLiteral("1");
    department.name = QStringLiteral("体验部");
    department.parentNo = QStringLiteral("0");
    department.created = now;
    department.changed = now;
    organisation.departments.append(department);
    DevAccount account;
    account.ekid = nextEkid(state);
    account.phone = phone;
    account.password = newPassword();
    account.name = userName.isEmpty() ? phone : userName;
    account.orgId = organisation.orgId;
    account.userNo = phone;
    // Ties the administrator to the department appended above, by its number.
    account.deptNo = department.deptNo;
    account.administrator = true;
    account.created = now;
    account.changed = now;
    state.addAccount(account);
    DevLog::write(QStringLiteral("demo sign-up phone=%1 org=%2 ekid=%3").arg(phone).arg(organisation.orgId).arg(account.ekid));
    request.reply(demoAnswer(Ok, organisation, account));
}
