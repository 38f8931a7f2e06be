/*
 * Builds the organisation's push packets and sends them to chosen connections. The three push
 * builders only return bytes; toOrganisation() sends a finished payload across an organisation,
 * while announceDevice() builds its own and sends it within one account. Both senders return the
 * number of connections told.
 */
#include "devorgnotices.h"

#include "devdirectorywire.h"
#include "deventerprisecommand.h"
#include "devlog.h"
#include "devserver.h"
#include "devsession.h"
#include "devstate.h"

#include <QJsonDocument>
#include <QJsonObject>

QByteArray DevOrgNotices::employeePush(const DevAccount &account, quint8 editType)
{
    // The header carries the changed employee's account, not the editor's, whereas
    // departmentPush() puts the editor there.
    return DevEnterpriseCommand::answer(account.ekid, EmployeeChanged)
        .u8(editType)
        .i32(qint32(account.orgId))
        .text8(account.userNo.toUtf8())
        .text8(account.deptNo.toUtf8())
        .text8(account.name.toUtf8())
        .text8(account.phone.toUtf8())
        .text8(account.tel.toUtf8())
        .text8(account.post.toUtf8())
        .u8(DevDirectoryWire::userType(account))
        .text32(QJsonDocument(DevDirectoryWire::employeeExtras(account)).toJson())
        .packet();
}

QByteArray DevOrgNotices::departmentPush(
    quint32 editor, quint32 orgId, const DevDepartment &department, quint8 editType)
{
    // The edit type travels inside the json here; in employeePush() it is a byte of its own.
    const QJsonObject json { { QStringLiteral("edittype"), editType }, { QStringLiteral("deptno"), department.deptNo },
        { QStringLiteral("parentno"), department.parentNo }, { QStringLiteral("name"), department.name },
        { QStringLiteral("order"), department.order } };
    return DevEnterpriseCommand::answer(editor, DepartmentChanged)
        .i32(qint32(orgId))
        .text16(QJsonDocument(json).toJson())
        .packet();
}

QByteArray DevOrgNotices::devicePush(const DevSession &session, DeviceState state)
{
    // Account, organisation and device are read from the session now, so an offline push has to be
    // built while the session is still bound.
    const DevDevice device = session.device();
    return DevEnterpriseCommand::answer(session.account(), DeviceOnOff)
        .u8(state)
        .i32(qint32(session.organisation()))
        .text8(device.uuid.toUtf8())
        .text8(device.name.toUtf8())
        .text8(device.platform.toUtf8())
        .packet();
}

int DevOrgNotices::toOrganisation(DevServer &server, quint32 orgId, const QByteArray &payload, const DevSession *except)
{
    int told = 0;
    for (DevSession *session : server.sessions()) {
        // Connections without a log-in have account 0 and are passed over. With a null exception
        // nobody is left out: of four logged-in connections all 4 are told, or 3 when one of them
        // is the exception.
        if (session != except && session->account() != 0 && session->organisation() == orgId) {
            session->send(payload);
            ++told;
        }
    }
    return told;
}

int DevOrgNotices::announceDevice(DevServer &server, const DevSession &session, DeviceState state)
{
    // A session must be bound to both account and organisation first, as the log-in does before it
    // calls this; otherwise nobody is told.
    if (session.account() == 0 || session.organisation() == 0)
        return 0;
    const QByteArray push = devicePush(session, state);
    int told = 0;
    for (DevSession *other : server.sessionsOf(session.account())) {
        const bool sameDevice = other->device().uuid == session.device().uuid;
        // A second connection from the same device is not told about itself. If device A comes on
        // line while the account has another connection on A and one on B, only B hears of it and
        // the result is 1. Two devices without a uuid compare as the same one.
        if (other != &session && other->organisation() == session.organisation() && !sameDevice) {
            other->send(push);
            ++told;
        }
    }
    if (told > 0) {
        DevLog::write(QStringLiteral("device %1 ekid=%2 told=%3")
                          .arg(state == Online ? QStringLiteral("online") : QStringLiteral("offline"))
                          .arg(session.account())
                          .arg(told));
    }
    return told;
}
