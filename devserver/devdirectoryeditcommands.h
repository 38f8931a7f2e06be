#pragma once

#include <QByteArray>
#include <QtGlobal>

class DevEnterpriseCommand;
class DevOrgCaller;
class DevRequest;
struct DevAccount;

// Directory editing by an administrator of the organisation: departments (4) and employees (5)
// added, changed or deleted. Each accepted edit raises the directory's version and is pushed to
// the organisation's other clients (21 for a department, 16 for an employee); an edit from a
// member who is no administrator is refused.
class DevDirectoryEditCommands
{
public:
    enum SubCommand : quint8 { EditDepartment = 4, EditEmployee = 5 };
    // Result bytes, as the program reads them.
    enum Result : quint8 { Ok = 0, Refused = 1, PhoneInUse = 2, OrderInUse = 3 };
    // The texts of an employee's JSON block are short texts elsewhere: at most this many bytes.
    static constexpr int kMaxTextBytes = 255;

    static void addTo(DevEnterpriseCommand &command);

private:
    static void editDepartment(const DevRequest &request, const QByteArray &body);
    static void editEmployee(const DevRequest &request, const QByteArray &body);
    // The version answer [87][ekid][sub][0][orgid][version] or the refusal [87][ekid][sub][result].
    static void answer(const DevRequest &request, const DevOrgCaller &caller, quint8 subCommand, quint8 result);
};
