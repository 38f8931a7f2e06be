#pragma once

#include "ekmessageargs.h"
#include "eksdk_global.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariant>
#include <QVariantMap>

EKSDK_BEGIN_NAMESPACE

class EkMessage;

// The private half of EkMessage: the messages sent and not yet acknowledged, keyed by the braced
// text of their uuid, each resent on the timer's ticks while its tag (the resend count) is
// below 3.
class EKSDK_PRIVATE_EXPORT EkMessagePrivate : public QObject
{
    Q_OBJECT
public:
    explicit EkMessagePrivate(EkMessage *q);
    ~EkMessagePrivate() override;

    // first: report status 0 (or 6 when the request cannot be built) and keep the message.
    void sendMessage(EkMessageArgs args, bool first);
    void sendCCReply(uint toEkid, uchar type, QUuid uuid, QString msgid);
    void getRoamMessage(QVariantMap map);
    void sendGroupMsg(QVariant map);
    void setIsAutoResend(bool on);

    // Key, value, key, value ... in ascending key order.
    static void MapToList(QMap<QString, QString> &map, QStringList &list);
    // Pairs of the list; a last key without its value maps to the empty text.
    static void ListToMap(const QStringList &list, QMap<QString, QString> &map);

    bool autoResend = true;
    QMap<QString, EkMessageArgs> pendingMessages;
    QTimer resendTimer;

public slots:
    void slot_onGetMessage(QVariant variant);
    // A message delivered to a list of users: its 16-byte identifier becomes the record's uuid and
    // its number the record's message id text, then it goes the one-to-one way.
    void slot_onGetGroupMessage(QVariant variant);
    void slot_onGetReply(QVariant variant);
    void slot_onGetCCReply(QVariant variant);
    void slot_onGetRoamMsg(QVariantMap variant);
    void slot_onTimer();

private:
    void _reportStatus(int status, const EkContact &contact, const QUuid &uuid, double time);

    EkMessage *q;
};

EKSDK_END_NAMESPACE
