/*
 * Keeps the local records of shared-folder transfers, one row per transfer, in the filesharemsg
 * table. addFileShareMsg stores a row with the state its caller gives, setOutcome or failListed
 * later replaces that state, and failedUpload reads back what a failed upload needs to be started
 * again. Rows are tied to the account from ownEkid() and the current organisation. The stored
 * share folder has two distinct empty forms, null for unknown and empty text for the top, and the
 * code here keeps them apart.
 */
#include "filesharemsgtablemodel.h"

#include "datamanager.h"
#include "ekloggermanager.h"

namespace {

// A known share folder is never written as null, which stands for a folder not known; the top of
// the space is the empty text.
QVariant knownPath(const QString &sharepath)
{
    // Qt binds a null QString as SQL NULL, so passing a default-constructed path through unchanged
    // would make failedUpload report the folder as unknown.
    return sharepath.isNull() ? QVariant(QStringLiteral("")) : QVariant(sharepath);
}

} // namespace

FileShareMsgTableModel::FileShareMsgTableModel(QSqlDatabase db, QObject *parent)
    : CSqlTableModel(QStringLiteral("filesharemsg"), db, parent)
{
    EKSDK_NAMESPACE::EkLoggerManager::getInstance()->addDestination(
        QStringLiteral("eksdk.log"), { QStringLiteral("FileShareMsgTableModel") }, EKSDK_NAMESPACE::Trace);
}

FileShareMsgTableModel::~FileShareMsgTableModel() = default;

QHash<int, QByteArray> FileShareMsgTableModel::roleNames() const
{
    static const QHash<int, QByteArray> names {
        { IdRole, "id" },
        { LoginEkidRole, "loginekid" },
        { OrgIdRole, "orgid" },
        { FileNameRole, "filename" },
        { SuffixRole, "suffix" },
        { FileRemoteNameRole, "fileremotename" },
        { FilePathRole, "filepath" },
        { EditDateRole, "editdate" },
        { TotalSizeRole, "totalsize" },
        { FileStateRole, "filestate" },
        { ShareUserRole, "shareuser" },
        { FileShareTypeRole, "filesharetype" },
        { CategoryRole, "category" },
        { SharePathRole, "sharepath" },
    };
    return names;
}

int FileShareMsgTableModel::addFileShareMsg(QVariantMap map)
{
    const auto text = [&map](const char *key) { return map.value(QLatin1String(key)).toString(); };
    // The map key is "remotename" though the column is fileremotename. A missing "filestate"
    // becomes 0, which is UploadDone, so a caller listing a new transfer has to pass -1 or -2.
    RoleMap row { { LoginEkidRole, ownEkid() }, { OrgIdRole, DataManager::getInstance()->orgId() },
        { FileNameRole, text("filename") }, { SuffixRole, text("suffix") }, { FileRemoteNameRole, text("remotename") },
        { FilePathRole, text("filepath") }, { EditDateRole, text("editdate") }, { TotalSizeRole, text("totalsize") },
        { FileStateRole, map.value(QStringLiteral("filestate")).toInt() }, { ShareUserRole, text("shareuser") },
        { FileShareTypeRole, map.value(QStringLiteral("filesharetype")).toInt() } };
    if (map.contains(QStringLiteral("category")))
        row.insert(CategoryRole, map.value(QStringLiteral("category")).toInt());
    // The presence of the key decides, not its value: a key holding a null text still means the
    // top of the space.
    if (map.contains(QStringLiteral("sharepath")))
        row.insert(SharePathRole, knownPath(text("sharepath")));
    return insertWithNewId(row);
}

void FileShareMsgTableModel::cleanFileShareMsgs()
{
    deleteOneRow({ { LoginEkidRole, ownEkid() }, { OrgIdRole, DataManager::getInstance()->orgId() } });
}

void FileShareMsgTableModel::cleanFileShareMsgById(int id)
{
    deleteOneRow(
        { { LoginEkidRole, ownEkid() }, { OrgIdRole, DataManager::getInstance()->orgId() }, { IdRole, id } });
}

// Running transfers look the same as abandoned ones here, so this has to run before new transfers
// are listed, or they are marked failed too.
int FileShareMsgTableModel::failListed(const QString &at)
{
    const QString own = ownEkid();
    const QString org = DataManager::getInstance()->orgId();
    const int listed = firstValue(QStringLiteral("select count(*) from filesharemsg where loginekid = ? and orgid = ? "
                                                 "and filestate in (?, ?)"),
        { own, org, int(Listed), int(ListedDownload) })
                           .toInt();
    if (listed == 0)
        return 0;
    // The values are bound by position: the date, the three of the case, then those of the where
    // clause. -1 becomes 5, and the else branch can only meet -2, which becomes 6.
    const bool ok = writeStatement(
        QStringLiteral("update filesharemsg set editdate = ?, filestate = case filestate when ? then ? else ? end "
                       "where loginekid = ? and orgid = ? and filestate in (?, ?)"),
        { at, int(Listed), int(UploadFailed), int(DownloadFailed), own, org, int(Listed), int(ListedDownload) });
    return ok ? listed : 0;
}

bool FileShareMsgTableModel::setOutcome(int id, int filestate, const QString &editdate)
{
    RoleMap values { { FileStateRole, filestate } };
    if (!editdate.isEmpty())
        values.insert(EditDateRole, editdate);
    // The organisation is not part of this filter, so an outcome still reaches its row when the
    // current organisation changed during the transfer.
    return updateOneRow(values, { { IdRole, id }, { LoginEkidRole, ownEkid() } });
}

bool FileShareMsgTableModel::setSharePath(int id, const QString &sharepath)
{
    return writeStatement(
        QStringLiteral("update filesharemsg set sharepath = ? where id = ? and loginekid = ? and orgid = ?"),
        { knownPath(sharepath), id, ownEkid(), DataManager::getInstance()->orgId() });
}

QVariantMap FileShareMsgTableModel::failedUpload(int id) const
{
    // A null and an empty sharepath both read as empty text, so targetknown carries the
    // difference: 0 for null, 1 for the top of the space.
    return firstRowByName(
        QStringLiteral("select filepath, shareuser, filesharetype, category, sharepath, "
                       "sharepath is not null as targetknown from filesharemsg "
                       "where id = ? and loginekid = ? and orgid = ? and filestate = ?"),
        { id, ownEkid(), DataManager::getInstance()->orgId(), int(UploadFailed) });
}
