/*
 * Announces files, file records and folders to the service and asks it for listings. Each upload
 * request wraps one item in the same "data" list; circle requests name a circle id, while the
 * organisation's file requests carry the organisation id. File announcements meet in announce,
 * which checks the local table for the same content and notes what is pending in m_announcements
 * before the request leaves. Listing requests start from a stored cursor that counts in days, or
 * from 0 for a full listing.
 */
#include "filesharecontroller.h"

#include "cdatabase.h"
#include "datamanager.h"
#include "ekfileshare.h"
#include "enterprisetablemodel.h"
#include "filesharetablemodel.h"
#include "filesharetreemodel.h"
#include "foldersharetablemodel.h"

namespace {

// A day has 24 * 60 * 60 = 86400 seconds, and the cursors count in days.
const double kOneSecond = 1.0 / 86400.0;

EnterpriseTableModel *enterprise()
{
    // The cast is unchecked: the model registered under this name has to be an
    // EnterpriseTableModel.
    return static_cast<EnterpriseTableModel *>(CDatabase::getInstance()->getModel(QStringLiteral("enterprise")));
}

// Wraps the item as the single element of a list: { md5: x } becomes { data: [ { md5: x } ] }.
QVariantMap envelope(const QVariantMap &item)
{
    return { { QStringLiteral("data"), QVariantList { item } } };
}

QString firstUser(const QVariantList &sharelist)
{
    // An empty share list gives an empty string, since value(0) then yields an invalid variant and
    // not a failed access.
    return sharelist.value(0).toMap().value(QStringLiteral("user")).toString();
}

// The cursor less one second, so that entries stamped in the cursor's second come again.
double since(double cursor)
{
    // Zero asks for everything and must stay zero rather than turn negative. A cursor of 45000.5
    // becomes about 45000.499988.
    return cursor == 0.0 ? 0.0 : cursor - kOneSecond;
}

} // namespace

// The room of a share space: the organisation's, the own account's, or the one the share list names.
QString FileShareController::spaceRoom(int sharetype, const QVariantList &sharelist)
{
    // Types 1, 3 and 5 ignore the share list, so callers may leave it empty for them.
    if (sharetype == 1)
        return DataManager::getInstance()->orgId();
    if (sharetype == 3 || sharetype == 5)
        return ownText();
    return firstUser(sharelist);
}

// Announces a file that no transfer of this run stands behind, so msgid and editdate keep their
// defaults; announceFinished is the caller that fills them. The result of announce is dropped
// here, and a file already stored shows only through unUploadFileInfo.
void FileShareController::uploadFileInfo(QString strShareEkid, QString strRemoteName, qlonglong filesize,
    QString strFileName, QString strCreateDate, int sharetype, QVariantList sharelist, int edittype,
    QString sharepath, FSCategory category)
{
    Announcement pending;
    pending.family = category == FSCircle ? FSCircle : FSOrg;
    pending.edittype = edittype;
    pending.md5 = strRemoteName;
    pending.fileName = strFileName;
    announce(pending, strShareEkid, filesize, strCreateDate, sharetype, sharelist, sharepath);
}

