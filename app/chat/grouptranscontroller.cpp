#include "grouptranscontroller.h"

#include "cdatabase.h"
#include "datamanager.h"
#include "depttablemodel.h"
#include "emptablemodel.h"
#include "messagestore.h"

GroupTransController::GroupTransController(QObject *parent)
    : QObject(parent)
{
}

GroupTransController::~GroupTransController() = default;

bool GroupTransController::isEmpSelected(QString ekid)
{
    return m_selectedEmps.contains(ekid);
}

bool GroupTransController::isDeptSelected(QString deptno)
{
    return m_selectedDepts.contains(deptno);
}

int GroupTransController::getSelectedCount(bool all, QList<QString> list)
{
    m_selectedEmps = list;
    if (all) {
        m_selectedEmps.clear();
        if (EmpTableModel *employees = MessageStore::empModel())
            for (const QVariant &employee : employees->getAllEmpList())
                m_selectedEmps.append(employee.toMap().value(QStringLiteral("ekid")).toString());
    }
    return m_selectedEmps.size();
}

void GroupTransController::getSelectedDept(bool all, QList<QString> list)
{
    m_selectedDepts = list;
    if (!all)
        return;
    m_selectedDepts.clear();
    if (auto *depts = qobject_cast<DeptTableModel *>(CDatabase::getInstance()->getModel(QStringLiteral("dept"))))
        for (const QVariant &dept : depts->getAllDept(DataManager::getInstance()->orgId()))
            m_selectedDepts.append(dept.toMap().value(QStringLiteral("deptno")).toString());
}

QStringList GroupTransController::getSelectedEmp()
{
    return m_selectedEmps;
}
