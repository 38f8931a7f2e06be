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

qint64 folderSize(const QString &path)
{
    qint64 total = 0;
    QDirIterator entries(path, QDir::Files, QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        entries.next();
        total += entries.fileInfo().size();
    }
    return total;
}

} // namespace MessageStore
