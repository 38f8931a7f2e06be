#pragma once

#include <QByteArray>
#include <QtGlobal>

class DevServer;
class DevSession;
struct DevAccount;
struct DevDepartment;

// What the organisation command pushes unasked: a changed employee (16) or department (21) to the
// organisation's other clients, and a device of an account coming on line or going off line
// (25) to that account's other devices.
class DevOrgNotices
{
public:
    enum SubCommand : quint8 { EmployeeChanged = 16, DepartmentChanged = 21, DeviceOnOff = 25 };
    enum DeviceState : quint8 { Online = 0, Offline = 1 };

    // [87][employee's ekid][16][edittype][orgid][userid][deptno][name][phone][tel][post]
    // [usertype][json, 32-bit length]
    static QByteArray employeePush(const DevAccount &account, quint8 editType);
    // [87][editor's ekid][21][orgid][json, 16-bit length]
    static QByteArray departmentPush(quint32 editor, quint32 orgId, const DevDepartment &department, quint8 editType);
    // [87][ekid][25][state][orgid][uuid][name][platform] of the session's device.
    static QByteArray devicePush(const DevSession &session, DeviceState state);

    // Sends the payload to every connection logged in to the organisation but the one given;
    // returns how many.
    static int toOrganisation(DevServer &server, quint32 orgId, const QByteArray &payload, const DevSession *except);
    // Tells the account's connections on other devices that the session's device came on line or
    // went off line; returns how many were told.
    static int announceDevice(DevServer &server, const DevSession &session, DeviceState state);
};
