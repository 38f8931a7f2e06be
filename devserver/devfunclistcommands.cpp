/*
 * Answers the client's requests for the application catalogue, its icons and the home-page
 * selection. Each handler lets readHead() settle the account and organisation first, then reads
 * its own fields in wire order and checks the reader before it replies with the head from
 * answer(). The catalogue itself belongs to the server's state; the selections are held in memory
 * by one object that the registered handlers share.
 */
#include "devfunclistcommands.h"

#include "devappicon.h"
#include "devcommandregistry.h"
#include "devfunccatalogue.h"
#include "devlog.h"
#include "devrequest.h"
#include "devstate.h"
#include "ekutils.h"
#include "ekwirereader.h"
#include "ekwirewriter.h"
#include "protocol.h"

#include <QDate>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

using EKSDK_NAMESPACE::EkUtils;
using EKSDK_NAMESPACE::EkWireReader;
using EKSDK_NAMESPACE::EkWireWriter;
using EKSDK_NAMESPACE::Protocol;

namespace {

// [command][orgid i32][ekid i32][type][result]
EkWireWriter answer(quint8 command, quint32 orgId, quint32 ekid, quint8 type, quint8 result)
{
    // The ids are unsigned in the server and signed on the wire; the casts keep their bits.
    EkWireWriter writer;
    writer.u8(command).i32(qint32(orgId)).i32(qint32(ekid)).u8(type).u8(result);
    return writer;
}

// The acting account and [command][orgid i32][ekid i32][type]; false when none acts, or with a
// refusal when the organisation is not the account's.
bool readHead(const DevRequest &request, const QString &what, EkWireReader &reader, quint8 &type, quint32 &ekid)
{
    // The account comes from the request's login, not from the packet. On false the caller must
    // return without replying, because a refusal, if one is due, has been sent already.
    ekid = request.actingAccount(what);
    if (ekid == 0)
        return false;
    const quint32 orgId = quint32(reader.i32());
    // Read only to bring the reader to the type byte; the value is not compared with the acting
    // account.
    reader.i32(); // the account the client names
    type = reader.u8();
    if (orgId != request.organisation()) {
        DevLog::write(QStringLiteral("%1 ekid=%2 org=%3 not allowed").arg(what).arg(ekid).arg(orgId));
        // The refusal repeats the organisation the client asked for, not the account's own.
        request.reply(answer(request.command(), orgId, ekid, type, DevFuncListCommands::NotAllowed).packet());
        return false;
    }
    return true;
}

// The order of the calls is the wire format of one entry, so a field can't be moved or left out.
// The index counts from 1 within the answer, the id is written twice, and the status comes last,
// where 2 marks a withdrawn entry.
void writeEntry(EkWireWriter &writer, const DevFuncEntry &entry, int index)
{
    writer.u8(quint8(index))
        .i32(entry.id)
        .text8(entry.caption)
        .text16(entry.memo)
        .text8(entry.url)
        .text32(entry.icon)
        .u8(entry.itype)
        .i32(entry.id)
        .f64(entry.changed)
        .i32(0)
        .u8(entry.functype)
        .u8(entry.mode)
        .text8(entry.parameter)
        .u8(0)
        .u8(0)
        .text16(QByteArray())
        .u8(entry.istatus);
}

// Made from the entry's present caption, icon name and colour at each request; no picture is
// stored here.
QByteArray pictureOf(const DevFuncEntry &entry)
{
    return DevAppIcon::png(entry.caption, entry.icon, entry.color);
}

} // namespace

void DevFuncListCommands::addTo(DevCommandRegistry &commands)
{
    // The lambdas hold the object together, so it lives as long as any of them is registered. They
    // must share one object, or selection() would not see what setSelection() stored; a second
    // addTo() call would start with an empty set of selections.
    auto shared = std::make_shared<DevFuncListCommands>();
    commands.add(Protocol::GetEnterpriseFuncList, [shared](const DevRequest &r) { shared->catalogue(r); });
    commands.add(Protocol::GetEnterpriseFuncIcon, [shared](const DevRequest &r) { shared->icon(r); });
    commands.add(Protocol::SetHomepageFuncList, [shared](const DevRequest &r) { shared->setSelection(r); });
    commands.add(Protocol::GetHomepageFuncList, [shared](const DevRequest &r) { shared->selection(r); });
}

