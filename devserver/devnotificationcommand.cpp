/*
 * Sends notifications to colleagues named by phone, records who signed them, and answers queries
 * from senders and recipients. A sub-command byte picks one of four handlers, which share one list
 * in memory, oldest first, whose entries hold their recipients and signing states. An accepted
 * send adds to that list; signing, details and listing work on what is there. Two switches outside
 * the object, and so common to the whole process, make sends fail or hold list answers back.
 */
#include "devnotificationcommand.h"

#include "devlog.h"
#include "devrequest.h"
#include "devserver.h"
#include "devstate.h"
#include "ekutils.h"
#include "ekwirereader.h"
#include "ekwirewriter.h"
#include "protocol.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <atomic>

using EKSDK_NAMESPACE::EkUtils;
using EKSDK_NAMESPACE::EkWireReader;
using EKSDK_NAMESPACE::EkWireWriter;
using EKSDK_NAMESPACE::Protocol;

namespace {

// SendOutcome and DetailsAnswer go out from the server only; as requests they are dropped as
// malformed.
enum SubCommand : quint8 { Send = 0, SendOutcome = 1, Sign = 2, Details = 3, DetailsAnswer = 4, List = 5 };

// [89][ekid][sub-command]
EkWireWriter start(quint32 ekid, SubCommand subCommand)
{
    // The head takes 1 + 4 + 1 = 6 bytes. Requests have the same layout, so handle finds the
    // sub-command at byte 5 and each handler reads its fields from byte 6.
    EkWireWriter writer;
    writer.u8(Protocol::Notification).u32(ekid).u8(subCommand);
    return writer;
}

void dropMalformed(const QString &what)
{
    DevLog::write(QStringLiteral("malformed %1, dropped").arg(what));
}

} // namespace

namespace {
// Atomic, so that it can be set on one thread while another handles a send.
std::atomic<bool> g_refused { false };
// While set, list answers are kept back, with the account each is for, in the order asked.
bool g_listsHeld = false;
// Holds finished packets, so releasing them needs no request.
QList<QPair<quint32, QByteArray>> g_heldLists;
} // namespace

void DevNotificationCommand::setRefused(bool refused)
{
    g_refused = refused;
}

QJsonObject DevNotificationCommand::holdLists(DevServer &server, bool hold)
{
    // Set before the loop, which runs only on release. Turning the hold on leaves earlier answers
    // waiting and reports 0 released.
    g_listsHeld = hold;
    int released = 0;
    while (!hold && !g_heldLists.isEmpty()) {
        const auto held = g_heldLists.takeFirst();
        // An answer that reaches no connection is gone from the queue but isn't counted. With
        // three held and one of the accounts offline, the result is released 2 and held 0.
        released += server.sendToAccount(held.first, held.second) > 0 ? 1 : 0;
    }
    return { { QStringLiteral("notificationListsHeld"), g_listsHeld }, { QStringLiteral("released"), released },
        { QStringLiteral("held"), g_heldLists.size() } };
}

bool DevNotificationCommand::refused()
{
    return g_refused;
}

quint8 DevNotificationCommand::command() const
{
    return Protocol::Notification;
}

void DevNotificationCommand::handle(const DevRequest &request)
{
    const quint32 ekid = request.actingAccount(QStringLiteral("notification"));
    if (ekid == 0)
        return;
    switch (EkWireReader(request.payload(), 5).u8()) {
    case Send: send(request, ekid); break;
    case Sign: sign(request, ekid); break;
    case Details: details(request, ekid); break;
    case List: list(request, ekid); break;
    default: dropMalformed(QStringLiteral("notification")); break;
    }
}

// The pointer leads into m_notifications, so it is good only until that list next changes.
DevNotificationCommand::Notification *DevNotificationCommand::received(quint32 orgId, quint32 ekid, qint32 number)
{
    // Senders choose the numbers, so two notifications can share one. Going from the end finds the
    // newest that this account received.
    for (int i = m_notifications.size() - 1; i >= 0; --i) {
        Notification &notification = m_notifications[i];
        if (notification.orgId != orgId || notification.number != number)
            continue;
        for (const Recipient &recipient : notification.recipients) {
            if (recipient.ekid == ekid)
                return &notification;
        }
    }
    return nullptr;
}

