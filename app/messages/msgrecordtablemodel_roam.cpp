// Server-side history items stored as one-to-one records.
#include "cdatabase.h"
#include "chatmsgtype.h"
#include "datamanager.h"
#include "messagestore.h"
#include "msgrecordtablemodel.h"

#include <QDateTime>
#include <QMutexLocker>

namespace {


// What both import operations derive from an item.
struct RoamItem
{
    // Later steps use earlier ones: contentOf() reads sent and msgtype, so content has to be
    // filled last.
    explicit RoamItem(const QVariantMap &item)
    {
        const QString from = item.value(QStringLiteral("fromekid")).toString();
        sent = from == MessageStore::ownEkid();
        // The peer is the other side in either direction: with own ekid 7, an item from 7 to 9 and
        // one from 9 to 7 both give 9.
        peer = sent ? item.value(QStringLiteral("toekid")).toString() : from;
        msgtype = item.value(QStringLiteral("msgtype")).toInt();
        // Going through QUuid gives one spelling, lower case in braces, so the id compares equal
        // whichever way the item wrote it.
        msgid = QUuid(item.value(QStringLiteral("guid")).toString()).toString();
        datetime = item.value(QStringLiteral("sendtime")).toDateTime();
        sign = item.value(QStringLiteral("sign")).toInt();
        // Sign 1 with status 3 is raised to 2; a different sign is kept whatever the status is.
        if (sign == 1 && item.value(QStringLiteral("status")).toInt() == 3)
            sign = 2;
        peerName = MessageStore::employeeName(peer);
        content = contentOf(item, from);
    }

    QString contentOf(const QVariantMap &item, const QString &from) const
    {
        const QString text = item.value(QStringLiteral("msgtxt")).toString();
        if (msgtype == ChatMsgType::Shake)
            return sent ? QStringLiteral("[您发了抖动窗口]") : QStringLiteral("[%1发来抖动窗口]").arg(MessageStore::employeeName(from));
        // The name is the text before the first colon, so "Ann:12" gives "Ann"; a text without a
        // colon is used whole.
        if (msgtype == 255 || msgtype == -1)
            return QStringLiteral("[%1的名片]").arg(text.section(QLatin1Char(':'), 0, 0));
        return text;
    }

    bool sent = false;
    QString peer;
    int msgtype = 0;
    QString msgid;
    QDateTime datetime;
    int sign = 0;
    QString peerName;
    QString content;
};

} // namespace

// Gives back what insertWithNewId() returns; RoamMsgImporter takes a negative value as no row. A
// sent item is stored as read whatever its "read" entry says.
int MsgRecordTableModel::addRecvedRoamMsg(QMap<QString, QVariant> item)
{
    const RoamItem roam(item);
    return insertWithNewId({ { LoginEkidRole, DataManager::getInstance()->getMyself()->ekid },
        { MsgTypeRole, roam.msgtype }, { MsgIdRole, roam.msgid }, { SendRole, roam.sent },
        { ReadRole, roam.sent || item.value(QStringLiteral("read")).toBool() }, { EkidRole, roam.peer },
        { NameRole, roam.peerName }, { ContentRole, roam.content }, { DatetimeRole, roam.datetime },
        { MsgStateRole, roam.msgtype == ChatMsgType::File ? -1 : 1 }, { OrgIdRole, orgId() }, { NoDisplayRole, 0 },
        { UuidRole, item.value(QStringLiteral("uuid")).toString() }, { SignRole, roam.sign } });
}

// A stored record keeps its read state and time: the history only fills what is missing (a time,
// a receipt that went further), so a message delivered unread stays unread.
int MsgRecordTableModel::updateRecvedRoamMsg(QMap<QString, QVariant> item)
{
    const RoamItem roam(item);
    const RoleMap match { { LoginEkidRole, ownEkid() }, { MsgIdRole, roam.msgid }, { OrgIdRole, orgId() },
        { SendRole, roam.sent }, { EkidRole, roam.peer }, { CategoryRole, 0 } };
    // Held over both the select and the update, so that other code taking this mutex cannot change
    // the row between the comparison and the write.
    QMutexLocker writer(&CDatabase::getInstance()->m_mutex);
    const RoleMap stored = selectOneRow({ DatetimeRole, SignRole }, match);
    if (stored.isEmpty())
        return -1;
    RoleMap values { { MsgTypeRole, roam.msgtype }, { NameRole, roam.peerName }, { ContentRole, roam.content } };
    if (stored.value(DatetimeRole).toString().isEmpty())
        values.insert(DatetimeRole, roam.datetime);
    // The sign only rises: stored 1 and incoming 2 writes 2, while stored 2 and incoming 1 leaves
    // the row's sign alone.
    if (roam.sign > stored.value(SignRole).toInt())
        values.insert(SignRole, roam.sign);
    return updateOneRow(values, match) ? 0 : -1;
}
