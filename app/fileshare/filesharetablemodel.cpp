/*
 * Holds the local copy of shared file entries in the fileshare table and answers folder listings,
 * name searches, existence checks and counts from it. updateFileShare applies a batch of JSON
 * entries, adding, updating or deleting rows, and getEditLastDate tells how recent the stored rows
 * are. Reads and writes are limited to the current account and organisation. Room and path texts
 * go through nonNull both when stored and in the exact-match lookups, so that an empty value finds
 * its row again.
 */
#include "filesharetablemodel.h"

#include "cdatabase.h"
#include "datamanager.h"
#include "ekjsonnumber.h"
#include "ekloggermanager.h"
#include "ekutils.h"
#include "sqltransaction.h"

#include <QDateTime>
#include <QJsonArray>
#include <QMutexLocker>
#include <QSqlRecord>

#include <algorithm>

using EKSDK_NAMESPACE::EkJsonNumber;
using EKSDK_NAMESPACE::EkUtils;

namespace {

// The year comes first and the fields have fixed width, so comparing two such texts also compares
// their times; getEditLastDate relies on this.
const QString kDateFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");

QString organisation()
{
    return DataManager::getInstance()->orgId();
}

} // namespace

FileShareTableModel::FileShareTableModel(QSqlDatabase db, QObject *parent)
    : CSqlTableModel(QStringLiteral("fileshare"), db, parent)
{
    EKSDK_NAMESPACE::EkLoggerManager::getInstance()->addDestination(
        QStringLiteral("eksdk.log"), { QStringLiteral("FileShareTableModel") }, EKSDK_NAMESPACE::Trace);
}

FileShareTableModel::~FileShareTableModel() = default;

QHash<int, QByteArray> FileShareTableModel::roleNames() const
{
    static const QHash<int, QByteArray> names {
        { IdRole, "id" },
        { LoginEkidRole, "loginekid" },
        { OrgIdRole, "orgid" },
        { ShareIdRole, "shareid" },
        { RoomIdRole, "roomid" },
        { Md5Role, "md5" },
        { FileSizeRole, "filesize" },
        { FileNameRole, "filename" },
        { SuffixRole, "suffix" },
        { CreateDateRole, "createdate" },
        { EditDateRole, "editdate" },
        { ShareDateRole, "sharedate" },
        { CategoryRole, "category" },
        { ShareTypeRole, "sharetype" },
        { ShareEkidRole, "shareekid" },
        { UserRole, "user" },
        { SharePathRole, "sharepath" },
    };
    return names;
}

// A null QString is bound as SQL NULL, and "column = NULL" is not true for any row, so an empty
// room or path has to be an empty text on both sides of a comparison.
QString FileShareTableModel::nonNull(const QString &text)
{
    return text.isNull() ? QString(QLatin1String("")) : text;
}

// A missing key or a value that is not a string gives an empty text, not null.
QString FileShareTableModel::textOf(const QJsonValue &value)
{
    return nonNull(value.toString());
}

QString FileShareTableModel::suffixOf(const QString &filename)
{
    // "a.tar.gz" gives "gz" and "name." gives an empty text, while a name without a dot, such as
    // "README", is returned whole.
    const int dot = filename.lastIndexOf(QLatin1Char('.'));
    return nonNull(dot < 0 ? filename : filename.mid(dot + 1));
}

// Share types 3 and 5 are stored under the account's own text instead of the id in the entry, so
// lookups for these types must pass that text as the room. The entry's id is still kept in the
// user column.
QString FileShareTableModel::roomOf(int sharetype, const QString &entryRoom)
{
    if (sharetype == 3 || sharetype == 5)
        return nonNull(DataManager::getInstance()->myselfText());
    return nonNull(entryRoom);
}

