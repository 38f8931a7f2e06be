/*
 * Answers a history request from the stored conversation of the acting account. handle() reads the
 * query, fetches the messages, trims them with keepAsked(), turns each into JSON and lets answer()
 * build a packet that fits the payload limit. A client not logged in or a body cut short gets no
 * reply, only a log line. Members missing from the JSON keep the defaults of Query.
 */
#include "devroammessagecommand.h"

#include "deventerprisecommand.h"
#include "devlog.h"
#include "devrequest.h"
#include "devstate.h"
#include "ekpackager.h"
#include "ekutils.h"
#include "ekwirereader.h"
#include "ekwirewriter.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <limits>

using EKSDK_NAMESPACE::EkPackager;
using EKSDK_NAMESPACE::EkUtils;
using EKSDK_NAMESPACE::EkWireReader;
using EKSDK_NAMESPACE::EkWireWriter;

namespace {

// The request writes every member as a text; numbers are taken too.
bool readNumber(const QJsonObject &json, const char *key, double &out)
{
    // A key that is missing or holds no number yields false and leaves out as it was.
    const QJsonValue value = json.value(QLatin1String(key));
    if (value.isDouble()) {
        out = value.toDouble();
        return true;
    }
    bool ok = false;
    const double number = value.toString().toDouble(&ok);
    if (ok)
        out = number;
    return ok;
}

QByteArray packet(quint32 ekid, quint8 subCommand, quint32 orgId, const QJsonArray &entries, int allCount)
{
    const QJsonObject json { { QStringLiteral("result"), 0 }, { QStringLiteral("allcount"), allCount },
        { QStringLiteral("count"), entries.size() }, { QStringLiteral("msg"), entries } };
    return DevEnterpriseCommand::answer(ekid, subCommand)
        .u32(orgId)
        .text16(QJsonDocument(json).toJson(QJsonDocument::Compact))
        .packet();
}

} // namespace

quint8 DevRoamMessageCommand::subCommand() const
{
    return DevEnterpriseCommand::RoamMessage;
}

void DevRoamMessageCommand::handle(const DevRequest &request, const QByteArray &body)
{
    const quint32 ekid = request.actingAccount(QStringLiteral("history request"));
    if (ekid == 0)
        return;
    Query query;
    if (!readQuery(body, query)) {
        DevLog::write(QStringLiteral("malformed history request, dropped"));
        return;
    }
    QList<DevChatMessage> messages = request.state().conversation(ekid, query.peer);
    // Counted before trimming, so the client learns the full number. With 50 messages, start 10,
    // count 20 and no date, keepAsked() drops the newest 10, then keeps the last 20 of the other
    // 40: messages 21 to 40, with allcount 50.
    const int allCount = messages.size();
    keepAsked(messages, query);

    QJsonArray entries;
    for (const DevChatMessage &message : messages)
        entries.append(entry(message));
    int sent = 0;
    const QByteArray reply = answer(ekid, subCommand(), request.organisation(), entries, allCount, &sent);
    DevLog::write(
        QStringLiteral("history ekid=%1 peer=%2 entries=%3 of %4").arg(ekid).arg(query.peer).arg(sent).arg(allCount));
    request.reply(reply);
}

bool DevRoamMessageCommand::readQuery(const QByteArray &body, Query &query)
{
    EkWireReader reader(body);
    reader.i32(); // the organisation the client names
    const QByteArray text = reader.text16();
    if (reader.failed())
        return false;
    // Text that is not a JSON object leaves this empty, and the request is answered with the
    // defaults.
    const QJsonObject json = QJsonDocument::fromJson(text).object();
    double number = 0;
    // Tested as a double before the cast, since converting a number outside the target's range is
    // undefined; one out of range is ignored and peer stays 0.
    if (readNumber(json, "toekid", number) && number >= 0 && number <= std::numeric_limits<quint32>::max())
        query.peer = quint32(number);
    if (readNumber(json, "roomid", number) && number >= 0 && number <= std::numeric_limits<qint32>::max())
        query.room = qint64(number);
    // Capped to stay inside int: 5000000000 becomes 1000000000.
    if (readNumber(json, "start", number) && number >= 0)
        query.start = int(qMin(number, 1e9));
    if (readNumber(json, "count", number) && number >= 0)
        query.count = int(qMin(number, 1e9));
    if (readNumber(json, "startdate", number) && number > 0)
        query.before = number;
    return true;
}

QByteArray DevRoamMessageCommand::answer(
    quint32 ekid, quint8 subCommand, quint32 orgId, QJsonArray entries, int allCount, int *sent)
{
    QByteArray reply = packet(ekid, subCommand, orgId, entries, allCount);
    // Each round drops the oldest entry and builds the packet anew, so count follows what is left
    // while allcount stays. It ends at the latest with an empty list.
    while (!entries.isEmpty() && (reply.isNull() || reply.size() > EkPackager::maxPayloadSize())) {
        entries.removeFirst();
        reply = packet(ekid, subCommand, orgId, entries, allCount);
    }
    if (sent)
        *sent = entries.size();
    return reply;
}

// The extra texts by position, each a map of one key: "1" for the first, "2" for the second...
QJsonArray DevRoamMessageCommand::extraEntries(const QStringList &extra)
{
    // Two texts a and b give [{"1":"a"},{"2":"b"}].
    QJsonArray entries;
    for (int i = 0; i < extra.size(); ++i)
        entries.append(QJsonObject { { QString::number(i + 1), extra.at(i) } });
    return entries;
}

QJsonObject DevRoamMessageCommand::entry(const DevChatMessage &message)
{
    // The keys cross over here: guid carries the message's uuid, while uuid carries its device.
    return {
        { QStringLiteral("msgtype"), int(message.type) },
        { QStringLiteral("fromekid"), QString::number(message.from) },
        { QStringLiteral("toekid"), QString::number(message.to) },
        { QStringLiteral("status"), message.status },
        { QStringLiteral("guid"), message.uuid.toString() },
        { QStringLiteral("uuid"), message.device },
        { QStringLiteral("sendtime"), EkUtils::doubleToDateTime(message.sendDate).toString(Qt::ISODateWithMs) },
        { QStringLiteral("sign"), message.sign },
        { QStringLiteral("msgtxt"), message.text },
        { QStringLiteral("ex"), extraEntries(message.extra) },
    };
}