// [head][id i32][usernotype][userno t8][datetime double] -> [head][result][count][entries]
void DevFuncListCommands::catalogue(const DevRequest &request)
{
    // Offset 1 steps over the command byte, so the reader starts at the organisation id.
    EkWireReader reader(request.payload(), 1);
    quint8 type = 0;
    quint32 ekid = 0;
    if (!readHead(request, QStringLiteral("application list"), reader, type, ekid))
        return;
    // These three fields go unused, but reading them brings the reader to the day number.
    reader.i32();
    reader.u8();
    reader.text8();
    const double after = reader.f64();
    if (reader.failed()) {
        DevLog::write(QStringLiteral("malformed application list request, dropped"));
        return;
    }
    // When nothing has changed the client still gets an answer, with a count of 0.
    const QList<const DevFuncEntry *> changed = request.state().funcCatalogue().changedAfter(after);
    EkWireWriter writer = answer(request.command(), request.organisation(), ekid, type, Ok);
    // The count takes one byte, as does each entry's index, so the format has room for 255 entries
    // in one answer.
    writer.u8(quint8(changed.size()));
    for (int i = 0; i < changed.size(); ++i)
        writeEntry(writer, *changed.at(i), i + 1);
    DevLog::write(QStringLiteral("application list ekid=%1 entries=%2").arg(ekid).arg(changed.size()));
    request.reply(writer.packet());
}

// [head][jpgname latin32] -> [head][result][jpgname t16][png bytes32][pictype][json16 {"color"}]
void DevFuncListCommands::icon(const DevRequest &request)
{
    EkWireReader reader(request.payload(), 1);
    quint8 type = 0;
    quint32 ekid = 0;
    if (!readHead(request, QStringLiteral("application icon"), reader, type, ekid))
        return;
    const QByteArray name = reader.text32();
    if (reader.failed()) {
        DevLog::write(QStringLiteral("malformed application icon request, dropped"));
        return;
    }
    if (const DevFuncEntry *entry = request.state().funcCatalogue().withIcon(name)) {
        // Drops the leading "#": "#3a8ee6" goes out as {"color":"3a8ee6"}.
        const QJsonObject json { { QStringLiteral("color"), QString::fromLatin1(entry->color.mid(1)) } };
        DevLog::write(QStringLiteral("application icon ekid=%1 name=%2").arg(ekid).arg(QString::fromUtf8(name)));
        request.reply(answer(request.command(), request.organisation(), ekid, type, Ok)
                          .text16(name)
                          .text32(pictureOf(*entry))
                          .u8(0)
                          .text16(QJsonDocument(json).toJson(QJsonDocument::Compact))
                          .packet());
        return;
    }
    DevLog::write(QStringLiteral("application icon ekid=%1 none of that name").arg(ekid));
    request.reply(answer(request.command(), request.organisation(), ekid, type, NotFound).packet());
}

// [head][function latin16] -> [head][result]
void DevFuncListCommands::setSelection(const DevRequest &request)
{
    EkWireReader reader(request.payload(), 1);
    quint8 type = 0;
    quint32 ekid = 0;
    if (!readHead(request, QStringLiteral("home-page selection"), reader, type, ekid))
        return;
    const QByteArray function = reader.text16();
    // Only the outer form is checked: {} is accepted, while [1] or an empty text is refused.
    // Unlike the malformed requests in catalogue() and icon(), this one gets an answer, with
    // result 1.
    if (reader.failed() || !QJsonDocument::fromJson(function).isObject()) {
        DevLog::write(QStringLiteral("malformed home-page selection, dropped"));
        request.reply(answer(request.command(), request.organisation(), ekid, type, NotFound).packet());
        return;
    }
    // Replaces the account's earlier selection. The text is kept byte for byte as the client sent
    // it, and the edit date is the server's clock at this moment.
    m_selections.insert({ request.organisation(), ekid },
        { function, EkUtils::datetimeToDouble(QDateTime::currentDateTime()) });
    DevLog::write(QStringLiteral("home-page selection ekid=%1 stored").arg(ekid));
    request.reply(answer(request.command(), request.organisation(), ekid, type, Ok).packet());
}

// [head][datetime double] -> [head][result][editdate double][function json16]
void DevFuncListCommands::selection(const DevRequest &request)
{
    EkWireReader reader(request.payload(), 1);
    quint8 type = 0;
    quint32 ekid = 0;
    if (!readHead(request, QStringLiteral("home-page selection"), reader, type, ekid))
        return;
    // The request's day number is not read: the selection goes out in full whatever the client
    // already has. The key holds the organisation as well as the account, the same pair that
    // setSelection() stores under.
    const auto found = m_selections.constFind({ request.organisation(), ekid });
    if (found == m_selections.constEnd()) {
        // An account that has chosen nothing gets the usual entries, as the service's default.
        request.reply(answer(request.command(), request.organisation(), ekid, type, Ok)
                          .f64(0)
                          .text16(request.state().funcCatalogue().defaultHomePage())
                          .packet());
        return;
    }
    request.reply(answer(request.command(), request.organisation(), ekid, type, Ok)
                      .f64(found->editDate)
                      .text16(found->function)
                      .packet());
}
