#pragma once

#include "ekargs.h"
#include "ekcontact.h"

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUuid>

EKSDK_BEGIN_NAMESPACE

// The kind of a chat message; the library carries it as one byte and never interprets it.
typedef int EkMessageType;

// One one-to-one or group chat message. The peer is the addressee of a message to send and the
// sender of a received one. Copies keep every field, the tag (the chat facade's resend count)
// and the sender included.
class EKSDK_EXPORT EkMessageArgs : public EkArgs
{
public:
    EkMessageArgs();
    EkMessageArgs(EkObject *sender, const EkContact &contact, const QUuid &uuid, const QString &msgid,
        EkMessageType type, const QString &msg, const QDateTime &sendDate);
    EkMessageArgs(const EkMessageArgs &other);
    EkMessageArgs &operator=(const EkMessageArgs &other);
    ~EkMessageArgs() override;

    // Replaces the list only; a non-empty extraMap still wins at the next send.
    void setExtraList(const QStringList &list);

    EkContact contact;
    // The identity the sender chose; receipts name the message by it.
    QUuid uuid;
    // The service's id text of a received message; not sent.
    QString msgid;
    EkMessageType type = 0;
    QString msg;
    // Sending time of a received message; not sent.
    QDateTime sendDate;
    // Delivery status (EkMessageStatusArgs); received messages keep 8.
    int status = 8;
    QStringList extraList;
    // Sent as the entries of the request's "uuidlist", each non-empty text as {"uuid": text}.
    QStringList uuidList;
    // When not empty, sending replaces extraList by its flattened form (key, value, ...).
    QMap<QString, QString> extraMap;
    // Decimal text of the addressee's account number of a received message; not sent.
    QString toEkid;
    // Carried unchanged under the JSON key "sign".
    int sign = 0;
};

EKSDK_END_NAMESPACE

Q_DECLARE_METATYPE(EKSDK_NAMESPACE::EkMessageArgs)
