/*
 * Fills the one tree model that QML shows with rows from the local file and folder tables, and
 * answers permission, count, name and existence questions. A listing replaces the whole tree,
 * either with one folder's content or with the files matching a selection. Permission checks read
 * the rows in that tree, so a listing has to be in place before they can grant ordinary users
 * anything. Counts and existence checks go straight to the tables and do not depend on what is
 * shown. Refreshing only sends requests through the service object and leaves the tree untouched
 * here.
 */
#include "filesharecontroller.h"

#include "cdatabase.h"
#include "circletablemodel.h"
#include "circleusertablemodel.h"
#include "core.h"
#include "datamanager.h"
#include "ekfileshare.h"
#include "ekutils.h"
#include "emptablemodel.h"
#include "filesharetablemodel.h"
#include "filesharethememodel.h"
#include "filesharetreemodel.h"
#include "foldersharetablemodel.h"

#include <QQmlEngine>

namespace {

const QString kNodeType = QStringLiteral("nodetype");
const QString kFile = QStringLiteral("file");
const QString kFolder = QStringLiteral("folder");

// The cast is unchecked, so the model registered as "emp" has to be an EmpTableModel. The result
// can be null, which getShareUserNameByEkid tests for.
EmpTableModel *empTable()
{
    return static_cast<EmpTableModel *>(CDatabase::getInstance()->getModel(QStringLiteral("emp")));
}

// A file of the listing as its row shows it: with its size as text ("sizetext").
QVariantMap fileRow(QVariantMap entry)
{
    // The map was passed by value, so these additions stay in the returned row and never reach the
    // caller's entry.
    entry.insert(kNodeType, kFile);
    entry.insert(QStringLiteral("sizetext"),
        EKSDK_NAMESPACE::EkUtils::getFileSize(entry.value(QStringLiteral("filesize")).toLongLong()));
    return entry;
}

} // namespace

// Rebuilds the tree for one folder, files first and folders after them, and collects the row ids
// of each kind in its own list. The ids come from two tables, so a file and a folder may share a
// number; the separate lists and the node type keep them apart.
void FileShareController::setCurrentShareModel(QString strRoomId, int sharetype, QString strPath)
{
    m_currentFiles.clear();
    m_currentFolders.clear();
    m_treeModel->clear();
    for (const QVariant &value : fileTable()->getFileShareInfoByPath(strRoomId, sharetype, strPath)) {
        const QVariantMap entry = fileRow(value.toMap());
        m_treeModel->appendRow(entry);
        m_currentFiles << entry.value(QStringLiteral("id")).toInt();
    }
    for (const QVariant &value : folderTable()->getFolderShareInfoByPath(strRoomId, sharetype, strPath)) {
        QVariantMap entry = value.toMap();
        entry.insert(kNodeType, kFolder);
        entry.insert(QStringLiteral("newfolder"), 0);
        m_treeModel->appendRow(entry);
        m_currentFolders << entry.value(QStringLiteral("id")).toInt();
    }
    // Emitted once, after both loops, so that listeners find the complete listing.
    emit fileShareImageChanged();
}

// Shows only files. The id lists of the last setCurrentShareModel call are left as they were.
void FileShareController::setSelectedModel(QString strRoomId, int sharetype, QString content)
{
    m_treeModel->clear();
    for (const QVariant &value : fileTable()->getSelectedFileInfo(strRoomId, sharetype, content))
        m_treeModel->appendRow(fileRow(value.toMap()));
    emit fileShareImageChanged();
}

QVariantList FileShareController::getCurrentShareFileList()
{
    return m_currentFiles;
}

QVariantList FileShareController::getCurrentShareFolderList()
{
    return m_currentFolders;
}

// Counts the top-level rows of the tree, folders included, whichever method filled it.
int FileShareController::getCurFileShareCount()
{
    return m_treeModel->rowCount();
}

// Empties the rows but keeps the model object, so pointers QML already holds stay valid. The
// circle category does nothing.
void FileShareController::delFileShareTreeModel(FSCategory category)
{
    if (category == FSOrg)
        m_treeModel->clear();
}