// [..][0][block32: orgid, 3, phones t32, type, number i32, text t32, extra t32]
void DevNotificationCommand::send(const DevRequest &request, quint32 ekid)
{
    EkWireReader outer(request.payload(), 6);
    // The fields lie in a block with its own length, hence two readers. Either can run short, and
    // both are tested before anything is stored.
    EkWireReader fields(outer.text32());
    Notification notification;
    notification.orgId = quint32(fields.i32());
    fields.u8();
    const QStringList phones = QString::fromUtf8(fields.text32()).split(QLatin1Char(','), Qt::SkipEmptyParts);
    notification.type = fields.u8();
    notification.number = fields.i32();
    notification.text = QString::fromUtf8(fields.text32());
    // Not used, but read so that a block cut off here counts as malformed.
    fields.text32();
    if (outer.failed() || fields.failed()) {
        dropMalformed(QStringLiteral("notification"));
        return;
    }
    notification.sender = ekid;
    notification.sendDate = EkUtils::datetimeToDouble(QDateTime::currentDateTime());
    // A foreign organisation or the refusal switch leaves the recipients empty, which is the one
    // condition for refusal below.
    if (notification.orgId == request.organisation() && !refused()) {
        for (const QString &phone : phones) {
            // A phone that names no active employee is skipped without failing the rest: of three
            // phones with one unknown, two get the notification and the result is Ok. The phone
            // kept is the account's own, not the text sent.
            const DevAccount *account = request.state().findEmployee(notification.orgId, phone.trimmed());
            if (account && account->active)
                notification.recipients.append({ account->ekid, account->phone, Unsigned, 0 });
        }
    }
    const quint8 result = notification.recipients.isEmpty() ? Refused : Ok;
    if (result == Ok) {
        // Refused sends aren't stored, so details and lists don't show them.
        m_notifications.append(notification);
        for (const Recipient &recipient : notification.recipients) {
            const QByteArray push = start(recipient.ekid, Send)
                                        .i32(qint32(ekid))
                                        .i32(qint32(notification.orgId))
                                        .u8(notification.type)
                                        .i32(notification.number)
                                        .text32(notification.text.toUtf8())
                                        .f64(notification.sendDate)
                                        .packet();
            // A return of 0 means that no connection took the push, so the packet is kept for the
            // account.
            if (request.server().sendToAccount(recipient.ekid, push) == 0)
                request.state().keepForAccount(recipient.ekid, push);
        }
    }
    DevLog::write(QStringLiteral("notification ekid=%1 number=%2 recipients=%3 result=%4")
                      .arg(ekid)
                      .arg(notification.number)
                      .arg(notification.recipients.size())
                      .arg(result));
    // Organisation, type and number are repeated so that the client can match the outcome to its
    // send.
    request.reply(start(ekid, SendOutcome)
                      .i32(qint32(notification.orgId))
                      .u8(notification.type)
                      .i32(notification.number)
                      .u8(result)
                      .packet());
}

// [..][2][orgid][type][number][extra t32]
void DevNotificationCommand::sign(const DevRequest &request, quint32 ekid)
{
    EkWireReader reader(request.payload(), 6);
    const quint32 orgId = quint32(reader.i32());
    const quint8 type = reader.u8();
    const qint32 number = reader.i32();
    reader.text32();
    if (reader.failed()) {
        dropMalformed(QStringLiteral("notification signing"));
        return;
    }
    // For another organisation the search is skipped and the result is Refused.
    Notification *notification = orgId == request.organisation() ? received(orgId, ekid, number) : nullptr;
    if (notification) {
        for (Recipient &recipient : notification->recipients) {
            // Signing again keeps the first date and is still answered with Ok, as the result
            // depends only on the notification being found.
            if (recipient.ekid == ekid && recipient.state != Signed) {
                recipient.state = Signed;
                recipient.signDate = EkUtils::datetimeToDouble(QDateTime::currentDateTime());
            }
        }
    }
    const quint8 result = notification ? Ok : Refused;
    DevLog::write(QStringLiteral("notification sign ekid=%1 number=%2 result=%3").arg(ekid).arg(number).arg(result));
    request.reply(start(ekid, Sign).i32(qint32(orgId)).u8(type).i32(number).u8(result).packet());
}

