#pragma once

#include <QWidget>

class QPushButton;

// The administrator's bar under the organisation tree: add a department, add a member.
class OrgManageWidget : public QWidget
{
    Q_OBJECT

public:
    explicit OrgManageWidget(QWidget *parent = nullptr);
    ~OrgManageWidget() override;

    QPushButton *deptButton() const { return m_dept; }
    QPushButton *empButton() const { return m_emp; }

signals:
    void sig_createDept();
    void sig_createEmp();

private:
    QPushButton *m_dept = nullptr;
    QPushButton *m_emp = nullptr;
};
