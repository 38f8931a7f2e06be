// Records joined with their attachment rows, and the per-recipient records of a group sending.
#include "cdatabase.h"
#include "datamanager.h"
#include "eklog.h"
#include "messagestore.h"
#include "filemsgtablemodel.h"
#include "msgrecordtablemodel.h"

#include <QDateTime>
#include <QMutexLocker>
#include <QSqlRecord>

// Pairs attachment rows with their records through filemsg.msgid, which holds the record's row id;
// msgrecord.msgid is the message's own id. The account and the category must match on both sides
// of the join as well. A record with two matching attachment rows yields two entries.
QVariantList MsgRecordTableModel::getRecvFailedFile(const QString &ekid, int category)
{
    QSqlQuery query = newQuery();
    QVariantList files;
    const bool ran = execQuery(query,
        QStringLiteral("select msgrecord.id, msgrecord.msgid, msgrecord.content, filemsg.filepath, filemsg.localname, "
                       "filemsg.createdate, filemsg.suffix, filemsg.totalsize from msgrecord, filemsg where "
                       "msgrecord.id = filemsg.msgid and msgrecord.loginekid = ? and filemsg.loginekid = msgrecord.loginekid "
                       "and msgrecord.ekid = ? and filemsg.filestate = -1 and msgrecord.msgtype = 3 and msgrecord.send = 0 "
                       "and msgrecord.orgid = ? and msgrecord.category = filemsg.category and msgrecord.category = ? "
                       "and filemsg.filetrantype = 2"),
        { ownEkid(), ekid, orgId(), category });
    // A failed statement gives the same empty list as a peer without matching files, so the caller
    // can't tell the two apart.
    if (!ran)
        return files;
    // Values are read by position, so this list must keep the order of the select's columns: a
    // column added in the middle of one and not the other would shift every later value to the
    // wrong key.
    static const QStringList keys { "id", "msgid", "content", "filepath", "localname", "createdate", "suffix", "totalsize" };
    while (query.next()) {
        QVariantMap file;
        for (int i = 0; i < keys.size(); ++i)
            file.insert(keys.at(i), query.value(i).toString());
        files << file;
    }
    return files;
}

// The record is found by row id and account alone, whatever the current organisation. When it has
// several attachment rows, the descending filemsg.id puts the newest first, and that is the row
// taken.
QVariantMap MsgRecordTableModel::getFileInfoById(int id)
{
    const QVariantMap row = firstRowByName(
        QStringLiteral("select msgrecord.msgid, msgrecord.ekid, msgrecord.content, msgrecord.msgtype, msgrecord.gtekidlist, "
                       "msgrecord.sign, msgrecord.send, filemsg.filepath, filemsg.filetrantype, filemsg.localname, "
                       "filemsg.createdate, filemsg.suffix, filemsg.totalsize, filemsg.second from msgrecord, filemsg where "
                       "msgrecord.id = filemsg.msgid and msgrecord.category = filemsg.category and msgrecord.id = ? and "
                       "msgrecord.loginekid = ? and filemsg.loginekid = msgrecord.loginekid order by filemsg.id desc"),
        { id, ownEkid() });
    // Empty when the id is unknown, belongs to another account or has no attachment row; callers
    // must test for that before reading keys.
    if (row.isEmpty())
        return row;
    QVariantMap info;
    // The message id is handed out as a QUuid here, while getRecvFailedFile gives it as text.
    info.insert(QStringLiteral("msgid"), QUuid(row.value(QStringLiteral("msgid")).toString()));
    for (const char *key : { "ekid", "content", "gtekidlist", "filepath", "localname", "createdate", "suffix", "totalsize", "second" })
        info.insert(QLatin1String(key), row.value(QLatin1String(key)).toString());
    // A NULL in one of these columns arrives as 0, and can't be told from a stored 0.
    for (const char *key : { "msgtype", "sign", "filetrantype" })
        info.insert(QLatin1String(key), row.value(QLatin1String(key)).toInt());
    info.insert(QStringLiteral("send"), row.value(QStringLiteral("send")).toBool());
    return info;
}

// Reads only; no status is written. The answer is drawn from the newest attachment row of the
// account's msgtype 3 record with that message id.
bool MsgRecordTableModel::changeMsgStatusByMsgId(QString msgid)
{
    const QVariantMap row = firstRowByName(
        QStringLiteral("select filemsg.filetrantype from msgrecord, filemsg where msgrecord.id = filemsg.msgid and "
                       "msgrecord.category = filemsg.category and msgrecord.msgtype = 3 and msgrecord.msgid = ? and "
                       "msgrecord.loginekid = ? and filemsg.loginekid = msgrecord.loginekid order by filemsg.id desc"),
        { msgid, ownEkid() });
    // No such record, or one without an attachment row, counts as true.
    if (row.isEmpty())
        return true;
    const QVariant type = row.value(QStringLiteral("filetrantype"));
    // NULL needs its own test because toInt() turns it into 0, which would answer false. So NULL,
    // -1 and 2 give true, while 0 or 1 gives false.
    return type.isNull() || type.toInt() == -1 || type.toInt() == 2;
}

