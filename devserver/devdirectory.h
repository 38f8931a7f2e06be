#pragma once

#include "devstate.h"

#include <QHash>
#include <QList>
#include <QString>

// The directory of one organisation as the answers need it: the live departments and employees
// in directory order, their counts, and what changed since a moment (day numbers). Deleted
// records and employees who left stay out of the lists; the change lists report them as deleted.
class DevDirectory
{
public:
    // The change kinds of the change lists and pushes.
    enum EditType : quint8 { Added = 0, Modified = 1, Deleted = 2 };

    // The current moment as a day number.
    static double now();

    static bool isListed(const DevAccount &account) { return account.active && !account.deleted; }
    static bool isListed(const DevDepartment &department) { return !department.deleted; }

    // Live departments, by order then number.
    static QList<const DevDepartment *> departments(const DevOrganisation &organisation);
    // Live employees, of one department when deptNo is not empty, by order then ekid.
    static QList<const DevAccount *> employees(const DevOrganisation &organisation, const QString &deptNo = QString());
    // Live employees per department number.
    static QHash<QString, int> userCounts(const DevOrganisation &organisation);
    // Live departments per parent number.
    static QHash<QString, int> subDepartmentCounts(const DevOrganisation &organisation);

    static DevDepartment *findDepartment(DevOrganisation &organisation, const QString &deptNo);
    static const DevDepartment *findDepartment(const DevOrganisation &organisation, const QString &deptNo);

    // Whether the record belongs in a change list since that moment (0: everything live), and as
    // which change.
    template <typename Record> static bool changedSince(const Record &record, double since)
    {
        if (record.changed < since)
            return false;
        // Something that came and went after the moment was never seen: leave it out.
        return isListed(record) || record.created < since;
    }
    template <typename Record> static EditType editTypeSince(const Record &record, double since)
    {
        if (!isListed(record))
            return Deleted;
        return record.created > since ? Added : Modified;
    }

    // Departments and employees changed since the moment; with a department number only that
    // department's employees and the department with its subdepartments.
    static QList<const DevDepartment *> changedDepartments(
        const DevOrganisation &organisation, double since, const QString &deptNo = QString());
    static QList<const DevAccount *> changedEmployees(
        const DevOrganisation &organisation, double since, const QString &deptNo = QString());

    // The next free account number across the whole state.
    static quint32 nextEkid(const DevState &state);
};
