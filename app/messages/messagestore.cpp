#include "messagestore.h"

#include "cdatabase.h"
#include "datamanager.h"
#include "emptablemodel.h"
#include "msgrecordtablemodel.h"

#include <QDir>
#include <QDirIterator>
#include <QUrl>

namespace MessageStore {

QString orgId()
{
    const QString id = DataManager::getInstance()->orgId();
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

FolderContents folderContents(const QString &path)
{
    FolderContents contents;
    QDirIterator entries(path, QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        entries.next();
        const QFileInfo entry = entries.fileInfo();
        if (entry.isSymLink() || !(entry.isFile() || entry.isDir()))
            ++contents.leftOut;
        else if (entry.isFile())
            contents.size += entry.size();
    }
    return contents;
}

} // namespace MessageStore
