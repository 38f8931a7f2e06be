/*
 * Applies department and employee edits to the caller's organisation and tells its members. A
 * request is decoded into an edit record, checked against the caller's rights and passed by edit
 * type to a helper that does all its checks before its first write, so a refused edit leaves the
 * directory untouched. A successful edit stamps the record's change time, which the change lists
 * go by, then raises the organisation's version, answers the caller and sends the push, in that
 * order. Deleting only marks a record, so that it can still be reported as deleted and its number
 * can come back.
 */
#include "devdirectoryeditcommands.h"

#include "devdirectory.h"
#include "deventerprisecommand.h"
#include "devlog.h"
#include "devorgcaller.h"
#include "devorgnotices.h"
#include "devrequest.h"
#include "devstate.h"
#include "ekwirereader.h"

#include <QJsonDocument>
#include <QJsonObject>

using EKSDK_NAMESPACE::EkWireReader;
using Result = DevDirectoryEditCommands::Result;

namespace {

// The parent number of a top-level department.
const QString kTopParent = QStringLiteral("");

// A department edit as decoded, before any check. The texts may be empty and editType is the raw
// byte, which need not be a known kind.
struct DepartmentEdit
{
    quint8 editType = 0;
    qint32 orgId = 0;
    QString parentNo;
    QString deptNo;
    QString name;
    int order = 0;
};

// An employee edit as decoded. An empty userNo or password means "keep the present one" for a
// change but is refused for a new employee; the other texts are taken as they are.
struct EmployeeEdit
{
    quint32 ekid = 0; // the header's: the employee edited, 0 for a new one
    quint8 editType = 0;
    qint32 orgId = 0;
    QString deptNo;
    QString userNo;
    QString name;
    QString phone;
    QString tel;
    QString password;
    QString post;
    // 0 makes the employee an administrator, any other value does not.
    quint8 userType = 1;
    QString address;
    QString company;
    QString email;
    int order = 0;
    bool textsFit = true; // the JSON texts are short enough for the directory's records
};

// [edittype][orgid][parentno][deptno][name][extra, 32-bit length]
bool readDepartmentEdit(const QByteArray &body, DepartmentEdit &edit)
{
    EkWireReader reader(body);
    edit.editType = reader.u8();
    edit.orgId = reader.i32();
    edit.parentNo = QString::fromUtf8(reader.text8());
    edit.deptNo = QString::fromUtf8(reader.text8());
    edit.name = QString::fromUtf8(reader.text8());
    // The extra text holds the order as decimal digits. " 12 " gives 12, while an empty or
    // non-numeric text gives 0 and does not make the edit malformed.
    edit.order = QString::fromUtf8(reader.text32()).trimmed().toInt();
    return !reader.failed();
}

// Measures UTF-8 bytes, not characters, so ten letters "é" count as 20. fits can go from true to
// false but not back, so one flag serves several calls. The text is returned even when too long;
// the flag is what gets the edit refused later.
QString shortText(const QJsonObject &json, const QString &key, bool &fits)
{
    const QString text = json.value(key).toString();
    fits = fits && text.toUtf8().size() <= DevDirectoryEditCommands::kMaxTextBytes;
    return text;
}

// Header [87][employee's ekid][5][length]; body [edittype][orgid][deptno][userid][name][phone]
// [tel][password][post][usertype][json, 32-bit length]
bool readEmployeeEdit(const QByteArray &payload, const QByteArray &body, EmployeeEdit &edit)
{
    // The employee's number stands in the packet header and not in the body, so the payload gets a
    // reader of its own, starting behind the command byte.
    EkWireReader header(payload, 1);
    edit.ekid = header.u32();
    EkWireReader reader(body);
    edit.editType = reader.u8();
    edit.orgId = reader.i32();
    edit.deptNo = QString::fromUtf8(reader.text8());
    edit.userNo = QString::fromUtf8(reader.text8());
    edit.name = QString::fromUtf8(reader.text8());
    edit.phone = QString::fromUtf8(reader.text8());
    edit.tel = QString::fromUtf8(reader.text8());
    edit.password = QString::fromUtf8(reader.text8());
    edit.post = QString::fromUtf8(reader.text8());
    edit.userType = reader.u8();
    // Unreadable JSON gives an empty object, so the address, company and email become empty and
    // the order 0. Only a field cut short makes the edit malformed.
    const QJsonObject json = QJsonDocument::fromJson(reader.text32()).object();
    if (reader.failed() || header.failed())
        return false;
    edit.address = shortText(json, QStringLiteral("address"), edit.textsFit);
    edit.company = shortText(json, QStringLiteral("company"), edit.textsFit);
    edit.email = shortText(json, QStringLiteral("email"), edit.textsFit);
    // Must be a JSON number here: the string "5" gives 0, unlike the department's order, which
    // arrives as text.
    edit.order = json.value(QStringLiteral("order")).toInt();
    return true;
}

// Whether another listed employee than the one given has that value.
template <typename T>
bool takenByAnother(const DevOrganisation &organisation, quint32 except, T DevAccount::*field, const T &value)
{
    for (const DevAccount &account : organisation.accounts) {
        // Deleted and inactive accounts are passed over, so their phone, order and user number are
        // free for others. Excluding one account lets an employee keep its own values in a change.
        if (account.ekid != except && DevDirectory::isListed(account) && account.*field == value)
            return true;
    }
    return false;
}

// Whether parentNo names the department itself or one below it.
bool wouldLoop(const DevOrganisation &organisation, const QString &deptNo, QString parentNo)
{
    // Climbs from the new parent towards the top. With B under A and C under B, moving A under C
    // visits C, B, then A and is a loop; moving C under A visits A, reaches the top and is not.
    // The step limit ends the climb even if the stored parents already form a ring that leaves
    // deptNo out.
    for (int steps = 0; steps <= organisation.departments.size() && parentNo != kTopParent; ++steps) {
        if (parentNo == deptNo)
            return true;
        const DevDepartment *parent = DevDirectory::findDepartment(organisation, parentNo);
        // A parent that cannot be found ends the climb without a loop; changeDepartment() checks
        // separately that the new parent exists.
        if (!parent)
            return false;
        parentNo = parent->parentNo;
    }
    return false;
}

// Logs the reason and hands back the result, so a check can refuse in one return statement. The
// reason stays in the log; the client sees only the result byte.
quint8 refuse(const QString &reason, quint8 result = Result::Refused)
{
    DevLog::write(QStringLiteral("directory edit refused: %1").arg(reason));
    return result;
}

// On success, changed holds the stored record for the push; on refusal it is left alone.
quint8 addDepartment(DevOrganisation &organisation, const DepartmentEdit &edit, DevDepartment &changed)
{
    if (edit.deptNo.isEmpty() || edit.name.isEmpty())
        return refuse(QStringLiteral("department without number or name"));
    if (edit.deptNo == kTopParent || DevDirectory::findDepartment(organisation, edit.deptNo))
        return refuse(QStringLiteral("department number %1 in use").arg(edit.deptNo));
    if (edit.parentNo != kTopParent && !DevDirectory::findDepartment(organisation, edit.parentNo))
        return refuse(QStringLiteral("no parent department %1").arg(edit.parentNo));
    // Starts from a fresh record, so a department that comes back keeps nothing of its deleted
    // predecessor.
    changed = DevDepartment();
    changed.deptNo = edit.deptNo;
    changed.name = edit.name;
    changed.parentNo = edit.parentNo;
    changed.order = edit.order;
    // Both times come from one reading. As the creation time is new even for a department that
    // comes back, a client whose last moment lies before it gets the change as Added.
    changed.created = changed.changed = DevDirectory::now();
    // A row found here has a number that findDepartment() did not report above. Overwriting it
    // instead of appending keeps one row per number.
    for (DevDepartment &department : organisation.departments) {
        if (department.deptNo == edit.deptNo) { // deleted before: it comes back
            department = changed;
            return Result::Ok;
        }
    }
    organisation.departments.append(changed);
    return Result::Ok;
}

// The name, parent and order are all replaced, so the edit must carry the ones that stay the same
// too. The number itself cannot be changed, since it is what finds the department.
quint8 changeDepartment(DevOrganisation &organisation, const DepartmentEdit &edit, DevDepartment &changed)
{
    DevDepartment *department = DevDirectory::findDepartment(organisation, edit.deptNo);
    if (!department)
        return refuse(QStringLiteral("no department %1").arg(edit.deptNo));
    if (edit.name.isEmpty())
        return refuse(QStringLiteral("department without name"));
    // A top-level department has no parent record to look up, so the empty number is accepted
    // before the search.
    const bool parentKnown
        = edit.parentNo == kTopParent || DevDirectory::findDepartment(organisation, edit.parentNo) != nullptr;
    if (!parentKnown || wouldLoop(organisation, edit.deptNo, edit.parentNo))
        return refuse(QStringLiteral("department %1 cannot go under %2").arg(edit.deptNo, edit.parentNo));
    department->name = edit.name;
    department->parentNo = edit.parentNo;
    department->order = edit.order;
    // The creation time stays, so clients that already had the department see Modified, not Added.
    department->changed = DevDirectory::now();
    changed = *department;
    return Result::Ok;
}

quint8 deleteDepartment(DevOrganisation &organisation, const DepartmentEdit &edit, DevDepartment &changed)
{
    DevDepartment *department = DevDirectory::findDepartment(organisation, edit.deptNo);
    if (!department)
        return refuse(QStringLiteral("no department %1").arg(edit.deptNo));
    // Only live records count: a department whose employees have all been deleted can go, while
    // one live subdepartment blocks it.
    if (DevDirectory::userCounts(organisation).value(edit.deptNo) > 0
        || DevDirectory::subDepartmentCounts(organisation).value(edit.deptNo) > 0)
        return refuse(QStringLiteral("department %1 is not empty").arg(edit.deptNo));
    // The row stays in the list, since the change lists need it to report the deletion.
    department->deleted = true;
    department->changed = DevDirectory::now();
    changed = *department;
    return Result::Ok;
}

// Writes without checking, so callers run checkEmployee() first. Empty texts overwrite, so an edit
// without a telephone number erases the stored one; just the user number and the password survive
// being empty.
void applyEmployee(DevAccount &account, const EmployeeEdit &edit)
{
    account.deptNo = edit.deptNo;
    if (!edit.userNo.isEmpty())
        account.userNo = edit.userNo;
    account.name = edit.name;
    account.phone = edit.phone;
    account.tel = edit.tel;
    account.post = edit.post;
    account.administrator = edit.userType == 0;
    account.address = edit.address;
    account.company = edit.company;
    account.email = edit.email;
    account.order = edit.order;
    if (!edit.password.isEmpty())
        account.password = edit.password;
}

// The values an added or changed employee must have; Ok when they do.
quint8 checkEmployee(const DevOrganisation &organisation, const EmployeeEdit &edit, quint32 self)
{
    // The first failing check decides the result byte. An edit with both a phone and an order in
    // use gets PhoneInUse, and one with an unknown department gets Refused whatever else is taken.
    if (edit.name.isEmpty() || edit.phone.isEmpty())
        return refuse(QStringLiteral("employee without name or phone"));
    if (!edit.textsFit)
        return refuse(QStringLiteral("employee texts too long"));
    if (!DevDirectory::findDepartment(organisation, edit.deptNo))
        return refuse(QStringLiteral("no department %1").arg(edit.deptNo));
    if (takenByAnother(organisation, self, &DevAccount::phone, edit.phone))
        return refuse(QStringLiteral("phone in use"), Result::PhoneInUse);
    // Order 0 stands for no serial number and may be shared by many employees.
    if (edit.order != 0 && takenByAnother(organisation, self, &DevAccount::order, edit.order))
        return refuse(QStringLiteral("serial number %1 in use").arg(edit.order), Result::OrderInUse);
    if (!edit.userNo.isEmpty() && takenByAnother(organisation, self, &DevAccount::userNo, edit.userNo))
        return refuse(QStringLiteral("user number %1 in use").arg(edit.userNo));
    return Result::Ok;
}

// The listed employee the edit names: by the header's account number, else by user number.
DevAccount *editedEmployee(DevOrganisation &organisation, const EmployeeEdit &edit)
{
    if (edit.ekid != 0) {
        const auto found = organisation.accounts.find(edit.ekid);
        // A number that is given but not listed ends the search: there is no fallback to the user
        // number, which could hit a different employee.
        return found != organisation.accounts.end() && DevDirectory::isListed(*found) ? &*found : nullptr;
    }
    for (DevAccount &account : organisation.accounts) {
        // An empty user number must match nobody, or the edit would hit the first employee without
        // one.
        if (DevDirectory::isListed(account) && !edit.userNo.isEmpty() && account.userNo == edit.userNo)
            return &account;
    }
    return nullptr;
}

quint8 addEmployee(DevState &state, DevOrganisation &organisation, const EmployeeEdit &edit, quint32 &ekid)
{
    // applyEmployee() skips an empty user number or password, so a new account would be left
    // without them.
    if (edit.userNo.isEmpty())
        return refuse(QStringLiteral("new employee without user number"));
    if (edit.password.isEmpty())
        return refuse(QStringLiteral("new employee without password"));
    // No account is being edited yet, so 0 is passed as the one to exclude.
    const quint8 checked = checkEmployee(organisation, edit, 0);
    if (checked != Result::Ok)
        return checked;
    // A phone change arrives as a delete and an add that keeps the account number.
    ekid = edit.ekid != 0 ? edit.ekid : DevDirectory::nextEkid(state);
    // The search covers the whole state because account numbers are shared by all organisations.
    // An unlisted account of this organisation may come back under its number; a listed one, or
    // another organisation's, may not be replaced.
    const DevAccount *existing = state.findAccount(ekid);
    if (existing && (existing->orgId != organisation.orgId || DevDirectory::isListed(*existing)))
        return refuse(QStringLiteral("account %1 is someone else's").arg(ekid));
    DevAccount account;
    account.ekid = ekid;
    account.orgId = organisation.orgId;
    applyEmployee(account, edit);
    account.created = account.changed = DevDirectory::now();
    state.addAccount(account);
    return Result::Ok;
}

quint8 changeEmployee(DevOrganisation &organisation, const EmployeeEdit &edit, quint32 &ekid)
{
    DevAccount *account = editedEmployee(organisation, edit);
    if (!account)
        return refuse(QStringLiteral("no such employee"));
    // Uses the number of the account found and not edit.ekid, which is 0 when the employee was
    // named by user number. With 0, the employee's own phone would count as taken.
    const quint8 checked = checkEmployee(organisation, edit, account->ekid);
    if (checked != Result::Ok)
        return checked;
    applyEmployee(*account, edit);
    account->changed = DevDirectory::now();
    ekid = account->ekid;
    return Result::Ok;
}

// A member's edit of its own row: only the telephone number is taken.
quint8 changeOwnTelephone(DevOrganisation &organisation, const EmployeeEdit &edit, quint32 self, quint32 &ekid)
{
    DevAccount *account = editedEmployee(organisation, edit);
    // The row must be the caller's own, whichever way the edit names it. The edit's other values
    // are ignored rather than refused, so a request with a new name as well still gets Ok and
    // changes just the telephone.
    if (!account || account->ekid != self)
        return refuse(QStringLiteral("another member's row from a non-administrator"));
    if (!edit.textsFit)
        return refuse(QStringLiteral("employee texts too long"));
    account->tel = edit.tel;
    account->changed = DevDirectory::now();
    ekid = account->ekid;
    return Result::Ok;
}

quint8 deleteEmployee(DevOrganisation &organisation, const EmployeeEdit &edit, quint32 &ekid)
{
    DevAccount *account = editedEmployee(organisation, edit);
    if (!account)
        return refuse(QStringLiteral("no such employee"));
    // The account stays stored but is no longer listed, which frees its phone, order and user
    // number. This is what lets a later add reuse its account number.
    account->deleted = true;
    account->changed = DevDirectory::now();
    ekid = account->ekid;
    return Result::Ok;
}

// The caller may edit that organisation's directory; logs why not.
bool mayEdit(const DevOrgCaller &caller, qint32 orgId, const QString &what)
{
    if (!caller.belongsTo(orgId)) {
        DevLog::write(QStringLiteral("%1 ekid=%2 refused: org=%3 is not its organisation")
                          .arg(what)
                          .arg(caller.ekid())
                          .arg(orgId));
        return false;
    }
    if (!caller.isAdministrator()) {
        DevLog::write(QStringLiteral("%1 ekid=%2 refused: not an administrator").arg(what).arg(caller.ekid()));
        return false;
    }
    return true;
}

} // namespace

