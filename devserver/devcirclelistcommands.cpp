/*
 * Answers three read-only queries on circles and accounts, leaving the circle store unchanged.
 * addTo() registers the handlers; each settles the acting account, reads its request, picks the
 * matching entries and sends them in a single reply. A request cut short is only logged, while one
 * that is refused still gets a full reply with result 1 and a count of 0, so the client can read
 * the same layout either way.
 */
#include "devcirclelistcommands.h"

#include "devcirclestore.h"
#include "devcirclewire.h"
#include "devcommandregistry.h"
#include "devlog.h"
#include "devrequest.h"
#include "devstate.h"
#include "ekwirereader.h"

using EKSDK_NAMESPACE::EkWireReader;
using EKSDK_NAMESPACE::EkWireWriter;

namespace {

const quint8 kListCircles = 93;
const quint8 kListMembers = 94;
const quint8 kSearch = 95;
const quint8 kOwnCircles = 0;
const quint8 kOrganisationCircles = 1;
const quint8 kSearchCircles = 0;
const quint8 kSearchAccounts = 1;
const quint8 kOk = 0;
const quint8 kRefused = 1;

void dropMalformed(const QString &what)
{
    DevLog::write(QStringLiteral("malformed %1, dropped").arg(what));
}

// The text of condition 0; empty when there is none.
QString searchText(EkWireReader &reader)
{
    QString text;
    const quint8 count = reader.u8();
    // Conditions with other codes are read and ignored, which keeps the reader in step. If code 0
    // comes twice the last text wins. A failed read ends the loop and is left for the caller to
    // notice.
    for (int i = 0; i < count && !reader.failed(); ++i) {
        const quint8 code = reader.u8();
        const QString value = QString::fromUtf8(reader.text8());
        if (code == 0)
            text = value;
    }
    return text;
}

bool matchesCircle(const DevCircle &circle, const QString &text)
{
    // An empty text matches every circle. The number has to match as a whole: "12" finds circle 12
    // and a circle named "Team 12", but not circle 112 by its number.
    return text.isEmpty() || circle.name.contains(text, Qt::CaseInsensitive) || QString::number(circle.id) == text;
}

bool matchesAccount(const DevAccount &account, const QString &text)
{
    // Phone numbers match on any part, account numbers only as a whole: "55" finds a phone
    // containing 55 and account 55, but not account 155 by its number.
    return text.isEmpty() || account.name.contains(text, Qt::CaseInsensitive) || account.phone.contains(text)
        || QString::number(account.ekid) == text;
}

} // namespace

void DevCircleListCommands::addTo(DevCommandRegistry &commands)
{
    commands.add(kListCircles, &DevCircleListCommands::listCircles);
    commands.add(kListMembers, &DevCircleListCommands::listMembers);
    commands.add(kSearch, &DevCircleListCommands::search);
}

// [93][ekid][type][version i32][orgid i32 when the type is 1]
// -> [93][ekid][type][orgid when 1][result][version 0][N i32][N circles]
void DevCircleListCommands::listCircles(const DevRequest &request)
{
    const quint32 ekid = request.actingAccount(QStringLiteral("circle list"));
    if (ekid == 0)
        return;
    EkWireReader reader(request.payload(), 5);
    const quint8 listType = reader.u8();
    // The client's version is read only to reach the field behind it. The reply carries the full
    // list with version 0 whatever the client holds.
    reader.i32();
    const quint32 orgId = listType == kOrganisationCircles ? quint32(reader.i32()) : 0;
    if (reader.failed()) {
        dropMalformed(QStringLiteral("circle list"));
        return;
    }
    DevCircleStore &store = request.state().circles();
    QList<const DevCircle *> circles;
    quint8 result = kOk;
    // Own circles need no organisation. Type 1 is served only for the caller's organisation, and a
    // type such as 2 falls through to the refusal.
    if (listType == kOwnCircles)
        circles = store.ofMember(ekid);
    else if (listType == kOrganisationCircles && orgId == request.organisation())
        circles = store.ofOrganisation(orgId);
    else
        result = kRefused;
    // The store can be set to make lists fail, which overrides a list already found. Clearing it
    // keeps the count below in line with the entries written.
    if (store.listsFail()) {
        circles.clear();
        result = kRefused;
    }
    EkWireWriter answer = DevCircleWire::start(kListCircles, ekid);
    answer.u8(listType);
    // The organisation is sent back for type 1 even on a refusal, because the type alone decides
    // whether the field is there.
    if (listType == kOrganisationCircles)
        answer.i32(qint32(orgId));
    answer.u8(result).i32(0).i32(circles.size());
    for (const DevCircle *circle : circles)
        DevCircleWire::listEntry(answer, *circle, ekid);
    DevLog::write(QStringLiteral("circle list ekid=%1 type=%2 count=%3 result=%4")
                      .arg(ekid)
                      .arg(listType)
                      .arg(circles.size())
                      .arg(result));
    request.reply(answer.packet());
}

