#pragma once

#include "ek_file_thransfer_item.h"
#include "ekfiletransitem.h"

#include <QDateTime>
#include <QString>

// The one place that decides the time a record of a file, picture or voice clip takes when its
// transfer through the file server ends (finished, failed or cancelled), for one-to-one chats,
// circles and group sending in both interfaces, and the time of a shared folder's transfer record.
//
// A sent file or picture takes the file server's time: it is placed where the server has it, as
// its receivers place it. A received one keeps the time it was sent at, and a voice clip the time
// it was recorded, so that neither moves in the chat when it is taken later. The file server's
// time is its clock at the moment the record takes it: the time of its last answer moved on by the
// local time since that answer came; where the server's clock agrees with the local one to within
// two seconds, the local clock says that moment to the millisecond, so that a file sent within the
// second of the texts before it stays after them.
namespace RecordTime {

// Whether a record of that kind (ChatMsgType) takes the file server's time when its transfer
// ends: sent files and pictures do.
bool takesServerTime(int msgtype, bool sent);

// The file server's clock at `now`: `serverTime` (its answer, to the second), moved on by the
// time since `answeredAt` (local; `now` when not known, or when the local clock went back since).
// Invalid when the server's time is.
QDateTime serverNow(const QDateTime &serverTime, const QDateTime &answeredAt, const QDateTime &now);
// The same for the answer's "servertime" text (read as every date-time text of the service is).
QDateTime serverNow(const QString &serverTime, const QDateTime &answeredAt, const QDateTime &now);

// The time the record takes when its transfer ends; invalid: it keeps the time it has. For the
// transfer items of both stacks (the QML interface's and the widget interface's).
QDateTime ofEndedTransfer(int msgtype, bool sent, const EKSDK_NAMESPACE::EkFileTransItem &item,
    const QDateTime &now = QDateTime::currentDateTime());
QDateTime ofEndedTransfer(int msgtype, bool sent, const EKSDK_NAMESPACE::EKFileTransferItem &item,
    const QDateTime &now = QDateTime::currentDateTime());

// A shared folder's transfer record, sent or received, takes the file server's time as its
// "editdate" text ("yyyy-MM-dd hh:mm:ss"); empty while the server told none.
QString ofSharedTransfer(
    const EKSDK_NAMESPACE::EkFileTransItem &item, const QDateTime &now = QDateTime::currentDateTime());

} // namespace RecordTime
