/*
 * Keeps one current notice for each organisation or circle in memory, and saves or fetches it on
 * request. A request first has its account settled and its scope and kind read; the kind then
 * picks the path. Saving checks the right to write, replaces the stored notice, answers the sender
 * and pushes the notice to the other live connections. Fetching checks the right to read and
 * returns what is stored.
 */
#include "devnoticecommand.h"

#include "devcirclestore.h"
#include "devlog.h"
#include "devrequest.h"
#include "devserver.h"
#include "devsession.h"
#include "devstate.h"
#include "ekutils.h"
#include "ekwirereader.h"
#include "ekwirewriter.h"
#include "protocol.h"

#include <QDateTime>
#include <QJsonDocument>

using EKSDK_NAMESPACE::EkUtils;
using EKSDK_NAMESPACE::EkWireReader;
using EKSDK_NAMESPACE::EkWireWriter;
using EKSDK_NAMESPACE::Protocol;

namespace {

// Kinds 1 and 4 go out from the server only; as requests they are dropped.
enum Kind : quint8 { SaveOrg = 0, OtherOrg = 1, FetchOrg = 2, SaveCircle = 3, OtherCircle = 4, FetchCircle = 5 };

// [138][scope i32][ekid u32][kind]
EkWireWriter start(qint32 scope, quint32 ekid, quint8 kind)
{
    // The head takes 1 + 4 + 4 + 1 = 10 bytes, as in a request, which is why save starts reading
    // at byte 10.
    EkWireWriter writer;
    writer.u8(Protocol::Notice).i32(scope).u32(ekid).u8(kind);
    return writer;
}

QByteArray jsonText(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

quint8 DevNoticeCommand::command() const
{
    return Protocol::Notice;
}

void DevNoticeCommand::handle(const DevRequest &request)
{
    const quint32 ekid = request.actingAccount(QStringLiteral("notice"));
    if (ekid == 0)
        return;
    EkWireReader reader(request.payload(), 1);
    const qint32 scope = reader.i32();
    // Read to get past it: the answers carry the account settled above.
    reader.u32(); // the account the client names
    const quint8 kind = reader.u8();
    if (reader.failed()) {
        DevLog::write(QStringLiteral("malformed notice, dropped"));
        return;
    }
    if (kind == SaveOrg || kind == SaveCircle)
        save(request, kind, scope, ekid);
    else if (kind == FetchOrg || kind == FetchCircle)
        fetch(request, kind, scope, ekid);
    else
        DevLog::write(QStringLiteral("notice kind=%1 not a request, dropped").arg(kind));
}

bool DevNoticeCommand::mayRead(const DevRequest &request, bool organisation, qint32 scope)
{
    if (organisation)
        return quint32(scope) == request.organisation();
    // Being a member is not enough: the circle must also belong to the connection's organisation.
    // An unknown circle gives false.
    const DevCircle *circle = request.state().circles().find(scope);
    return circle && circle->orgId == request.organisation() && circle->member(request.account());
}

bool DevNoticeCommand::mayWrite(const DevRequest &request, bool organisation, qint32 scope)
{
    if (!organisation)
        return mayRead(request, false, scope);
    const DevAccount *account = request.state().findAccount(request.account());
    // The right to read is part of the right to write, so an administrator can't save for another
    // organisation.
    return mayRead(request, true, scope) && account && account->administrator;
}

// [..][packid i32][notice json16] -> [..][packid][result][createdate double]; others get
// [..][4 bytes][notice json16] as kind 1 or 4.
void DevNoticeCommand::save(const DevRequest &request, quint8 kind, qint32 scope, quint32 ekid)
{
    EkWireReader reader(request.payload(), 10);
    const qint32 packId = reader.i32();
    // Text that is no JSON object gives an empty one, and the saved notice then holds just its
    // createdate. Only a field cut short counts as malformed.
    QJsonObject notice = QJsonDocument::fromJson(reader.text16()).object();
    if (reader.failed()) {
        DevLog::write(QStringLiteral("malformed notice, dropped"));
        return;
    }
    const bool organisation = kind == SaveOrg;
    const quint8 result = mayWrite(request, organisation, scope) ? Ok : NotAllowed;
    const QDateTime now = QDateTime::currentDateTime();
    if (result == Ok) {
        notice.insert(QStringLiteral("createdate"), now.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
        // Replaces the notice saved before. The flag in the key keeps organisation 5 and circle 5
        // apart.
        m_notices.insert({ organisation, scope }, notice);
    }
    DevLog::write(QStringLiteral("notice save kind=%1 scope=%2 ekid=%3 result=%4").arg(kind).arg(scope).arg(ekid).arg(result));
    // The sender is answered on refusal too, and before the pushes go out.
    request.reply(start(scope, ekid, kind).i32(packId).u8(result).f64(EkUtils::datetimeToDouble(now)).packet());
    if (result != Ok)
        return;
    const QByteArray push = start(scope, ekid, organisation ? OtherOrg : OtherCircle).i32(0).text16(jsonText(notice)).packet();
    QList<quint32> members;
    if (organisation) {
        if (const DevOrganisation *found = request.state().findOrganisation(quint32(scope)))
            members = found->accounts.keys();
    } else if (const DevCircle *circle = request.state().circles().find(scope)) {
        members = circle->memberIds();
    }
    for (const quint32 member : members) {
        for (DevSession *session : request.server().sessionsOf(member)) {
            // Connections are compared, not accounts, so the sender's other connections get the
            // push as well.
            if (session != request.session())
                session->send(push);
        }
    }
}

// [..][datetime double][u16 0] -> [..][notice json16][result]
void DevNoticeCommand::fetch(const DevRequest &request, quint8 kind, qint32 scope, quint32 ekid)
{
    const bool organisation = kind == FetchOrg;
    const auto found = m_notices.constFind({ organisation, scope });
    quint8 result = Ok;
    // The right is tested first: an account without it gets the same result whether or not a
    // notice exists.
    if (!mayRead(request, organisation, scope))
        result = NotAllowed;
    else if (found == m_notices.constEnd())
        result = NoNotice;
    // The iterator may be the end, so it is read only when the result is Ok. Otherwise the answer
    // carries an empty object, which keeps the result byte in its place.
    const QJsonObject notice = result == Ok ? *found : QJsonObject();
    request.reply(start(scope, ekid, kind).text16(jsonText(notice)).u8(result).packet());
}
