#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QtGlobal>

class DevEnterpriseCommand;
class DevOrgCaller;
class DevRequest;
class DevState;

// The directory requests of the organisation command, for the caller's own organisation only:
// the full downloads of departments (6) and employees (7) in pieces, the changes since a moment
// (14, answered by department batches 14 and employee batches 15), the download mode (40), one
// employee's details (41) and the search (27).
class DevDirectoryCommands
{
public:
    enum SubCommand : quint8 {
        Departments = 6,
        Employees = 7,
        Changes = 14,
        EmployeeChanges = 15,
        Search = 27,
        DownloadMode = 40,
        EmployeeDetails = 41,
    };
    // Result bytes of the answers.
    enum Result : quint8 { Ok = 0, NotOwnOrganisation = 1, UnknownDepartment = 2, WrongPassword = 3 };
    enum DetailsResult : quint8 { Found = 0, NotFound = 1 };
    // A search answer's JSON stays below this, so that its 16-bit length holds it.
    static constexpr int kMaxSearchJson = 60000;

    static void addTo(DevEnterpriseCommand &command);
    // The control command "directory-mode tcp|http": how every organisation's clients download
    // the directory from now on; {"directoryMode":..} or {"error":..}.
    static QJsonObject setDownloadMode(DevState &state, const QString &mode);
    // The control command "directory-cut N [hold]|off": the next changes answer stops after N
    // batches and closes its connection (hold: the connection stays and answers nothing more);
    // {"directoryCut": N or -1, "hold": ..} or {"error":..}.
    static QJsonObject setCut(DevState &state, const QString &batches);
    // "directory-member-cut <ekid>|off".
    static QJsonObject setMemberTextCut(DevState &state, const QString &ekid);

private:
    static void departments(const DevRequest &request, const QByteArray &body);
    static void employees(const DevRequest &request, const QByteArray &body);
    static void changes(const DevRequest &request, const QByteArray &body);
    static void downloadMode(const DevRequest &request, const QByteArray &body);
    static void employeeDetails(const DevRequest &request, const QByteArray &body);
    static void search(const DevRequest &request, const QByteArray &body);
};
