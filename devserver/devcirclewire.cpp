/*
 * Builds the packets and packet parts that circle commands have in common, and delivers a finished
 * payload to a circle's members. List and search entries begin with the same run of fields from
 * entryHead and differ only in what follows. Delivery goes member by member over the connections
 * the server knows, and can leave the payload with the state for members without one.
 */
#include "devcirclewire.h"

#include "devcirclestore.h"
#include "devserver.h"
#include "devsession.h"
#include "devstate.h"

using EKSDK_NAMESPACE::EkWireWriter;

EkWireWriter DevCircleWire::start(quint8 command, quint32 ekid)
{
    EkWireWriter writer(QStringLiteral("DevCircleWire"), QStringLiteral("answer"));
    writer.u8(command).u32(ekid);
    return writer;
}

namespace {

// What the entries of a list and of a search share: [0][id][version][name t8][type][property]
// [creator][create time].
EkWireWriter &entryHead(EkWireWriter &writer, const DevCircle &circle)
{
    return writer.u8(0)
        .i32(circle.id)
        .i32(circle.version)
        .text8(circle.name.toUtf8())
        .u8(circle.type)
        .u8(circle.property)
        .i32(qint32(circle.creator))
        .f64(circle.createTime);
}

} // namespace

void DevCircleWire::listEntry(EkWireWriter &writer, const DevCircle &circle, quint32 viewer)
{
    // A viewer outside the circle gets 2 here, which neither role value (0 or 1) uses.
    const DevCircleMember *member = circle.member(viewer);
    entryHead(writer, circle)
        .u8(member ? member->role : kNoMember)
        .i32(circle.members.size())
        .text8(circle.profile.toUtf8());
}

void DevCircleWire::searchEntry(EkWireWriter &writer, const DevCircle &circle)
{
    entryHead(writer, circle).i32(circle.members.size());
}

QByteArray DevCircleWire::membershipNotice(const DevState &state, quint32 member, quint8 change, qint32 circleId)
{
    // An unknown account still gets a phone field, an empty one, so the layout holds.
    const DevAccount *account = state.findAccount(member);
    return start(96, member)
        .u8(2)
        .u8(change)
        .i32(circleId)
        .text8(account ? account->phone.toUtf8() : QByteArray())
        .packet();
}

int DevCircleWire::toMembers(
    DevServer &server, const DevCircle &circle, const QByteArray &payload, const DevSession *except, bool keep)
{
    int sent = 0;
    for (const quint32 ekid : circle.memberIds()) {
        const QList<DevSession *> sessions = server.sessionsOf(ekid);
        // Kept only for a member with no connection at all; one whose sole connection is the
        // excepted one gets nothing kept.
        if (sessions.isEmpty() && keep)
            server.state().keepForAccount(ekid, payload);
        for (DevSession *session : sessions) {
            if (session == except)
                continue;
            session->send(payload);
            ++sent;
        }
    }
    return sent;
}

QString DevCircleWire::memberCard(const DevState &state, quint32 ekid)
{
    const DevAccount *account = state.findAccount(ekid);
    if (!account)
        return QString();
    // The position gives each field its meaning, so absent values stay as empty places: name A,
    // post B, organisation C, phone 1 and tel 2 give A:0:B:C::1:2.
    const DevOrganisation *organisation = state.findOrganisation(account->orgId);
    return QStringList { account->name, QStringLiteral("0"), account->post,
        organisation ? organisation->shortName : QString(), QString(), account->phone, account->tel }
        .join(QLatin1Char(':'));
}