bool FileShareTableModel::updateFileShare(QJsonObject object, QString roomid)
{
    Q_UNUSED(roomid)
    SqlTransaction transaction(databaseFile());
    // A missing or non-array "data" gives an empty array, so the loop is skipped and the empty
    // transaction is still committed.
    const QJsonArray entries = object.value(QStringLiteral("data")).toArray();
    for (const QJsonValue &value : entries) {
        const QJsonObject entry = value.toObject();
        const int sharetype = EkJsonNumber::toWhole<int>(entry.value(QStringLiteral("sharetype")));
        const QString entryRoom = textOf(entry.value(QStringLiteral("id")));
        // These values identify an entry. Name, path, size and dates are left out, so a renamed or
        // moved file updates its row in place, while a different md5 counts as another entry. The
        // room is taken from the entry, so one batch may span several rooms.
        const RoleMap filter { { LoginEkidRole, ownEkid() }, { OrgIdRole, organisation() },
            { RoomIdRole, roomOf(sharetype, entryRoom) }, { Md5Role, entry.value(QStringLiteral("md5")).toString() },
            { UserRole, entryRoom }, { ShareTypeRole, sharetype },
            { ShareEkidRole, EkJsonNumber::toWhole<qint64>(entry.value(QStringLiteral("shareekid"))) },
            { CategoryRole, 1 } };
        // An edittype of 2 removes the entry and needs only the identifying values; any other
        // edittype writes the row.
        if (EkJsonNumber::toWhole<qint64>(entry.value(QStringLiteral("edittype"))) == 2) {
            deleteOneRow(filter);
            continue;
        }
        const QString filename = textOf(entry.value(QStringLiteral("filename")));
        // Starting from the filter gives an inserted row its identifying columns, so the next
        // batch can find it; in an update they are written back unchanged.
        RoleMap row = filter;
        row.insert(FileSizeRole, EkJsonNumber::toWhole<qint64>(entry.value(QStringLiteral("filesize"))));
        row.insert(FileNameRole, filename);
        row.insert(SuffixRole, suffixOf(filename));
        row.insert(CreateDateRole, textOf(entry.value(QStringLiteral("createdate"))));
        row.insert(EditDateRole, textOf(entry.value(QStringLiteral("editdate"))));
        row.insert(ShareDateRole, textOf(entry.value(QStringLiteral("sharedate"))));
        row.insert(SharePathRole, textOf(entry.value(QStringLiteral("path"))));
        // Looking first keeps a repeated entry from adding a second row.
        if (selectOneRow({ IdRole }, filter).isEmpty())
            insertOneRow(row);
        else
            updateOneRow(row, filter);
    }
    return transaction.commit();
}

double FileShareTableModel::getEditLastDate(int category, const QString &roomid)
{
    QString sql = QStringLiteral("select max(editdate) from fileshare where loginekid = ? and orgid = ? and category = ? ");
    QVariantList values { ownEkid(), organisation(), category };
    // An empty room means all rooms of the category. The base statement ends with a space so that
    // this condition can be appended to it.
    if (!roomid.isEmpty()) {
        sql += QStringLiteral("and roomid = ? ");
        values << roomid;
    }
    // max() compares text here: within one day "09:05:00" sorts before "10:00:00". Without
    // matching rows it yields NULL, which reads as empty, so 0 stands for no date known, as it
    // does for a text that does not parse.
    const QString newest = firstValue(sql, values).toString();
    if (newest.isEmpty())
        return 0;
    const QDateTime time = QDateTime::fromString(newest, kDateFormat);
    return time.isValid() ? EkUtils::datetimeToDouble(time) : 0;
}

