#pragma once

#include "devcrmoutcome.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

class DevEnterpriseCommand;
class DevRequest;
class DevState;

// The shared calendar of command 87: 56 creates, changes or deletes an entry, 57 fetches the
// entries changed since a date. An entry is seen by its creator and the colleagues of its share
// list, who hear of it by a work notice; only its creator changes or deletes it.
class DevCalendarCommands
{
public:
    static const quint8 kManage = 56;
    static const quint8 kGet = 57;
    // At most this many entries per fetch unless the request asks for fewer.
    static constexpr int kDefaultLimit = 20;

    static void addTo(DevEnterpriseCommand &command);

    // {"id", "edittype", "status", "content", "startdate", "enddate", "schedule", "important",
    // "sharetype", "sharelist": [{"id"}], "warn": [{"id"}]}
    DevCrmOutcome manage(const DevState &state, quint32 orgId, quint32 actor, const QJsonObject &request);
    // {"startdate": "yyyy-MM-dd hh:mm:ss" or empty, "limit"}: {"getdate", "data": [entries]},
    // oldest change first.
    DevCrmOutcome entries(quint32 orgId, quint32 actor, const QJsonObject &request) const;

private:
    struct Entry
    {
        int id = 0;
        quint32 creator = 0;
        QJsonObject fields; // as last sent
        QList<quint32> shared;
        QString createDate;
        QString editDate;
        qint64 stamp = 0; // order of the last change
        int editType = 0; // of the last change: 0 added, 1 changed, 2 deleted
    };
    struct Organisation
    {
        QList<Entry> entries;
        int nextId = 1;
    };

    void handle(const DevRequest &request, const QByteArray &body, quint8 subCommand);
    static QJsonObject entryJson(const Entry &entry);
    static QList<DevCrmNotice> notices(const Entry &entry, quint32 actor, int editType);

    QHash<quint32, Organisation> m_organisations;
    qint64 m_stamp = 0;
};