// Returns false when a new file is already stored, in which case nothing is sent and no answer
// will come; true once the request is handed over. announceFinished relies on this to decide
// whether a record stays open.
bool FileShareController::announce(const Announcement &pending, const QString &shareEkid, qlonglong filesize,
    const QString &createDate, int sharetype, const QVariantList &sharelist, const QString &sharepath)
{
    const QString org = DataManager::getInstance()->orgId();
    if (pending.edittype == 0) {
        const QString room = spaceRoom(sharetype, sharelist);
        using R = FileShareTableModel;
        // Neither the file name nor the folder is part of the key: the same content from the same
        // sharer in the same room counts as stored even under another name or path.
        const CSqlTableModel::RoleMap stored = fileTable()->selectOneRow({ R::FileNameRole },
            { { R::LoginEkidRole, QString::number(DataManager::getInstance()->getMyself()->ekid) }, { R::OrgIdRole, org },
                { R::ShareEkidRole, shareEkid.toLongLong() }, { R::ShareTypeRole, sharetype },
                { R::Md5Role, FileShareTableModel::nonNull(pending.md5) }, { R::RoomIdRole, FileShareTableModel::nonNull(room) } });
        if (!stored.isEmpty()) {
            // Carries the announced name first, then the name the content is stored under.
            emit unUploadFileInfo(pending.fileName, stored.value(R::FileNameRole).toString());
            return false;
        }
    }
    QVariantMap item { { QStringLiteral("md5"), pending.md5 }, { QStringLiteral("filesize"), filesize },
        { QStringLiteral("filename"), pending.fileName }, { QStringLiteral("createdate"), createDate } };
    // Noted before the request goes out, so that the entry is there however soon the answer comes.
    m_announcements << pending;
    if (pending.family == FSCircle) {
        // A circle request carries just the four basic fields; its circle is the first user of the
        // share list, and type, path and edittype do not travel.
        m_fileShare->uploadFileinfo(QVariantMap { { QStringLiteral("fileinfo"), envelope(item) },
            { QStringLiteral("circleid"), firstUser(sharelist) } });
        return true;
    }
    item.insert(QStringLiteral("shareekid"), shareEkid.toInt());
    item.insert(QStringLiteral("sharetype"), sharetype);
    item.insert(QStringLiteral("edittype"), pending.edittype);
    item.insert(QStringLiteral("sharelist"), sharelist);
    item.insert(QStringLiteral("path"), sharepath);
    // A new file goes out in the own account's name, any other edittype in the name of the account
    // that shared the file.
    const uint ekid = pending.edittype == 0 ? DataManager::getInstance()->getMyself()->ekid : shareEkid.toUInt();
    m_fileShare->uploadOrgFileinfo(QVariantMap { { QStringLiteral("fileinfo"), envelope(item) },
        { QStringLiteral("ekid"), ekid }, { QStringLiteral("orgid"), org } });
    return true;
}

void FileShareController::uploadFileInfos(
    QString strRoomid, QVariantList list, int sharetype, int edittype, FSCategory category)
{
    // Types 2, 3 and 4 name the room as the single user; other types go with an empty share list.
    QVariantList sharelist;
    if (sharetype == 2 || sharetype == 3 || sharetype == 4)
        sharelist << QVariantMap { { QStringLiteral("user"), strRoomid } };
    for (const QVariant &id : list) {
        // Ids are looked up in the tree model, so a file that is not in it at this moment is
        // skipped.
        const int row = m_treeModel->rowOfId(QStringLiteral("file"), id.toInt());
        if (row < 0)
            continue;
        const QVariantMap file = m_treeModel->index(row, 0).data(FileShareTreeModel::ModelDataRole).toMap();
        uploadFileInfo(file.value(QStringLiteral("shareekid")).toString(), file.value(QStringLiteral("md5")).toString(),
            file.value(QStringLiteral("filesize")).toLongLong(), file.value(QStringLiteral("filename")).toString(),
            file.value(QStringLiteral("createdate")).toString(), sharetype, sharelist, edittype, QString(), category);
    }
}

// The record goes under "fileinfo", which this library's facade reads, and under "filerecord".
void FileShareController::uploadFileRecord(QString strRoomId, QString strRemoteName, qlonglong filesize,
    QString strFileName, QString strCreateDate, int sharetype, QVariantList sharelist, int edittype,
    QString sharepath, FSCategory category)
{
    QVariantMap item { { QStringLiteral("md5"), strRemoteName }, { QStringLiteral("filesize"), filesize },
        { QStringLiteral("filename"), strFileName }, { QStringLiteral("createdate"), strCreateDate } };
    QVariantMap request;
    // Here the circle is the room id itself, not the first user of the share list as in announce.
    if (category == FSCircle) {
        request.insert(QStringLiteral("circleid"), strRoomId);
    } else {
        item.insert(QStringLiteral("sharetype"), sharetype);
        item.insert(QStringLiteral("sharelist"), sharelist);
        item.insert(QStringLiteral("edittype"), edittype);
        item.insert(QStringLiteral("path"), sharepath);
        request.insert(QStringLiteral("orgid"), DataManager::getInstance()->orgId());
    }
    request.insert(QStringLiteral("fileinfo"), envelope(item));
    request.insert(QStringLiteral("filerecord"), envelope(item));
    if (category == FSCircle)
        m_fileShare->uploadFileRecord(request);
    else
        m_fileShare->uploadOrgFileRecord(request);
}