void DevDirectoryEditCommands::addTo(DevEnterpriseCommand &command)
{
    command.add(EditDepartment, &DevDirectoryEditCommands::editDepartment);
    command.add(EditEmployee, &DevDirectoryEditCommands::editEmployee);
}

void DevDirectoryEditCommands::editDepartment(const DevRequest &request, const QByteArray &body)
{
    const DevOrgCaller caller = DevOrgCaller::of(request, QStringLiteral("department edit"));
    if (!caller.isValid())
        return;
    DepartmentEdit edit;
    if (!readDepartmentEdit(body, edit)) {
        DevLog::write(QStringLiteral("malformed department edit, dropped"));
        return;
    }
    // A refused edit is answered, whereas a malformed one above gets no reply.
    if (!mayEdit(caller, edit.orgId, QStringLiteral("department edit")))
        return answer(request, caller, EditDepartment, Refused);

    DevOrganisation &organisation = caller.organisation();
    DevDepartment changed;
    quint8 result = Refused;
    switch (edit.editType) {
    case DevDirectory::Added:
        result = addDepartment(organisation, edit, changed);
        break;
    case DevDirectory::Modified:
        result = changeDepartment(organisation, edit, changed);
        break;
    case DevDirectory::Deleted:
        result = deleteDepartment(organisation, edit, changed);
        break;
    // Reached by any byte other than 0, 1 or 2, since the edit type comes unchecked from the
    // request.
    default:
        result = refuse(QStringLiteral("edit type %1").arg(edit.editType));
    }
    // Raised before the answer is written, so the caller receives the new number: an edit at
    // version 7 is answered with 8. Refused edits leave it alone.
    if (result == Ok)
        ++organisation.version;
    answer(request, caller, EditDepartment, result);
    if (result != Ok)
        return;
    // Sent after the caller's answer and only for an edit that took effect. changed is a copy made
    // by the helper, so it also describes a department that was just deleted.
    const int told = DevOrgNotices::toOrganisation(request.server(), organisation.orgId,
        DevOrgNotices::departmentPush(caller.ekid(), organisation.orgId, changed, edit.editType), request.session());
    DevLog::write(QStringLiteral("department edit ekid=%1 dept=%2 type=%3 version=%4 told=%5")
                      .arg(caller.ekid())
                      .arg(changed.deptNo)
                      .arg(edit.editType)
                      .arg(organisation.version)
                      .arg(told));
}

