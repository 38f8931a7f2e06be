/*
 * Answers a member's directory requests and carries the control commands that alter those answers.
 * A request method resolves the caller, reads its fields in wire order and tests the reader once
 * at the end, then builds the answer from the caller's own organisation, listed by DevDirectory
 * and encoded by DevDirectoryWire. The control methods leave their settings in DevState, where
 * later requests pick them up: downloadMode() reports the mode, while changes() obeys the two
 * cuts. No method here edits a department or an employee.
 */
#include "devdirectorycommands.h"

#include "devdirectory.h"
#include "devdirectorywire.h"
#include "deventerprisecommand.h"
#include "devlog.h"
#include "devorgcaller.h"
#include "devrequest.h"
#include "devsession.h"
#include "devstate.h"
#include "ekwirereader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <limits>

using EKSDK_NAMESPACE::EkWireReader;

namespace {

// Only logs, so the client gets no reply. It returns void so that a handler can leave with "return
// malformed(...)".
void malformed(const QString &what)
{
    DevLog::write(QStringLiteral("malformed %1, dropped").arg(what));
}

// Logs without replying, because the callers answer differently: admitted() sends a failure,
// search() an empty result.
void refused(const DevOrgCaller &caller, const QString &what, qint32 orgId)
{
    DevLog::write(QStringLiteral("%1 ekid=%2 for org=%3 refused: not the caller's organisation")
                      .arg(what)
                      .arg(caller.ekid())
                      .arg(orgId));
}

// Whether the request was read whole and names the caller's organisation. A malformed one is
// dropped; another organisation's is answered with the sub-command's failure.
bool admitted(const DevRequest &request, const DevOrgCaller &caller, const EkWireReader &reader, qint32 orgId,
    quint8 subCommand, const QString &what)
{
    // This test comes first because orgId means nothing when the read failed.
    if (reader.failed()) {
        malformed(what);
        return false;
    }
    if (!caller.belongsTo(orgId)) {
        refused(caller, what, orgId);
        request.reply(DevDirectoryWire::failure(caller.ekid(), subCommand, DevDirectoryCommands::NotOwnOrganisation));
        return false;
    }
    return true;
}

// Case-insensitive substring match on any one of six fields, so "12" finds a phone or a user
// number with 12 anywhere in it. An empty text matches everyone.
bool matches(const DevAccount &account, const QString &text)
{
    if (text.isEmpty())
        return true;
    for (const QString &field :
        { account.name, account.userNo, account.phone, account.tel, account.post, account.email }) {
        if (field.contains(text, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

} // namespace

void DevDirectoryCommands::addTo(DevEnterpriseCommand &command)
{
    // EmployeeChanges has no handler, since it is an answer number only: changes() sends it after
    // the department batches.
    command.add(Departments, &DevDirectoryCommands::departments);
    command.add(Employees, &DevDirectoryCommands::employees);
    command.add(Changes, &DevDirectoryCommands::changes);
    command.add(DownloadMode, &DevDirectoryCommands::downloadMode);
    command.add(EmployeeDetails, &DevDirectoryCommands::employeeDetails);
    command.add(Search, &DevDirectoryCommands::search);
}

QJsonObject DevDirectoryCommands::setDownloadMode(DevState &state, const QString &mode)
{
    // The comparison is exact, so "HTTP" is an error, and it precedes the loop so that a bad word
    // changes no organisation.
    if (mode != QLatin1String("tcp") && mode != QLatin1String("http"))
        return { { QStringLiteral("error"), QStringLiteral("directory-mode: tcp or http") } };
    for (const quint32 orgId : state.organisationIds())
        state.organisation(orgId).downloadType = mode == QLatin1String("http") ? 1 : 0;
    return { { QStringLiteral("directoryMode"), mode } };
}

// "3" closes the connection after three batches, "3 hold" keeps it open but silent, and "off"
// clears the cut. An empty text, a negative number, "off hold" or an unknown second word gives the
// error and leaves the stored cut as it was.
QJsonObject DevDirectoryCommands::setCut(DevState &state, const QString &batches)
{
    const QStringList words = batches.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    bool number = false;
    const int count = words.value(0).toInt(&number);
    const bool hold = words.value(1) == QLatin1String("hold");
    if (words == QStringList { QStringLiteral("off") })
        state.setDirectoryCut(-1, false);
    else if (number && count >= 0 && (words.size() == 1 || (words.size() == 2 && hold)))
        state.setDirectoryCut(count, hold);
    else
        return { { QStringLiteral("error"), QStringLiteral("directory-cut: a number of batches [hold], or off") } };
    // Read back from the state rather than from the words, so the reply shows the setting in
    // force; -1 means no cut.
    return { { QStringLiteral("directoryCut"), state.directoryCut() },
        { QStringLiteral("hold"), state.directoryCutHolds() } };
}

// Selects the one employee whose change record changes() encodes with the cut flag set. "off"
// stores 0, and a number without an account is refused with the old choice kept.
QJsonObject DevDirectoryCommands::setMemberTextCut(DevState &state, const QString &ekid)
{
    bool number = false;
    const quint32 account = ekid.trimmed().toUInt(&number);
    if (ekid.trimmed() == QLatin1String("off"))
        state.setMemberTextCut(0);
    else if (number && state.findAccount(account))
        state.setMemberTextCut(account);
    else
        return { { QStringLiteral("error"), QStringLiteral("directory-member-cut: a seeded ekid, or off") } };
    // A double holds every 32-bit account number exactly, and QJsonValue has no constructor of its
    // own for unsigned integers.
    return { { QStringLiteral("memberTextCut"), double(state.memberTextCut()) } };
}

// [orgid][extra, 32-bit length]
void DevDirectoryCommands::departments(const DevRequest &request, const QByteArray &body)
{
    const DevOrgCaller caller = DevOrgCaller::of(request, QStringLiteral("department download"));
    if (!caller.isValid())
        return;
    EkWireReader reader(body);
    const qint32 orgId = reader.i32();
    // The value is not used, but it has to be read for a body that ends inside it to count as
    // malformed.
    reader.text32();
    if (!admitted(request, caller, reader, orgId, Departments, QStringLiteral("department download")))
        return;
    const DevOrganisation &organisation = caller.organisation();
    // Counted once for the whole organisation instead of once per department. A department without
    // live employees is missing from the hash, and value() then gives 0.
    const QHash<QString, int> counts = DevDirectory::userCounts(organisation);
    QList<QByteArray> records;
    for (const DevDepartment *department : DevDirectory::departments(organisation))
        records.append(DevDirectoryWire::departmentFull(*department, counts.value(department->deptNo)));
    const QList<QByteArray> pieces = DevDirectoryWire::fullPieces(caller.ekid(), Departments, organisation, records);
    for (const QByteArray &piece : pieces)
        request.reply(piece);
    DevLog::write(QStringLiteral("departments ekid=%1 records=%2 pieces=%3")
                      .arg(caller.ekid())
                      .arg(records.size())
                      .arg(pieces.size()));
}

// [orgid][deptno, one length byte][extra, 32-bit length]; an empty department number asks for
// every employee.
void DevDirectoryCommands::employees(const DevRequest &request, const QByteArray &body)
{
    const DevOrgCaller caller = DevOrgCaller::of(request, QStringLiteral("employee download"));
    if (!caller.isValid())
        return;
    EkWireReader reader(body);
    const qint32 orgId = reader.i32();
    const QString deptNo = QString::fromUtf8(reader.text8());
    reader.text32();
    if (!admitted(request, caller, reader, orgId, Employees, QStringLiteral("employee download")))
        return;
    const DevOrganisation &organisation = caller.organisation();
    // Without this check an unknown number would look like a department with no employees; the
    // client gets UnknownDepartment instead.
    if (!deptNo.isEmpty() && !DevDirectory::findDepartment(organisation, deptNo)) {
        DevLog::write(
            QStringLiteral("employee download ekid=%1 dept=%2: no such department").arg(caller.ekid()).arg(deptNo));
        return request.reply(DevDirectoryWire::failure(caller.ekid(), Employees, UnknownDepartment));
    }
    QList<QByteArray> records;
    for (const DevAccount *account : DevDirectory::employees(organisation, deptNo))
        records.append(DevDirectoryWire::employeeFull(*account));
    const QList<QByteArray> pieces = DevDirectoryWire::fullPieces(caller.ekid(), Employees, organisation, records);
    for (const QByteArray &piece : pieces)
        request.reply(piece);
    DevLog::write(QStringLiteral("employees ekid=%1 dept=%2 records=%3 pieces=%4")
                      .arg(caller.ekid())
                      .arg(deptNo)
                      .arg(records.size())
                      .arg(pieces.size()));
}

// [user number type][userid, one length byte][password, one length byte][orgid]
// [deptno, one length byte][lastdate][extra, 32-bit length]. The session's password must come
// with it; the organisation must be the caller's.
void DevDirectoryCommands::changes(const DevRequest &request, const QByteArray &body)
{
    const DevOrgCaller caller = DevOrgCaller::of(request, QStringLiteral("directory changes request"));
    if (!caller.isValid())
        return;
    // All seven fields are read in wire order, even the unused ones, because each read starts
    // where the one before it ended.
    EkWireReader reader(body);
    reader.u8(); // user number type
    reader.text8(); // the user number the client logged in with
    const QString password = QString::fromUtf8(reader.text8());
    const qint32 orgId = reader.i32();
    const QString deptNo = QString::fromUtf8(reader.text8());
    double since = reader.f64();
    reader.text32();
    if (reader.failed())
        return malformed(QStringLiteral("directory changes request"));

    // The organisation is checked before the password, so a request wrong in both gets
    // NotOwnOrganisation.
    quint8 result = Ok;
    if (!caller.belongsTo(orgId))
        result = NotOwnOrganisation;
    else if (password != caller.account().password)
        result = WrongPassword;
    if (result != Ok) {
        DevLog::write(QStringLiteral("directory changes ekid=%1 org=%2 refused result=%3")
                          .arg(caller.ekid())
                          .arg(orgId)
                          .arg(result));
        // The normal answer consists of two series, departments and employees, so a refusal has to
        // fail both sub-commands.
        request.reply(DevDirectoryWire::failure(caller.ekid(), Changes, result));
        request.reply(DevDirectoryWire::failure(caller.ekid(), EmployeeChanges, result));
        return;
    }
    // Makes an unusable moment a request for everything live. Infinity would otherwise leave out
    // each record, as any finite change time lies below it, and NaN would turn new records into
    // Modified, as no comparison with it is true.
    if (!std::isfinite(since) || since < 0)
        since = 0;

    // Taken before the lists are collected. If it comes back as a later request's lastdate, a
    // record changed after this point has a change time no earlier than it and is still included.
    const double moment = DevDirectory::now();
    const DevOrganisation &organisation = caller.organisation();
    const QHash<QString, int> counts = DevDirectory::userCounts(organisation);
    const QList<const DevDepartment *> departments = DevDirectory::changedDepartments(organisation, since, deptNo);
    const QList<const DevAccount *> employees = DevDirectory::changedEmployees(organisation, since, deptNo);

    // Each batch leaves as soon as it is full, as a server streams a long answer; the answers to
    // requests read after this one still follow the last batch.
    const int cut = request.state().directoryCut();
    // A cut of 0 is a real cut that sends nothing; a negative one means no cut. A request without
    // a session is not cut either, as there is no connection to close or silence.
    const int limit = (cut >= 0 && request.session()) ? cut : std::numeric_limits<int>::max();
    int batches = 0;
    // Counts each batch but sends only those under the limit. With a cut of 2 and five batches,
    // the first two leave and batches still ends at 5, which the log lines below need.
    const auto send = [&](const QByteArray &batch) {
        if (batches++ < limit)
            request.replyAtOnce(batch);
    };
    // Both batchers share send and its counter, so the cut applies to the whole answer.
    // Departments come first and use it up first: with a cut of 3 and two department batches, one
    // employee batch still leaves.
    DevDirectoryWire::ChangeBatcher departmentBatches(caller.ekid(), Changes, organisation, moment, send);
    // The list may hold deleted departments, which editTypeSince() turns into Deleted. For the
    // others the creation time decides: with since 100, one created at 100.5 is Added, one created
    // at 99 is Modified.
    for (const DevDepartment *department : departments) {
        departmentBatches.add(DevDirectoryWire::departmentChange(
            *department, counts.value(department->deptNo), DevDirectory::editTypeSince(*department, since)));
    }
    departmentBatches.finish();
    DevDirectoryWire::ChangeBatcher employeeBatches(caller.ekid(), EmployeeChanges, organisation, moment, send);
    for (const DevAccount *account : employees)
        employeeBatches.add(DevDirectoryWire::employeeChange(*account, DevDirectory::editTypeSince(*account, since),
            account->ekid == request.state().memberTextCut()));
    employeeBatches.finish();
    // A cut larger than the answer sends it all: a cut of 10 with three batches gives 3 here, and
    // the connection is still closed or silenced below.
    const int sent = qMin(limit, batches);
    DevLog::write(QStringLiteral("directory changes ekid=%1 departments=%2 employees=%3 batches=%4")
                      .arg(caller.ekid())
                      .arg(departments.size())
                      .arg(employees.size())
                      .arg(batches));
    // The same condition as for the limit above, so the cut is spent by the answer it applied to.
    // Resetting it to -1 lets the next changes request run in full; hold is read first because the
    // reset clears it as well.
    if (cut >= 0 && request.session()) {
        const bool hold = request.state().directoryCutHolds();
        request.state().setDirectoryCut(-1, false);
        // The last two texts go into one arg() call, which fills both places in a single pass, so
        // a percent sign in the origin is not taken for a placeholder.
        DevLog::write(
            QStringLiteral("directory changes ekid=%1 cut after %2 of %3 batches: %4 %5")
                .arg(caller.ekid())
                .arg(sent)
                .arg(batches)
                .arg(request.session()->origin(), hold ? QStringLiteral("silent") : QStringLiteral("closed")));
        if (hold)
            request.session()->stopAnswering();
        else
            request.session()->closeAfterWrites();
    }
}

// [orgid][extra, 32-bit length] -> [87][ekid][40][result][orgid][json, 16-bit length]
void DevDirectoryCommands::downloadMode(const DevRequest &request, const QByteArray &body)
{
    const DevOrgCaller caller = DevOrgCaller::of(request, QStringLiteral("directory count request"));
    if (!caller.isValid())
        return;
    EkWireReader reader(body);
    const qint32 orgId = reader.i32();
    reader.text32();
    if (!admitted(request, caller, reader, orgId, DownloadMode, QStringLiteral("directory count request")))
        return;
    const DevOrganisation &organisation = caller.organisation();
    const QJsonObject json { { QStringLiteral("getguid"), 0 },
        { QStringLiteral("gettype"), organisation.downloadType } };
    // The result byte precedes the organisation number here, whereas employeeDetails() writes them
    // the other way round.
    request.reply(DevEnterpriseCommand::answer(caller.ekid(), DownloadMode)
                      .u8(Ok)
                      .i32(qint32(organisation.orgId))
                      .text16(QJsonDocument(json).toJson(QJsonDocument::Compact))
                      .packet());
}

// [orgid][getekid][ex, 32-bit length] -> [87][ekid][41][orgid][result][json, 16-bit length]
void DevDirectoryCommands::employeeDetails(const DevRequest &request, const QByteArray &body)
{
    const DevOrgCaller caller = DevOrgCaller::of(request, QStringLiteral("employee details request"));
    if (!caller.isValid())
        return;
    EkWireReader reader(body);
    const qint32 orgId = reader.i32();
    const quint32 wanted = reader.u32();
    reader.text32();
    if (reader.failed())
        return malformed(QStringLiteral("employee details request"));

    // This method does not use admitted(): another organisation's number gets the same NotFound as
    // an unknown, deleted or inactive employee.
    const DevOrganisation &organisation = caller.organisation();
    const auto found = organisation.accounts.constFind(wanted);
    // The order of the conditions matters, as the iterator may be dereferenced only once it is
    // known not to be the end.
    const bool listed
        = caller.belongsTo(orgId) && found != organisation.accounts.constEnd() && DevDirectory::isListed(*found);
    // Carries the caller's own organisation number, not the requested one. Each of the two ways
    // out appends exactly one result byte to this writer.
    auto answer = DevEnterpriseCommand::answer(caller.ekid(), EmployeeDetails).i32(qint32(caller.orgId()));
    if (!listed) {
        DevLog::write(QStringLiteral("employee details ekid=%1 of %2: not found").arg(caller.ekid()).arg(wanted));
        return request.reply(answer.u8(NotFound).packet());
    }
    const QByteArray json = QJsonDocument(DevDirectoryWire::employeeDetails(*found)).toJson(QJsonDocument::Compact);
    request.reply(answer.u8(Found).text16(json).packet());
}

// [orgid][json {"search"}, 16-bit length] -> [87][ekid][27][orgid][json {"allcount","userlist"}]
void DevDirectoryCommands::search(const DevRequest &request, const QByteArray &body)
{
    const DevOrgCaller caller = DevOrgCaller::of(request, QStringLiteral("directory search"));
    if (!caller.isValid())
        return;
    EkWireReader reader(body);
    const qint32 orgId = reader.i32();
    // Text that is not a JSON object yields an empty object, hence an empty search text that
    // matches every listed employee; it is not treated as malformed.
    const QJsonObject query = QJsonDocument::fromJson(reader.text16()).object();
    if (reader.failed())
        return malformed(QStringLiteral("directory search"));

    int matched = 0;
    int bytes = 0;
    QJsonArray users;
    if (caller.belongsTo(orgId)) {
        const QString text = query.value(QStringLiteral("search")).toString().trimmed();
        for (const DevAccount *account : DevDirectory::employees(caller.organisation())) {
            if (!matches(*account, text))
                continue;
            // Counted before the size test, so allcount gives all matches even when userlist had
            // to leave some out.
            ++matched;
            const QJsonObject entry = DevDirectoryWire::employeeDetails(*account);
            // The extra byte is the comma between two entries of the array.
            const int size = QJsonDocument(entry).toJson(QJsonDocument::Compact).size() + 1;
            // An entry that does not fit is skipped and the loop goes on, so a shorter one may
            // still get in: at 59900 bytes an entry of 150 is left out, a later one of 80 is
            // taken. The surrounding object is not counted; a 16-bit length leaves it 65535 -
            // 60000 = 5535 bytes.
            if (bytes + size <= kMaxSearchJson) {
                users.append(entry);
                bytes += size;
            }
        }
    } else {
        // The request is still answered below, with a count of 0 and an empty list.
        refused(caller, QStringLiteral("directory search"), orgId);
    }
    const QJsonObject json { { QStringLiteral("allcount"), matched }, { QStringLiteral("userlist"), users } };
    request.reply(DevEnterpriseCommand::answer(caller.ekid(), Search)
                      .i32(qint32(caller.orgId()))
                      .text16(QJsonDocument(json).toJson(QJsonDocument::Compact))
                      .packet());
    DevLog::write(QStringLiteral("directory search ekid=%1 matched=%2 sent=%3")
                      .arg(caller.ekid())
                      .arg(matched)
                      .arg(users.size()));
}