void FileShareController::downloadFileInfo(bool isall, QString strRoomId, int sharetype, FSCategory category)
{
    // Circles have no stored cursor here: the start is the last edit date the file table holds for
    // the circle.
    if (category == FSCircle) {
        m_fileShare->downloadFilelist(QVariantMap { { QStringLiteral("circleid"), strRoomId },
            { QStringLiteral("datetime"), fileTable()->getEditLastDate(1, strRoomId) } });
        return;
    }
    // The stored cursor is reset too, so a partial request made before it moves on also starts at
    // 0.
    if (isall)
        enterprise()->updateFileShareLastDate(0.0);
    const double datetime = isall ? 0.0 : since(enterprise()->getFileShareLastDate());
    m_fileShare->downloadOrgFilelist(QVariantMap { { QStringLiteral("datetime"), datetime },
        { QStringLiteral("orgid"), DataManager::getInstance()->orgId() }, { QStringLiteral("sharetype"), sharetype } });
}

void FileShareController::downloadOrgFolderList(bool isall, FSCategory category)
{
    // Other categories send no request and leave the folder cursor as it is.
    if (category != FSOrg)
        return;
    if (isall)
        enterprise()->updateFolderShareLastDate(0.0);
    const double datetime = isall ? 0.0 : since(enterprise()->getFolderShareLastDate());
    m_fileShare->downloadFolderlist(QVariantMap { { QStringLiteral("datetime"), datetime },
        { QStringLiteral("orgid"), DataManager::getInstance()->orgId() } });
}

// Folder id and parent id travel inside the share list entry, where folderRecordAnswered also
// looks for them. A folder that is to be created goes with edittype 0 and an empty id, as
// continueFolderUploads does it; the id comes with the answer.
void FileShareController::sendFolderRecord(const QString &roomId, int sharetype, int edittype,
    const QString &folderName, const QString &shareId, const QString &parentId)
{
    const QVariantMap item { { QStringLiteral("edittype"), edittype }, { QStringLiteral("sharetype"), sharetype },
        { QStringLiteral("path"), folderName }, { QStringLiteral("shareekid"), ownText() },
        { QStringLiteral("sharelist"),
            QVariantList { QVariantMap { { QStringLiteral("parentid"), parentId }, { QStringLiteral("user"), roomId },
                { QStringLiteral("id"), shareId } } } } };
    m_fileShare->uploadFolderInfo(QVariantMap { { QStringLiteral("fileinfo"), envelope(item) } });
}

void FileShareController::uploadOrgFolderInfo(QString strRoomId, int sharetype, int edittype, QString folderName,
    QString shareId, QString parentId, FSCategory category)
{
    Q_UNUSED(category)
    sendFolderRecord(strRoomId, sharetype, edittype, folderName, shareId, parentId);
}

void FileShareController::uploadOrgFolderInfos(
    QString strRoomId, QVariantList list, int sharetype, int edittype, FSCategory category)
{
    Q_UNUSED(category)
    for (const QVariant &id : list) {
        // Name, id and parent come from the folder table, so the caller's list needs only local
        // ids; one without a row is skipped.
        const QVariantMap folder = folderTable()->getFolderInfoById(id.toInt());
        if (folder.isEmpty())
            continue;
        sendFolderRecord(strRoomId, sharetype, edittype, folder.value(QStringLiteral("foldername")).toString(),
            folder.value(QStringLiteral("shareid")).toString(), folder.value(QStringLiteral("parentid")).toString());
    }
}
