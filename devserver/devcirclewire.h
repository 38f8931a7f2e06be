#pragma once

#include "ekwirewriter.h"

#include <QByteArray>
#include <QString>

class DevServer;
class DevSession;
class DevState;
struct DevCircle;

// What the stand-in's circle commands share on the wire: the start of every answer and push, the
// circle entries of the lists, the membership notice, and the passing on to a circle's members.
class DevCircleWire
{
public:
    // The answers' role byte for an account that is no member.
    static const quint8 kNoMember = 2;

    // [command][ekid u32]
    static EKSDK_NAMESPACE::EkWireWriter start(quint8 command, quint32 ekid);
    // A circle of a list (93): [0][id][version][name t8][type][property][creator][create time]
    // [the viewer's role][member count][profile t8].
    static void listEntry(EKSDK_NAMESPACE::EkWireWriter &writer, const DevCircle &circle, quint32 viewer);
    // A circle found by a search (95): [0][id][version][name t8][type][property][creator]
    // [create time][member count].
    static void searchEntry(EKSDK_NAMESPACE::EkWireWriter &writer, const DevCircle &circle);
    // The administrator changed the membership (96 type 2): [96][member][2][change][circle]
    // [member's phone t8].
    static QByteArray membershipNotice(const DevState &state, quint32 member, quint8 change, qint32 circleId);

    // Sends the payload to every live connection of the members but the one given; returns how
    // many connections got it. With keep, members not logged in get it at their next log-in.
    static int toMembers(DevServer &server, const DevCircle &circle, const QByteArray &payload,
        const DevSession *except, bool keep = false);
    // The card text the service keeps for a member it adds itself (the creator, one who joins, a
    // seeded member), in the fields a client's member list sends: name, sex "0", post, the
    // organisation, an empty address, phone, tel. Empty when there is no such account.
    static QString memberCard(const DevState &state, quint32 ekid);
};