// [..][3][orgid][type][number][3][phones t32] -> [..][4][orgid][number][count][entries]
void DevNotificationCommand::details(const DevRequest &request, quint32 ekid)
{
    EkWireReader reader(request.payload(), 6);
    const quint32 orgId = quint32(reader.i32());
    // The type is passed over. The fields after the number are not read, so the answer covers the
    // whole recipient list whatever phones the request names.
    reader.u8();
    const qint32 number = reader.i32();
    if (reader.failed()) {
        dropMalformed(QStringLiteral("notification details"));
        return;
    }
    const Notification *sent = nullptr;
    for (const Notification &notification : qAsConst(m_notifications)) {
        // The loop goes on after a match, so the newest one with this number wins. Comparing the
        // sender limits the answer to the account's own notifications.
        if (notification.orgId == orgId && notification.sender == ekid && notification.number == number)
            sent = &notification;
    }
    // An unknown number is answered with a count of 0, not with a refusal.
    const QList<Recipient> recipients = sent ? sent->recipients : QList<Recipient>();
    EkWireWriter writer = start(ekid, DetailsAnswer);
    writer.i32(qint32(orgId)).i32(number).i32(recipients.size());
    // The signing date is 0 until the recipient signs. Each entry ends with an empty text field.
    for (const Recipient &recipient : recipients)
        writer.i32(qint32(recipient.ekid)).text8(recipient.phone.toUtf8()).u8(recipient.state).f64(recipient.signDate).text32(QByteArray());
    DevLog::write(QStringLiteral("notification details ekid=%1 number=%2 recipients=%3")
                      .arg(ekid)
                      .arg(number)
                      .arg(recipients.size()));
    request.reply(writer.packet());
}

// [..][5][orgid][lasttime double] -> [..][5][orgid][newest time][json32 {"notify": [...]}]
void DevNotificationCommand::list(const DevRequest &request, quint32 ekid)
{
    EkWireReader reader(request.payload(), 6);
    const quint32 orgId = quint32(reader.i32());
    double lastTime = reader.f64();
    if (reader.failed()) {
        dropMalformed(QStringLiteral("notification list"));
        return;
    }
    QJsonArray entries;
    for (const Notification &notification : qAsConst(m_notifications)) {
        // The comparison is strict, so the entry whose time the client sends back isn't listed
        // again. Another organisation's number gives an empty list.
        if (notification.orgId != orgId || orgId != request.organisation() || notification.sendDate <= lastTime)
            continue;
        for (const Recipient &recipient : notification.recipients) {
            if (recipient.ekid != ekid)
                continue;
            // The status is the one at the time of asking. Signing leaves the send date alone, so
            // it doesn't bring an entry back into a later list. The sender becomes a double
            // because a JSON value has no unsigned constructor.
            entries.append(QJsonObject { { QStringLiteral("txtid"), notification.number },
                { QStringLiteral("msgtype"), notification.type }, { QStringLiteral("sendekid"), double(notification.sender) },
                { QStringLiteral("msg"), notification.text }, { QStringLiteral("status"), recipient.state },
                { QStringLiteral("senddate"), notification.sendDate } });
        }
    }
    // Asked after 100 with entries at 101 and 103, the answer says 103; without entries it stays
    // at 100, so the client's position doesn't move back.
    for (const QJsonValue &entry : qAsConst(entries))
        lastTime = qMax(lastTime, entry.toObject().value(QStringLiteral("senddate")).toDouble());
    const QByteArray json
        = QJsonDocument(QJsonObject { { QStringLiteral("notify"), entries } }).toJson(QJsonDocument::Compact);
    const QByteArray answer = start(ekid, List).i32(qint32(orgId)).f64(lastTime).text32(json).packet();
    DevLog::write(QStringLiteral("notification list ekid=%1 entries=%2%3")
                      .arg(ekid)
                      .arg(entries.size())
                      .arg(g_listsHeld ? QStringLiteral(" held") : QString()));
    // A held answer is already complete: what is sent or signed before its release doesn't show in
    // it.
    if (g_listsHeld)
        g_heldLists.append({ ekid, answer });
    else
        request.reply(answer);
}
