/*
 * Answers questions about an organisation's departments and employees by scanning its lists on
 * each call; nothing is cached. One group of functions gives the current view, limited to listed
 * records, and another gives what changed since a date. The pointers returned lead into the
 * organisation's own lists, so they hold only while those lists are not altered.
 */
#include "devdirectory.h"

#include "ekutils.h"

#include <QDateTime>

#include <algorithm>

using EKSDK_NAMESPACE::EkUtils;

namespace {

// The number breaks ties, since std::sort may otherwise put departments of equal order in varying
// sequence.
bool departmentBefore(const DevDepartment *a, const DevDepartment *b)
{
    return a->order != b->order ? a->order < b->order : a->deptNo < b->deptNo;
}

bool employeeBefore(const DevAccount *a, const DevAccount *b)
{
    return a->order != b->order ? a->order < b->order : a->ekid < b->ekid;
}

} // namespace

// Uses the machine's local time, not UTC.
double DevDirectory::now()
{
    return EkUtils::datetimeToDouble(QDateTime::currentDateTime());
}

QList<const DevDepartment *> DevDirectory::departments(const DevOrganisation &organisation)
{
    QList<const DevDepartment *> found;
    for (const DevDepartment &department : organisation.departments) {
        if (isListed(department))
            found.append(&department);
    }
    std::sort(found.begin(), found.end(), departmentBefore);
    return found;
}

// An empty deptNo selects the whole organisation; otherwise only direct members are taken, not
// those of departments below.
QList<const DevAccount *> DevDirectory::employees(const DevOrganisation &organisation, const QString &deptNo)
{
    QList<const DevAccount *> found;
    for (const DevAccount &account : organisation.accounts) {
        if (isListed(account) && (deptNo.isEmpty() || account.deptNo == deptNo))
            found.append(&account);
    }
    std::sort(found.begin(), found.end(), employeeBefore);
    return found;
}

QHash<QString, int> DevDirectory::userCounts(const DevOrganisation &organisation)
{
    // A department without listed employees has no key, so look counts up with value(), which
    // gives 0.
    QHash<QString, int> counts;
    for (const DevAccount &account : organisation.accounts) {
        if (isListed(account))
            ++counts[account.deptNo];
    }
    return counts;
}

QHash<QString, int> DevDirectory::subDepartmentCounts(const DevOrganisation &organisation)
{
    QHash<QString, int> counts;
    for (const DevDepartment &department : organisation.departments) {
        // Counts direct children only, under the parent's number.
        if (isListed(department))
            ++counts[department.parentNo];
    }
    return counts;
}

DevDepartment *DevDirectory::findDepartment(DevOrganisation &organisation, const QString &deptNo)
{
    for (DevDepartment &department : organisation.departments) {
        if (isListed(department) && department.deptNo == deptNo)
            return &department;
    }
    return nullptr;
}

const DevDepartment *DevDirectory::findDepartment(const DevOrganisation &organisation, const QString &deptNo)
{
    // The cast lets both overloads share one lookup; the result is const again.
    return findDepartment(const_cast<DevOrganisation &>(organisation), deptNo);
}

QList<const DevDepartment *> DevDirectory::changedDepartments(
    const DevOrganisation &organisation, double since, const QString &deptNo)
{
    QList<const DevDepartment *> found;
    for (const DevDepartment &department : organisation.departments) {
        // For "10" this takes department 10 and its direct children, but no deeper levels.
        const bool inScope = deptNo.isEmpty() || department.deptNo == deptNo || department.parentNo == deptNo;
        if (inScope && changedSince(department, since))
            found.append(&department);
    }
    std::sort(found.begin(), found.end(), departmentBefore);
    return found;
}

QList<const DevAccount *> DevDirectory::changedEmployees(
    const DevOrganisation &organisation, double since, const QString &deptNo)
{
    QList<const DevAccount *> found;
    for (const DevAccount &account : organisation.accounts) {
        // No isListed() test here, unlike employees(): changedSince() alone decides on the record.
        if ((deptNo.isEmpty() || account.deptNo == deptNo) && changedSince(account, since))
            found.append(&account);
    }
    std::sort(found.begin(), found.end(), employeeBefore);
    return found;
}

// With 1001 and 1005 in use this gives 1006, with no accounts 1. The number is not reserved: a
// second call before the account is added returns the same one.
quint32 DevDirectory::nextEkid(const DevState &state)
{
    quint32 highest = 0;
    for (const DevAccount &account : state.accounts())
        highest = std::max(highest, account.ekid);
    return highest + 1;
}
