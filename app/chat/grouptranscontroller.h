#pragma once

#include "eksingleton.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

// Group sending: the colleagues and departments ticked in the group-sending view, which the
// selection tree shows as ticked and to which a group send goes.
class GroupTransController : public QObject, public EkSingleton<GroupTransController>
{
    Q_OBJECT
    friend class EkSingleton<GroupTransController>;

public:
    ~GroupTransController() override;

    Q_INVOKABLE bool isEmpSelected(QString ekid);
    Q_INVOKABLE bool isDeptSelected(QString deptno);
    // Replaces the ticked colleagues by every stored employee (all) or by list; their number.
    Q_INVOKABLE int getSelectedCount(bool all, QList<QString> list);
    // Replaces the ticked departments by every stored department (all) or by list.
    Q_INVOKABLE void getSelectedDept(bool all, QList<QString> list);
    Q_INVOKABLE QStringList getSelectedEmp();

private:
    explicit GroupTransController(QObject *parent = nullptr);

    QStringList m_selectedEmps;
    QStringList m_selectedDepts;
};
