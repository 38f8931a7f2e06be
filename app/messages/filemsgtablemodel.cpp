/*
 * Stores and finds the file records that belong to messages, keyed by message id and category
 * within the current account and organisation. Single-record reads build their SQL here and pass
 * through firstRowMap, while inserts, updates and deletes hand role and value pairs to the base
 * class. A picture message can have two rows, imagetype 0 for the picture and 1 for its thumbnail,
 * and getImageFileMsg chooses between them. Construction first settles thumbnail rows left in
 * filestate -1.
 */
#include "filemsgtablemodel.h"

#include "datamanager.h"
#include "messagestore.h"
#include "ekloggermanager.h"
#include "sqltransaction.h"

#include <QFileInfo>
#include <QSqlRecord>

namespace {

// The keys of the maps returned to callers. The queries select every column, but loginekid, orgid
// and createdate are not passed on; a name added here must be a column of filemsg.
const QStringList ReturnedColumns { "id", "msgid", "filepath", "localname", "suffix", "totalsize", "donesize",
    "filestate", "progress", "second", "category", "filetrantype", "imagetype" };

using MessageStore::localPathOf;

} // namespace

FileMsgTableModel::FileMsgTableModel(QSqlDatabase db, QObject *parent)
    : CSqlTableModel(QStringLiteral("filemsg"), db, parent)
{
    EKSDK_NAMESPACE::EkLoggerManager::getInstance()->addDestination(
        QStringLiteral("eksdk.log"), { logModule() }, EKSDK_NAMESPACE::Trace);
    // Runs before the model can serve a row, so no caller sees a leftover thumbnail still in
    // filestate -1. It also updates msgrecord, so that table must exist by now.
    updateAllTransingFileFailed();
}

QHash<int, QByteArray> FileMsgTableModel::roleNames() const
{
    static const QHash<int, QByteArray> names {
        { IdRole, "id" },
        { LoginEkidRole, "loginekid" },
        { MsgIdRole, "msgid" },
        { FilePathRole, "filepath" },
        { LocalNameRole, "localname" },
        { CreateDateRole, "createdate" },
        { SuffixRole, "suffix" },
        { TotalSizeRole, "totalsize" },
        { DoneSizeRole, "donesize" },
        { FileStateRole, "filestate" },
        { ProgressRole, "progress" },
        { SecondRole, "second" },
        { CategoryRole, "category" },
        { OrgIdRole, "orgid" },
        { FileTranTypeRole, "filetrantype" },
        { ImageTypeRole, "imagetype" },
    };
    return names;
}

void FileMsgTableModel::updateAllTransingFileFailed()
{
    // Groups both updates, so that a message and its thumbnail row change together.
    SqlTransaction transaction(databaseFile());
    QSqlQuery query = newQuery();
    // Must come first: it finds its messages by filestate -1, which the next update overwrites.
    // The category test matters because msgid points into msgrecord only for category 0; the same
    // number in another category belongs to a different message.
    execQuery(query, QStringLiteral("update msgrecord set msgstate = 3 where id in (select msgid from filemsg where "
                                    "category = 0 and imagetype = 1 and filestate = -1)"));
    // Covers thumbnails of every category and account, while rows with imagetype 0 keep their
    // state.
    execQuery(query, QStringLiteral("update filemsg set filestate = 27 where imagetype = 1 and filestate = -1"));
    transaction.commit();
}

void FileMsgTableModel::addFileMsg(const QString &localname, const QString &totalsize, const QString &createdate,
    const QString &suffix, const QString &filepath, int msgid, int category, int second, int filetrantype,
    int filestate, int imagetype)
{
    // donesize and progress are not given a value here. getMyself() is read through directly, so
    // the account must be set before a record is added.
    replaceOneRow({ { LoginEkidRole, DataManager::getInstance()->getMyself()->ekid }, { MsgIdRole, msgid },
        { FilePathRole, filepath }, { LocalNameRole, localname }, { TotalSizeRole, totalsize },
        { CreateDateRole, createdate }, { SuffixRole, suffix }, { CategoryRole, category }, { SecondRole, second },
        { FileStateRole, filestate }, { OrgIdRole, MessageStore::orgId() }, { FileTranTypeRole, filetrantype },
        { ImageTypeRole, imagetype } });
}

