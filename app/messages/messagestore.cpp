/*
 * Gives the message code its view of the session, and a few helpers for names, paths and folders.
 * Account and organisation are asked of DataManager at each call, so nothing is cached here. Names
 * are looked up through models that CDatabase hands out by table name, and a missing model leads
 * to an empty name.
 */
#include "messagestore.h"

#include "cdatabase.h"
#include "datamanager.h"
#include "emptablemodel.h"
#include "msgrecordtablemodel.h"

#include <QDir>
#include <QUrl>

namespace MessageStore {

QString orgId()
{
    const QString id = DataManager::getInstance()->orgId();
    // A null QString would be bound as SQL NULL, and "orgid = NULL" matches no row.
    return id.isNull() ? QStringLiteral("") : id;
}

QString ownEkid()
{
    const uint own = DataManager::getInstance()->getMyself()->ekid;
    return own == 0 ? QString() : QString::number(own);
}

QString employeeName(const QString &ekid)
{
    EmpTableModel *emp = empModel();
    return emp ? emp->getEmpNameByEkid(ekid) : QString();
}

QString knownName(const QString &ekid)
{
    const QString name = employeeName(ekid);
    if (!name.isEmpty())
        return name;
    MsgRecordTableModel *records = recordModel();
    return records ? records->storedNameOf(ekid) : QString();
}

MsgRecordTableModel *recordModel()
{
    return qobject_cast<MsgRecordTableModel *>(CDatabase::getInstance()->getModel(QStringLiteral("msgrecord")));
}

EmpTableModel *empModel()
{
    return qobject_cast<EmpTableModel *>(CDatabase::getInstance()->getModel(QStringLiteral("emp")));
}

QString localPathOf(const QString &fileUrl)
{
    const QUrl url(fileUrl);
    return url.isLocalFile() ? url.toLocalFile() : fileUrl;
}

namespace {

// Adds the folder's entries to contents, its visible plain sub-folders walked too.
void addFolder(const QString &path, FolderContents &contents)
{
    // Hidden and System are asked for so that such entries can be counted as left out.
    // NoDotAndDotDot keeps the folder itself and its parent from being walked or counted.
    const QFileInfoList entries
        = QDir(path).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        // A hidden entry counts once, a hidden folder with what it holds.
        if (entry.isHidden() || entry.isSymLink() || !(entry.isFile() || entry.isDir()))
            ++contents.leftOut;
        else if (entry.isDir())
            addFolder(entry.absoluteFilePath(), contents);
        else
            contents.size += entry.size();
    }
}

} // namespace

FolderContents folderContents(const QString &path)
{
    FolderContents contents;
    addFolder(path, contents);
    return contents;
}

} // namespace MessageStore
