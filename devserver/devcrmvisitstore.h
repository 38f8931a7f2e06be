#pragma once

#include "devcrmoutcome.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QString>

class DevCrmStore;

// The visit records the stand-in keeps on customers, per organisation, with their attachments,
// comments and reminders. A record is seen, and commented, by whoever sees its customer; only its
// author changes, deletes or completes it.
class DevCrmVisitStore
{
public:
    explicit DevCrmVisitStore(const DevCrmStore &customers);

    // 49: {"id", "crmuserid", "packid", "edittype", "msg", "runtime", "address", "longitude",
    // "latitude", "asl", "iswarn"}
    DevCrmOutcome editRecord(quint32 orgId, quint32 actor, const QJsonObject &request);
    // 50: {"packid", "crmuserid", "data": [attachment]}: attachments added (edittype 0) or removed (2).
    DevCrmOutcome editEnclosures(quint32 orgId, quint32 actor, const QJsonObject &request);
    // 51: {"packid", "crmuserid", "data": [{"reviewpackid", "msg", "edittype"}]}; the comment's
    // author is the acting account, whatever "reviewekid" says.
    DevCrmOutcome addReviews(quint32 orgId, quint32 actor, const QJsonObject &request);
    // 52: {"packid", "crmuserid", "data": [{"warntime", "warnmsg", "edittype"}]}: the reminders
    // become the entries not marked deleted.
    DevCrmOutcome setWarns(quint32 orgId, quint32 actor, const QJsonObject &request);
    // 53: {"packid", "crmuserid"}: that record, or every record of the customer for an empty pack id.
    DevCrmOutcome records(quint32 orgId, quint32 actor, const QJsonObject &request) const;

private:
    struct Record
    {
        QString packId;
        QString customer;
        quint32 author = 0;
        QJsonObject fields; // "msg", "runtime", "address", "longitude", "latitude", "asl", "iswarn"
        QString createDate;
        QString editDate;
        int editType = 0; // of the last change: 0 added, 1 changed, 2 deleted
        bool deleted = false;
        QJsonArray warns;
        QJsonArray reviews;
        QJsonArray enclosures;
    };
    struct Organisation
    {
        QMap<QString, Record> records;
        int nextEnclosureId = 1;
    };

    // The live record of that pack id on a customer the account sees; null otherwise (why says why).
    Record *visibleRecord(quint32 orgId, quint32 actor, const QJsonObject &request, QString *why);
    // The same, when the account is also the record's author.
    Record *authorsRecord(quint32 orgId, quint32 actor, const QJsonObject &request, QString *why);
    // A record as the service lists it: the client's fields as texts, "orgid" and "ekid" (the
    // author) as numbers, "edittype" as text, the counts, and each reminder, comment and
    // attachment naming its record and customer.
    static QJsonObject recordJson(quint32 orgId, const Record &record);
    QList<DevCrmNotice> visitNotices(quint32 orgId, const Record &record, quint32 actor, int editType) const;

    const DevCrmStore &m_customers;
    QHash<quint32, Organisation> m_organisations;
};
