/*
 * Handles both halves of joining a circle, the request and the administrator's answer. handle()
 * settles the acting account, reads the fields both halves share and picks apply() or answer(),
 * which open their own reader behind those fields. The halves are tied together by the request
 * that apply() adds to the circle store: answer() succeeds only when it can take that request.
 * Each half first replies to its own caller and then tells the other side through deliver().
 */
#include "devcircleapplycommand.h"

#include "devcirclestore.h"
#include "devcirclewire.h"
#include "devlog.h"
#include "devrequest.h"
#include "devserver.h"
#include "devstate.h"
#include "ekwirereader.h"

using EKSDK_NAMESPACE::EkWireReader;

namespace {

const quint8 kApplyCircle = 98;

// Sends the payload to the account's live connections, or keeps it for its next log-in.
void deliver(const DevRequest &request, quint32 ekid, const QByteArray &payload)
{
    // Keeping is the fallback for an account with no live connection; one connection reached is
    // enough for nothing to be kept.
    if (request.server().sendToAccount(ekid, payload) == 0)
        request.state().keepForAccount(ekid, payload);
}

} // namespace

quint8 DevCircleApplyCommand::command() const
{
    return kApplyCircle;
}

// [98][ekid][sub-command][circle i32][rest]
void DevCircleApplyCommand::handle(const DevRequest &request)
{
    const quint32 ekid = request.actingAccount(QStringLiteral("circle join request"));
    if (ekid == 0)
        return;
    // Offset 5 skips the command byte and the four bytes of ekid, which actingAccount() has
    // already dealt with.
    EkWireReader reader(request.payload(), 5);
    const quint8 subCommand = reader.u8();
    const qint32 circleId = reader.i32();
    if (reader.failed()) {
        DevLog::write(QStringLiteral("malformed circle join request, dropped"));
        return;
    }
    if (subCommand == Apply)
        apply(request, ekid, circleId);
    else if (subCommand == Answer)
        answer(request, ekid, circleId);
    else
        DevLog::write(QStringLiteral("circle join sub-command %1 not served, dropped").arg(subCommand));
}

// [authinfo t8] -> the administrators: [98][asker][1][circle][asker i32][authinfo t8][sex t8]
// [name t8][address t8]; the asker: [98][asker][0][circle][result]
void DevCircleApplyCommand::apply(const DevRequest &request, quint32 asker, qint32 circleId)
{
    // Offset 10 is where the fields read by handle() end: 1 command + 4 ekid + 1 sub-command + 4
    // circle.
    EkWireReader reader(request.payload(), 10);
    const QByteArray authInfo = reader.text8();
    if (reader.failed()) {
        DevLog::write(QStringLiteral("malformed circle join request, dropped"));
        return;
    }
    DevCircle *circle = request.state().circles().find(circleId);
    // A circle of another organisation counts as missing, so the asker gets result 1 in both
    // cases.
    if (circle && circle->orgId != request.organisation())
        circle = nullptr;
    const Result result = !circle ? Missing : circle->member(asker) ? NotAllowed : Ok;
    DevLog::write(QStringLiteral("circle join ekid=%1 circle=%2 result=%3").arg(asker).arg(circleId).arg(result));
    request.reply(DevCircleWire::start(kApplyCircle, asker).u8(Apply).i32(circleId).u8(result).packet());
    if (result != Ok)
        return;
    // Recorded before the administrators are told, so that their answer finds it waiting. Other
    // results have returned by now, which also means circle is not null from here on.
    request.state().circles().addRequest(circleId, asker);
    const DevAccount *account = request.state().findAccount(asker);
    // The sex field goes out empty, and so do name and address when the account is not found. The
    // empty texts must still be written, because the receiver reads the fields by position.
    const QByteArray forwarded = DevCircleWire::start(kApplyCircle, asker)
                                     .u8(Request)
                                     .i32(circleId)
                                     .i32(qint32(asker))
                                     .text8(authInfo)
                                     .text8(QByteArray())
                                     .text8(account ? account->name.toUtf8() : QByteArray())
                                     .text8(account ? account->address.toUtf8() : QByteArray())
                                     .packet();
    for (const DevCircleMember &member : circle->members) {
        if (member.role == DevCircleMember::Administrator)
            deliver(request, member.ekid, forwarded);
    }
}

// [asker i32][reply] -> the administrator: [98][administrator][3][circle][asker i32][result];
// the asker: [98][asker][2][circle][administrator i32][reply]; the members: 96 type 2
void DevCircleApplyCommand::answer(const DevRequest &request, quint32 administrator, qint32 circleId)
{
    EkWireReader reader(request.payload(), 10);
    const quint32 asker = quint32(reader.i32());
    const quint8 reply = reader.u8();
    if (reader.failed()) {
        DevLog::write(QStringLiteral("malformed circle join answer, dropped"));
        return;
    }
    DevCircleStore &store = request.state().circles();
    DevCircle *circle = store.find(circleId);
    Result result = Ok;
    // The administrator check comes first and keeps takeRequest() from running, so an answer from
    // any other account leaves the waiting request alone.
    if (!circle || !circle->isAdministrator(administrator))
        result = NotAllowed;
    else if (!store.takeRequest(circleId, asker))
        result = Missing;
    DevLog::write(QStringLiteral("circle join answer ekid=%1 circle=%2 asker=%3 reply=%4 result=%5")
                      .arg(administrator)
                      .arg(circleId)
                      .arg(asker)
                      .arg(reply)
                      .arg(result));
    request.reply(DevCircleWire::start(kApplyCircle, administrator)
                      .u8(AnswerResult)
                      .i32(circleId)
                      .i32(qint32(asker))
                      .u8(result)
                      .packet());
    if (result != Ok)
        return;
    // The asker hears of a refusal as well as an agreement, with the reply byte passed on as it
    // came.
    deliver(request, asker,
        DevCircleWire::start(kApplyCircle, asker)
            .u8(Answer)
            .i32(circleId)
            .i32(qint32(administrator))
            .u8(reply)
            .packet());
    // Any value but 0 is no agreement: after a reply of 1 or 7 the asker has its notice and the
    // circle stays as it was.
    if (reply != Agree)
        return;
    // The asker is added before the notice goes out, so the circle handed to toMembers() already
    // lists it.
    circle->setMember({ asker, DevCircleMember::Member, DevCircleWire::memberCard(request.state(), asker) });
    ++circle->version;
    DevCircleWire::toMembers(request.server(), *circle,
        DevCircleWire::membershipNotice(request.state(), asker, 0, circleId), request.session());
}
