#pragma once

#include "devorgcommand.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>

#include <limits>

struct DevChatMessage;

// Sub-command 29 of command 87, the server-side history of one-to-one chats: the stored messages
// between the acting account and "toekid" ("0": with everyone), oldest first, at most "count" of
// them ending "start" messages before the newest, only those sent before "startdate" (a day
// number) when it is given; each entry in the form the program's history import reads.
class DevRoamMessageCommand : public DevOrgCommand
{
public:
    static constexpr int kDefaultCount = 20;

    // What a history request asks for; each member optional, texts and numbers both read.
    struct Query
    {
        quint32 peer = 0; // "toekid"
        qint64 room = 0; // "roomid"
        int start = 0;
        int count = kDefaultCount;
        double before = std::numeric_limits<double>::infinity();
    };
    // [orgid][json, 16-bit length]: {"start","count","startdate","toekid","roomid"}.
    static bool readQuery(const QByteArray &body, Query &query);
    // Leaves of messages (oldest first, each with a sendDate) those the query asks for.
    template <typename Message>
    static void keepAsked(QList<Message> &messages, const Query &query)
    {
        while (!messages.isEmpty() && messages.last().sendDate >= query.before)
            messages.removeLast();
        messages = messages.mid(0, qMax(0, messages.size() - query.start));
        messages = messages.mid(qMax(0, messages.size() - query.count));
    }

    quint8 subCommand() const override;
    void handle(const DevRequest &request, const QByteArray &body) override;

    // [87][ekid][sub][orgid][json, 16-bit length] with {"result":0,"allcount","count","msg"}; the
    // oldest entries are left out when the rest would not fit into one answer; sent gets how many went.
    static QByteArray answer(
        quint32 ekid, quint8 subCommand, quint32 orgId, QJsonArray entries, int allCount, int *sent = nullptr);
    // "msgtype", "fromekid", "toekid", "status", "guid", "uuid", "sendtime", "sign", "msgtxt", "ex".
    static QJsonObject entry(const DevChatMessage &message);
    static QJsonArray extraEntries(const QStringList &extra);
};