// Turns each row into a map keyed by column name, except that the share path goes under pathKey,
// as the callers expect different names for it. A failed query gives an empty list, just like one
// without matches.
QVariantList FileShareTableModel::listing(const QString &sql, const QVariantList &values, const QString &pathKey) const
{
    QVariantList entries;
    QSqlQuery query = newQuery();
    if (!execQuery(query, sql, values))
        return entries;
    while (query.next()) {
        const QSqlRecord record = query.record();
        QVariantMap entry;
        for (int column = 0; column < record.count(); ++column) {
            const QString name = record.fieldName(column);
            // Only id, category and sharetype are returned as numbers; the other columns, filesize
            // and shareekid among them, are text.
            if (name == QLatin1String("sharepath"))
                entry.insert(pathKey, query.value(column).toString());
            else if (name == QLatin1String("id") || name == QLatin1String("category") || name == QLatin1String("sharetype"))
                entry.insert(name, query.value(column).toInt());
            else
                entry.insert(name, query.value(column).toString());
        }
        entries << entry;
    }
    // QString's operator< compares character codes, so "B" comes before "a". std::sort is not
    // stable, so entries with the same name have no fixed order.
    std::sort(entries.begin(), entries.end(), [](const QVariant &a, const QVariant &b) {
        return a.toMap().value(QStringLiteral("filename")).toString()
            < b.toMap().value(QStringLiteral("filename")).toString();
    });
    return entries;
}

QVariantList FileShareTableModel::getFileShareInfoByPath(QString roomid, int sharetype, QString sharepath)
{
    return listing(QStringLiteral("select * from fileshare where loginekid = ? and orgid = ? and roomid = ? and "
                                  "sharetype = ? and sharepath = ? and category = 1 "),
        { ownEkid(), organisation(), nonNull(roomid), sharetype, nonNull(sharepath) }, QStringLiteral("parentid"));
}

QVariantList FileShareTableModel::getSelectedFileInfo(QString roomid, int sharetype, QString text)
{
    // No path condition is set, so the search covers all folders of the room, and "sharepath"
    // tells where each match lies. The pattern for "abc" is "%abc%", and an empty text matches any
    // name. likeEscaped has to use the backslash named in the escape clause.
    return listing(QStringLiteral("select * from fileshare where loginekid = ? and orgid = ? and roomid = ? and "
                                  "sharetype = ? and filename like ? escape '\\' and category = 1 "),
        { ownEkid(), organisation(), roomid, sharetype,
            QStringLiteral("%%1%").arg(likeEscaped(text)) },
        QStringLiteral("sharepath"));
}

bool FileShareTableModel::existFileName(QString roomid, int sharetype, QString filename, QString sharepath)
{
    // Whether a row was found shows in the value being valid; the id itself is not used.
    return firstValue(QStringLiteral("select id from fileshare where loginekid = ? and orgid = ? and roomid = ? and "
                                     "sharetype = ? and filename = ? and sharepath = ? and category = 1 "),
        { ownEkid(), organisation(), nonNull(roomid), sharetype, nonNull(filename), nonNull(sharepath) })
        .isValid();
}

int FileShareTableModel::countFiles(const QString &roomid, int sharetype, const QString &sharepath)
{
    // Unlike getFileShareInfoByPath, this does not restrict the category, so the count can exceed
    // the length of that listing.
    return firstValue(QStringLiteral("select count(*) from fileshare where loginekid = ? and orgid = ? and roomid = ? "
                                     "and sharetype = ? and sharepath = ? "),
        { ownEkid(), organisation(), nonNull(roomid), sharetype, nonNull(sharepath) })
        .toInt();
}

void FileShareTableModel::delFileShareTableRecord(QString roomid, int sharetype)
{
    // Only category 1 is matched, the one updateFileShare writes; cleandata's filter covers all
    // rooms, share types and categories.
    deleteOneRow({ { LoginEkidRole, ownEkid() }, { OrgIdRole, organisation() }, { RoomIdRole, nonNull(roomid) },
        { ShareTypeRole, sharetype }, { CategoryRole, 1 } });
}

void FileShareTableModel::cleandata()
{
    deleteOneRow({ { LoginEkidRole, ownEkid() }, { OrgIdRole, organisation() } });
}
