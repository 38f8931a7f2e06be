#include "recordtime.h"

#include "chatmsgtype.h"
#include "ekutils.h"

namespace {
// The largest difference between the server's clock and the local one that still counts as the
// same clock.
const qint64 SameClockMs = 2000;
} // namespace

namespace RecordTime {

bool takesServerTime(int msgtype, bool sent)
{
    return sent && (msgtype == ChatMsgType::File || msgtype == ChatMsgType::Picture);
}

QDateTime serverNow(const QDateTime &serverTime, const QDateTime &answeredAt, const QDateTime &now)
{
    if (!serverTime.isValid())
        return QDateTime();
    const QDateTime answered = answeredAt.isValid() && answeredAt <= now ? answeredAt : now;
    if (qAbs(serverTime.msecsTo(answered)) < SameClockMs)
        return now;
    return serverTime.addMSecs(answered.msecsTo(now));
}

QDateTime serverNow(const QString &serverTime, const QDateTime &answeredAt, const QDateTime &now)
{
    if (serverTime.isEmpty())
        return QDateTime();
    return serverNow(EKSDK_NAMESPACE::EkUtils::formatStr2DateTime(serverTime), answeredAt, now);
}

QDateTime ofEndedTransfer(int msgtype, bool sent, const EKSDK_NAMESPACE::EkFileTransItem &item, const QDateTime &now)
{
    if (!takesServerTime(msgtype, sent))
        return QDateTime();
    return serverNow(item.serverTime, item.serverTimeDate, now);
}

// The widget interface's stack keeps the time of the log-out answer alone, which its report
// follows at once.
QDateTime ofEndedTransfer(int msgtype, bool sent, const EKSDK_NAMESPACE::EKFileTransferItem &item, const QDateTime &now)
{
    if (!takesServerTime(msgtype, sent))
        return QDateTime();
    return serverNow(item.dtTime, QDateTime(), now);
}

QString ofSharedTransfer(const EKSDK_NAMESPACE::EkFileTransItem &item, const QDateTime &now)
{
    return serverNow(item.serverTime, item.serverTimeDate, now).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

} // namespace RecordTime