// [94][ekid][type][circle i32][version i32]
// -> [94][ekid][type][circle][result][version][N i32][N x ([0][circle i32][ekid i32][role][name t32])]
void DevCircleListCommands::listMembers(const DevRequest &request)
{
    const quint32 ekid = request.actingAccount(QStringLiteral("circle members list"));
    if (ekid == 0)
        return;
    EkWireReader reader(request.payload(), 5);
    const quint8 kind = reader.u8();
    const qint32 circleId = reader.i32();
    if (reader.failed()) {
        dropMalformed(QStringLiteral("circle members list"));
        return;
    }
    const DevCircle *circle = request.state().circles().find(circleId);
    // Another organisation's circle, or lists set to fail, is turned into null so that one path
    // below covers every refusal. Belonging to the organisation is enough; the caller need not be
    // in the circle.
    if (circle && (circle->orgId != request.organisation() || request.state().circles().listsFail()))
        circle = nullptr;
    EkWireWriter answer = DevCircleWire::start(kListMembers, ekid);
    // Without a circle this writes result 1, version 0 and count 0, and no entries follow.
    answer.u8(kind)
        .i32(circleId)
        .u8(circle ? kOk : kRefused)
        .i32(circle ? circle->version : 0)
        .i32(circle ? circle->members.size() : 0);
    if (circle) {
        for (const DevCircleMember &member : circle->members)
            answer.u8(0).i32(circleId).i32(qint32(member.ekid)).u8(member.role).text32(member.name.toUtf8());
    }
    // A count of -1 in the log marks a refusal, as 0 would look like a circle without members.
    DevLog::write(QStringLiteral("circle members list ekid=%1 circle=%2 count=%3")
                      .arg(ekid)
                      .arg(circleId)
                      .arg(circle ? circle->members.size() : -1));
    request.reply(answer.packet());
}

// [95][ekid][type][C][C x (code, text t8)] -> [95][ekid][type][result][N i32][N entries]
void DevCircleListCommands::search(const DevRequest &request)
{
    const quint32 ekid = request.actingAccount(QStringLiteral("circle search"));
    if (ekid == 0)
        return;
    EkWireReader reader(request.payload(), 5);
    const quint8 searchType = reader.u8();
    const QString text = searchText(reader);
    if (reader.failed()) {
        dropMalformed(QStringLiteral("circle search"));
        return;
    }
    const quint32 orgId = request.organisation();
    // Entries go into a writer of their own because their count stands before them in the reply
    // and is known only after filtering.
    EkWireWriter entries(QStringLiteral("DevCircleListCommands"), QStringLiteral("search"));
    int count = 0;
    if (searchType == kSearchCircles) {
        for (const DevCircle *circle : request.state().circles().ofOrganisation(orgId)) {
            if (matchesCircle(*circle, text)) {
                DevCircleWire::searchEntry(entries, *circle);
                ++count;
            }
        }
    } else if (searchType == kSearchAccounts) {
        const DevOrganisation *organisation = request.state().findOrganisation(orgId);
        // An organisation that is not found gives an empty list. The conditional yields a list by
        // value, which the range-based loop keeps alive until it ends.
        for (const DevAccount &account : organisation ? organisation->accounts.values() : QList<DevAccount>()) {
            if (!account.active || account.deleted || !matchesAccount(account, text))
                continue;
            entries.u8(0).i32(qint32(account.ekid)).text8(account.name.toUtf8()).text8(account.phone.toUtf8()).u8(0);
            ++count;
        }
    }
    // Result 0 means the type is known, even with no hits; an unknown type gives 1 with count 0.
    const quint8 result = searchType == kSearchCircles || searchType == kSearchAccounts ? kOk : kRefused;
    DevLog::write(QStringLiteral("circle search ekid=%1 type=%2 count=%3").arg(ekid).arg(searchType).arg(count));
    request.reply(
        DevCircleWire::start(kSearch, ekid).u8(searchType).u8(result).i32(count).bytes(entries.packet()).packet());
}