// The models stay the controller's: handed to QML without a parent they would be the script
// engine's, and its garbage collection would delete them under the controller.
QObject *FileShareController::getFileShareThemeModel()
{
    QQmlEngine::setObjectOwnership(m_themeModel, QQmlEngine::CppOwnership);
    return m_themeModel;
}

QObject *FileShareController::getFileShareTreeModel()
{
    QQmlEngine::setObjectOwnership(m_treeModel, QQmlEngine::CppOwnership);
    return m_treeModel;
}

void FileShareController::getItemList()
{
    m_fileShare->getItemlist();
}

void FileShareController::refreshAllmodel(FSCategory category)
{
    if (category != FSOrg)
        return;
    m_fileShare->getItemlist();
    downloadOrgFolderList(true, FSOrg);
    downloadFileInfo(true, QString(), 0, FSOrg);
}

QString FileShareController::getFileShareDownloadDir()
{
    return Core::getInstance()->getDefaultDir();
}

QString FileShareController::getShareUserNameByEkid(QString shareekid)
{
    EmpTableModel *emp = empTable();
    return emp ? emp->getEmpNameByEkid(shareekid) : QString();
}

// Allowed: nothing listed, an administrator of the organisation, the circle's administrator in
// its share; else every listed id must be a shown row of that kind shared by the account.
bool FileShareController::permitted(const QString &roomid, int sharetype, const QVariantList &ids, const QString &nodetype)
{
    if (ids.isEmpty() || DataManager::getInstance()->Administrator())
        return true;
    // Share type 4 is the circle's share, and only here does the room id matter.
    if (sharetype == 4 && circleUserTable()->loginEkidIsAdministrator(roomid, QString::number(DataManager::getInstance()->getMyself()->ekid)) == 1)
        return true;
    const QString account = QString::number(DataManager::getInstance()->getMyself()->ekid);
    for (const QVariant &id : ids) {
        // An id that is not in the current tree refuses the whole request. With ids 7 and 9, where
        // 7 is the account's own and 9 is not listed, the answer is false.
        const int row = m_treeModel->rowOfId(nodetype, id.toInt());
        if (row < 0)
            return false;
        const QVariantMap item = m_treeModel->data(m_treeModel->index(row, 0), FileShareTreeModel::ModelDataRole).toMap();
        if (item.value(QStringLiteral("shareekid")).toString() != account)
            return false;
    }
    return true;
}

bool FileShareController::getShareFilePermission(QString strRoomid, QVariantList list, int sharetype)
{
    return permitted(strRoomid, sharetype, list, kFile);
}

bool FileShareController::multiFolderManagerPermission(QString strRoomid, int sharetype, QVariantList list)
{
    return permitted(strRoomid, sharetype, list, kFolder);
}

int FileShareController::getFileCountBySharePath(QString strRoomid, int sharetype, QString parentId)
{
    return fileTable()->countFiles(strRoomid, sharetype, parentId)
        + folderTable()->countFolders(strRoomid, sharetype, parentId);
}

// Sums files and folders over the ticked folders: one with 3 files and 1 folder plus one with 2
// files gives 6. An empty list gives 0.
int FileShareController::multiFolderContainCount(QString strRoomid, int sharetype, QVariantList list)
{
    int count = 0;
    for (const QVariant &id : list) {
        const QString shareid = folderTable()->getFolderInfoById(id.toInt()).value(QStringLiteral("shareid")).toString();
        count += getFileCountBySharePath(strRoomid, sharetype, shareid);
    }
    return count;
}

QString FileShareController::getCurPathNameByPathId(QString sharepathid)
{
    return folderTable()->folderPath(sharepathid);
}

bool FileShareController::existFolder(QString strRoomId, int sharetype, QString strDirName, QString parentId)
{
    return folderTable()->existFolder(strRoomId, sharetype, strDirName, parentId);
}

bool FileShareController::existFileName(QString strRoomId, int sharetype, QString strFileName, QString parentid)
{
    return fileTable()->existFileName(strRoomId, sharetype, strFileName, parentid);
}

void FileShareController::delFileShareTableRecord(QString strRoomId, int sharetype)
{
    fileTable()->delFileShareTableRecord(strRoomId, sharetype);
}