void DevDirectoryEditCommands::editEmployee(const DevRequest &request, const QByteArray &body)
{
    const DevOrgCaller caller = DevOrgCaller::of(request, QStringLiteral("employee edit"));
    if (!caller.isValid())
        return;
    EmployeeEdit edit;
    if (!readEmployeeEdit(request.payload(), body, edit)) {
        DevLog::write(QStringLiteral("malformed employee edit, dropped"));
        return;
    }
    // A member may change its own telephone number; every other edit is the administrator's.
    const bool ownTelephone
        = edit.editType == DevDirectory::Modified && caller.belongsTo(edit.orgId) && !caller.isAdministrator();
    // ownTelephone is true for any change a non-administrator sends for its own organisation.
    // Whether the row is its own is settled later, in changeOwnTelephone(), once the employee has
    // been looked up.
    if (!ownTelephone && !mayEdit(caller, edit.orgId, QStringLiteral("employee edit")))
        return answer(request, caller, EditEmployee, Refused);

    DevOrganisation &organisation = caller.organisation();
    // Filled in by the helper on success, because the request's number may be 0 for a new employee
    // or one named by user number.
    quint32 ekid = 0;
    quint8 result = Refused;
    switch (edit.editType) {
    case DevDirectory::Added:
        result = addEmployee(request.state(), organisation, edit, ekid);
        break;
    case DevDirectory::Modified:
        result = ownTelephone ? changeOwnTelephone(organisation, edit, caller.ekid(), ekid)
                              : changeEmployee(organisation, edit, ekid);
        break;
    case DevDirectory::Deleted:
        result = deleteEmployee(organisation, edit, ekid);
        break;
    default:
        result = refuse(QStringLiteral("edit type %1").arg(edit.editType));
    }
    if (result == Ok)
        ++organisation.version;
    answer(request, caller, EditEmployee, result);
    if (result != Ok)
        return;
    // The subscript would insert an empty account for an unknown key, so it must stay behind the
    // check for Ok, when ekid names a stored account. A deleted employee is still found, as its
    // row remains.
    const DevAccount &account = organisation.accounts[ekid];
    const int told = DevOrgNotices::toOrganisation(
        request.server(), organisation.orgId, DevOrgNotices::employeePush(account, edit.editType), request.session());
    DevLog::write(QStringLiteral("employee edit ekid=%1 employee=%2 type=%3 version=%4 told=%5")
                      .arg(caller.ekid())
                      .arg(ekid)
                      .arg(edit.editType)
                      .arg(organisation.version)
                      .arg(told));
}

// The organisation number and its version follow the result byte for Ok alone, so a refusal is a
// shorter packet. The version is read here, which is why callers raise it beforehand.
void DevDirectoryEditCommands::answer(
    const DevRequest &request, const DevOrgCaller &caller, quint8 subCommand, quint8 result)
{
    auto writer = DevEnterpriseCommand::answer(caller.ekid(), subCommand).u8(result);
    if (result == Ok) {
        const DevOrganisation &organisation = caller.organisation();
        writer.i32(qint32(organisation.orgId)).i32(organisation.version);
    }
    request.reply(writer.packet());
}
