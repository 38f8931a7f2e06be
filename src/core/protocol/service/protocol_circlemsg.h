#pragma once

#include "ekcirclemessageargs.h"
#include "protocol.h"

#include <QObject>
#include <QStringList>
#include <QUuid>
#include <QVariant>

EKSDK_BEGIN_NAMESPACE

class ServiceReply;

// Command 97: circle messages. Sends a message (sub-command 0) and the receipt of one that
// arrived (4); the service's verdict on a sent message (2) and the messages of other members (0)
// come back as circle-message records.
class EKSDK_PRIVATE_EXPORT Protocol_circleMsg : public QObject, public Protocol
{
    Q_OBJECT
public:
    explicit Protocol_circleMsg(QObject *parent = nullptr);

    ProtocolDefine type() const override { return CircleMsg; }
    bool parse(QByteArray packet) override;

    void sendCircleMsg(
        int circleid, int msgid, uchar type, const QString &text, const QUuid &guid, const QStringList &extra);
    // Map keys "circleid", "msgid", "sendekid" (the message's sender) and "guid".
    void sendCircleMsgReply(QVariant map);

    static QByteArray circleMsgRequest(
        int circleid, int msgid, uchar type, const QString &text, const QUuid &guid, const QStringList &extra);
    static QByteArray circleMsgReplyRequest(const QVariant &map);

signals:
    // A message of another member: status 0.
    void sigRecvCircleMsg(const EkCircleMessageArgs &args);
    // The verdict on a message of this client: status 2 accepted, 3 refused.
    void sigSendCircleMsgResult(const EkCircleMessageArgs &args);

private:
    static bool parseVerdict(ServiceReply &reply, EkCircleMessageArgs &args);
    static bool parseMessage(ServiceReply &reply, EkCircleMessageArgs &args);
    // The attribute block: texts with a signed 32-bit length each; false for a length that is
    // negative or runs past the block.
    static bool readAttributes(const QByteArray &block, QStringList &out);
    // A picture whose file name has no dot gets its suffix (the fourth attribute) back.
    static void restorePictureName(EkCircleMessageArgs &args);
};

EKSDK_END_NAMESPACE
