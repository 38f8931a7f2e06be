// Circle records with their attachments, and the mentions of received records.
#include "circlemsgtablemodel.h"

#include "recordorder.h"

namespace {

// Filemsg rows are matched by category as well as msgid, which keeps out attachments of another
// category that carry the same msgid number.
const int CircleCategory = 1;
const int FileMsg = 3;

} // namespace

QVariantMap CircleMsgTableModel::getFileInfoById(int id)
{
    // The values follow the question marks: category and account for the join, then id and account
    // for the filter. With attachments 7 and 9 on one record, the descending order and the limit
    // pick 9.
    return firstRowByName(
        QStringLiteral("select c.msgid, c.ekid, c.send, c.circleid, c.msg as remotename, c.msgtype, f.filepath, "
                       "f.filetrantype, f.localname, f.createdate, f.suffix, f.totalsize, f.second "
                       "from circlemsg c join filemsg f on f.msgid = c.id and f.category = ? and f.loginekid = ? "
                       "where c.id = ? and c.loginekid = ? order by f.id desc limit 1"),
        { CircleCategory, ownEkid(), id, ownEkid() });
}

QVariantList CircleMsgTableModel::getRecvFailedFile(QString circleid)
{
    // Filestate -1 selects the attachments that failed; the inner join leaves out file records
    // without an attachment row.
    return rowsByName(
        QStringLiteral("select c.id, c.msgid, c.msg as content, f.filepath, f.localname, f.createdate, f.suffix, "
                       "f.totalsize from circlemsg c join filemsg f on f.msgid = c.id and f.category = ? and "
                       "f.loginekid = ? where c.loginekid = ? and c.circleid = ? and c.send = 0 and c.read = 1 and "
                       "c.msgtype = ? and f.filestate = -1 order by c.id"),
        { CircleCategory, ownEkid(), ownEkid(), circleid, FileMsg });
}

// A deleted message (its conversation deleted, or itself) mentions nobody any more.
QVariantList CircleMsgTableModel::getAtMsgAlert(QString circleid)
{
    // A null nodisplay has to become 0 first, because null != 2 is not true in SQL and would drop
    // the row. A row with nodisplay 1 is still returned, only 2 is left out.
    return rowsByName(
        QStringLiteral("select id, msgid, ekid as sendekid, circleid, msg, msgtype, atuserlist, atread, sign "
                       "from circlemsg where loginekid = ? and circleid = ? and orgid = ? and send = 0 and "
                       "atread = 0 and coalesce(nodisplay, 0) != 2")
            + RecordOrder::oldestFirst(),
        { ownEkid(), circleid, orgId() });
}

void CircleMsgTableModel::setAllMsgAtRead(QString circleid)
{
    // Sent and hidden rows are updated too; afterwards getAtMsgAlert() finds nothing in this
    // circle until a row with atread 0 is stored.
    writeStatement(
        QStringLiteral("update circlemsg set atread = 1 where loginekid = ? and circleid = ? and orgid = ?"),
        { ownEkid(), circleid, orgId() });
}

QStringList CircleMsgTableModel::getCircleChatUserLately(QString circleid)
{
    QStringList writers;
    // Grouping gives one row per writer, ordered by the latest message, with the higher id
    // deciding equal times. If A wrote at 10:00 and 10:05 and B at 10:03, the result is A, B.
    const QVariantList rows = rowsByName(
        QStringLiteral("select m.ekid from circlemsg m where m.loginekid = ? and m.circleid = ? and exists "
                       "(select 1 from circleuser u where u.loginekid = m.loginekid and u.circleid = m.circleid and "
                       "u.userekid = m.ekid) group by m.ekid order by max(m.datetime) desc, max(m.id) desc"),
        { ownEkid(), circleid });
    for (const QVariant &row : rows)
        writers << row.toMap().value(QStringLiteral("ekid")).toString();
    return writers;
}
