#include "messagestore.h"

#include "cdatabase.h"
#include "datamanager.h"
#include "emptablemodel.h"
#include "msgrecordtablemodel.h"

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
    auto *emp = qobject_cast<EmpTableModel *>(CDatabase::getInstance()->getModel(QStringLiteral("emp")));
    return emp ? emp->getEmpNameByEkid(ekid) : QString();
}

MsgRecordTableModel *recordModel()
{
    return qobject_cast<MsgRecordTableModel *>(CDatabase::getInstance()->getModel(QStringLiteral("msgrecord")));
}

} // namespace MessageStore