namespace {

// The record ids of the peer's shown pictures at hand before (ascending) or after (descending) id;
// a picture with its thumbnail once.
QVariantList imageIds(QSqlQuery &query)
{
    QVariantList ids;
    while (query.next()) {
        const QString id = query.value(0).toString();
        // Attachment rows of one record share its id, so rows 7, 7, 9 become 7, 9; the order of
        // the query is kept.
        if (!ids.contains(id))
            ids << id;
    }
    return ids;
}

// Both directions end with the picture nearest to the given id. With pictures 3, 5, 8 and 9,
// before 8 lists 3, 5 and after 3 lists 9, 8, 5. Only the comparison sign and the sort direction
// are put into the text; the values stay bound.
QString imageListSql(bool before)
{
    return QStringLiteral("select filemsg.msgid from msgrecord, filemsg where msgrecord.id = filemsg.msgid and "
                          "msgrecord.loginekid = ? and filemsg.loginekid = msgrecord.loginekid and ekid = ? and "
                          "msgtype = 2 and msgrecord.orgid = ? and msgrecord.id %1 ? and (filemsg.filestate = 1 or "
                          "filemsg.filestate = 0) and msgrecord.category = ? and filemsg.category = msgrecord.category "
                          "and (nodesplay = 0 or nodesplay is null) order by msgrecord.id%2")
        .arg(before ? QStringLiteral("<") : QStringLiteral(">"), before ? QString() : QStringLiteral(" desc"));
}

} // namespace

QVariantList MsgRecordTableModel::imageFileList(const QString &ekid, const QString &id, int category, bool before)
{
    QSqlQuery query = newQuery();
    // The values must follow the order of the question marks: account, peer, organisation, id,
    // category. An id that is not a number becomes 0.
    if (!execQuery(query, imageListSql(before), { ownEkid(), ekid, orgId(), id.toInt(), category }))
        return QVariantList();
    return imageIds(query);
}

QVariantList MsgRecordTableModel::getPreImageFileList(QString ekid, QString id, int category)
{
    return imageFileList(ekid, id, category, true);
}

QVariantList MsgRecordTableModel::getNextImageFileList(QString ekid, QString id, int category)
{
    return imageFileList(ekid, id, category, false);
}

// Every recipient gets a separate category 0 record, so the message appears in each one-to-one
// chat, all under the same message id.
void MsgRecordTableModel::insertMultiMsgRecord(QVariant msgvariant, QStringList ekidlist)
{
    CDatabase *database = CDatabase::getInstance();
    // Under the writer lock but without one transaction: a refused record would roll back the
    // records of every other recipient with it.
    QMutexLocker writer(&database->m_mutex);
    EkLog_Trace(QStringLiteral("MsgRecordTableModel"), QStringLiteral("insertMultiMsgRecord start"));
    auto *files = static_cast<FileMsgTableModel *>(database->getModel(QStringLiteral("filemsg")));
    const QVariantMap map = msgvariant.toMap();
    const int msgtype = map.value(QStringLiteral("msgtype")).toInt();
    const int second = map.value(QStringLiteral("second")).toInt();
    const int filestate = map.value(QStringLiteral("filestate")).toInt();
    // Fixed once before the loop so that all the copies carry the same time. The current time
    // stands in only when the key is absent, not when its value fails to convert.
    const QDateTime datetime = map.contains(QStringLiteral("datetime"))
        ? map.value(QStringLiteral("datetime")).toDateTime()
        : QDateTime::currentDateTime();
    for (const QString &ekid : ekidlist) {
        // No content is passed; the file's details go into the attachment row. The returned row id
        // is what ties that row to this recipient's record.
        const int id = insertWithNewId({ { LoginEkidRole, DataManager::getInstance()->getMyself()->ekid },
            { MsgTypeRole, msgtype }, { MsgIdRole, map.value(QStringLiteral("msgid")).toString() }, { SendRole, true },
            { ReadRole, true }, { EkidRole, ekid }, { NameRole, MessageStore::employeeName(ekid) }, { NoDisplayRole, 0 },
            { DatetimeRole, datetime }, { MsgStateRole, map.value(QStringLiteral("msgstate")).toInt() },
            { OrgIdRole, orgId() }, { CategoryRole, 0 } });
        // A record that could not be stored gets no attachment row: it would belong to the next one.
        if (id < 0 || !files)
            continue;
        files->addFileMsg(map.value(QStringLiteral("localname")).toString(),
            map.value(QStringLiteral("totalsize")).toString(), map.value(QStringLiteral("createdate")).toString(),
            map.value(QStringLiteral("suffix")).toString(), map.value(QStringLiteral("filepath")).toString(), id, 0,
            second, 2, filestate, 0);
    }
    EkLog_Trace(QStringLiteral("MsgRecordTableModel"), QStringLiteral("insertMultiMsgRecord over"));
}
