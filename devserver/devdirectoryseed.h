#pragma once

#include <QString>

class DevState;

// Grows the seeded organisation's directory to the wanted number of employees (--employees):
// the named employees keep their places, further departments (one per kEmployeesPerDepartment)
// and employees are generated from their index, so the same count always gives the same
// directory. Every record gets its serial number, details and the seed moment as its dates.
class DevDirectorySeed
{
public:
    static constexpr int kEmployeesPerDepartment = 50;
    // Generated accounts are numbered from here.
    static const quint32 kFirstGeneratedEkid = 20001;

    static void grow(DevState &state, quint32 orgId, int employees, const QString &password);

    // The generated employee of that index (0 first): its name, user number and department.
    static QString generatedName(int index);
    static QString generatedUserNo(int index);
    static QString generatedDeptNo(int departmentIndex);

private:
    static void completeNamed(DevState &state, quint32 orgId, double moment);
    static void addDepartments(DevState &state, quint32 orgId, int count, double moment);
    static void addEmployees(
        DevState &state, quint32 orgId, int count, int departments, const QString &password, double moment);
};
