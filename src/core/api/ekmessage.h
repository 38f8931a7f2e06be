#pragma once

#include "ekmessageargs.h"
#include "ekmessagestatusargs.h"
#include "ekobject.h"
#include "eksdk_global.h"
#include "eksingleton.h"

#include <QObject>
#include <QString>
#include <QUuid>
#include <QVariantMap>

EKSDK_BEGIN_NAMESPACE

class EkMessagePrivate;

// One-to-one chat messages: sending with resend until the service acknowledges, receipts,
// server-side history, and the messages and delivery states that arrive. Every answer is a
// signal on the main thread.
class EKSDK_EXPORT EkMessage : public QObject, public EkObject, public EkSingleton<EkMessage>
{
    Q_OBJECT
    friend class EkSingleton<EkMessage>;
    friend class EkMessagePrivate;

public:
    ~EkMessage() override;

    // Status 0 and a send while logged in (kept and resent every 5 s, at most three times, until
    // a receipt); status 6 and nothing sent otherwise. The caller's record is never changed.
    Q_INVOKABLE void sendMessage(EkMessageArgs args);
    // Receipt to the sender of a received message: type 0 arrived, 2 read; msgid is the received
    // message's device text.
    Q_INVOKABLE void sendCCReply(uint toEkid, uchar type, QUuid uuid, QString msgid);
    // The answer comes as recvRoamMsg.
    Q_INVOKABLE void getRoamMessage(QVariantMap map);
    // One message to a list of users: "ekidlist", "msgid", "msg", "msgtype", "extra" and "guid"
    // (a new one when missing). No status is reported; each recipient gets it as onGetMessage.
    Q_INVOKABLE void sendGroupMsg(QVariant map);
    // Off also forgets every pending message and stops resending.
    Q_INVOKABLE void setIsAutoResend(bool on);
    Q_INVOKABLE bool getIsAudoResend();

    // The private half, for the library's tests.
    EkMessagePrivate *privateHalf() const { return d; }

signals:
    void onGetMessage(EkMessageArgs msg);
    void onGetMessageStatus(EkMessageStatusArgs msg);
    void recvRoamMsg(QVariantMap msg);

private:
    EkMessage();

    EkMessagePrivate *d;
};

EKSDK_END_NAMESPACE
