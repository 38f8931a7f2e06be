/*
 * Answers a request for the kept history of circles. The body is read into a query, the circles
 * the acting account may see are gathered from the circle store, and their messages are narrowed
 * by the query rules shared with DevRoamMessageCommand, which also builds the reply. A request
 * without an acting account or with an unreadable body is dropped with no reply.
 */
#include "devcircleroamcommand.h"

#include "devcirclestore.h"
#include "deventerprisecommand.h"
#include "devlog.h"
#include "devrequest.h"
#include "devroammessagecommand.h"
#include "devstate.h"
#include "ekutils.h"

#include <QJsonArray>
#include <QSet>

using EKSDK_NAMESPACE::EkUtils;

quint8 DevCircleRoamCommand::subCommand() const
{
    return DevEnterpriseCommand::CircleRoamMessage;
}

void DevCircleRoamCommand::handle(const DevRequest &request, const QByteArray &body)
{
    const quint32 ekid = request.actingAccount(QStringLiteral("circle history request"));
    if (ekid == 0)
        return;
    DevRoamMessageCommand::Query query;
    if (!DevRoamMessageCommand::readQuery(body, query)) {
        DevLog::write(QStringLiteral("malformed circle history request, dropped"));
        return;
    }
    DevCircleStore &store = request.state().circles();
    QSet<qint32> circles;
    // Starting from the account's own circles makes membership the gate: asking for the number of
    // a circle it is not in leaves the set empty, and the reply then carries no messages.
    for (const DevCircle *circle : store.ofMember(ekid)) {
        if (circle->orgId == request.organisation() && (query.room == 0 || circle->id == query.room))
            circles.insert(circle->id);
    }
    QList<DevCircleMessage> messages = store.messagesOf(circles);
    // Counted before keepAsked applies the window, so the reply and the log can set the full
    // number beside the entries sent.
    const int allCount = messages.size();
    DevRoamMessageCommand::keepAsked(messages, query);

    QJsonArray entries;
    for (const DevCircleMessage &message : messages)
        entries.append(entry(message));
    int sent = 0;
    const QByteArray reply = DevRoamMessageCommand::answer(
        ekid, subCommand(), request.organisation(), entries, allCount, &sent);
    DevLog::write(QStringLiteral("circle history ekid=%1 room=%2 entries=%3 of %4")
                      .arg(ekid)
                      .arg(query.room)
                      .arg(sent)
                      .arg(allCount));
    request.reply(reply);
}

QJsonObject DevCircleRoamCommand::entry(const DevCircleMessage &message)
{
    // Account and circle numbers go out as strings, the message type as a number.
    return {
        { QStringLiteral("roomid"), QString::number(message.circleId) },
        { QStringLiteral("guid"), message.guid.toString() },
        { QStringLiteral("msgtype"), int(message.type) },
        { QStringLiteral("fromekid"), QString::number(message.sender) },
        { QStringLiteral("sendtime"), EkUtils::doubleToDateTime(message.sendDate).toString(Qt::ISODateWithMs) },
        { QStringLiteral("msgtxt"), message.text },
        { QStringLiteral("ex"), DevRoamMessageCommand::extraEntries(message.extra) },
    };
}