QVariantMap FileMsgTableModel::firstRowMap(const QString &sql, const QVariantList &values)
{
    QSqlQuery query = newQuery();
    QVariantMap row;
    // A failed query and a missing row both give an empty map. A found row has all the keys, even
    // for null columns, so callers can test isEmpty().
    if (!execQuery(query, sql, values) || !query.next())
        return row;
    for (const QString &column : ReturnedColumns)
        row.insert(column, query.value(column));
    return row;
}

QVariantMap FileMsgTableModel::getFileMsg(int msgid, int category)
{
    // The highest id wins when a message has several rows. imagetype is not tested, so for a
    // picture message this may be either the picture or the thumbnail; getImageFileMsg tells them
    // apart.
    return firstRowMap(QStringLiteral("select * from filemsg where msgid = ? and category = ? and orgid = ? and "
                                      "loginekid = ? order by id desc"),
        { msgid, category, MessageStore::orgId(), ownEkid() });
}

QVariantMap FileMsgTableModel::getImageFileMsg(int msgid, bool full, int category)
{
    const QString sql = QStringLiteral("select * from filemsg where msgid = ? and category = ? and orgid = ? and "
                                       "loginekid = ? and imagetype = ? order by id desc");
    const QVariantMap picture = firstRowMap(sql, { msgid, category, MessageStore::orgId(), ownEkid(), 0 });
    // With full set the thumbnail is never a substitute. Without a picture row the result is
    // empty, whatever full says.
    if (picture.isEmpty() || full)
        return picture;
    const int state = picture.value(QStringLiteral("filestate")).toInt();
    // In these two states the picture row itself is returned. In any other, such as 27, the
    // thumbnail row is preferred, and the picture row comes back only if there is none.
    if (state == 0 || state == 1)
        return picture;
    const QVariantMap thumbnail = firstRowMap(sql, { msgid, category, MessageStore::orgId(), ownEkid(), 1 });
    return thumbnail.isEmpty() ? picture : thumbnail;
}

QVariantMap FileMsgTableModel::getImageFileMsgById(int id)
{
    // The id names a single row, so neither order nor imagetype is needed; the account and
    // organisation tests still hide rows of others.
    return firstRowMap(QStringLiteral("select * from filemsg where id = ? and orgid = ? and loginekid = ?"),
        { id, MessageStore::orgId(), ownEkid() });
}

void FileMsgTableModel::delFileMsgRecordById(int id)
{
    deleteOneRow({ { LoginEkidRole, ownEkid() }, { IdRole, id }, { OrgIdRole, MessageStore::orgId() } });
}

void FileMsgTableModel::delFileMsgRecordByMsgId(int msgid, int category)
{
    // The category belongs to the key, since message ids repeat across categories; imagetype is
    // not part of it.
    deleteOneRow({ { LoginEkidRole, ownEkid() }, { MsgIdRole, msgid }, { OrgIdRole, MessageStore::orgId() },
        { CategoryRole, category } });
}

void FileMsgTableModel::updatePath(int id, const QString &path)
{
    // The name is taken from the converted local path, while the path itself is stored as given.
    // For a path ending in a.tar.gz the name is a.tar.gz and the suffix gz.
    const QString localname = QFileInfo(localPathOf(path)).fileName();
    const QString suffix = localname.section(QLatin1Char('.'), -1);
    updateOneRow({ { FilePathRole, path }, { LocalNameRole, localname }, { SuffixRole, suffix } }, { { IdRole, id } });
}

QString FileMsgTableModel::getPathByMsgId(int msgid, int category)
{
    QSqlQuery query = newQuery();
    // Applies the same conditions and order as getFileMsg, so both refer to the same row. The path
    // is returned as stored, without going through localPathOf.
    if (!execQuery(query, QStringLiteral("select filepath from filemsg where msgid = ? and category = ? and loginekid = ? "
                                         "and orgid = ? order by id desc"),
            { msgid, category, ownEkid(), MessageStore::orgId() })
        || !query.next())
        return QString();
    return query.value(0).toString();
}
