#pragma once

#include <QWidget>

class QPushButton;

// The bar under the organisation tree: the organisation's window and a new organisation for
// everyone; adding a department or a member for the administrator.
class OrgManageWidget : public QWidget
{
    Q_OBJECT

public:
    explicit OrgManageWidget(QWidget *parent = nullptr);
    ~OrgManageWidget() override;

    QPushButton *deptButton() const { return m_dept; }
    QPushButton *empButton() const { return m_emp; }
    // Shows or hides the administrator's buttons.
    void setManaging(bool managing);

signals:
    void sig_createDept();
    void sig_createEmp();
    void sig_organization();
    void sig_newOrganization();

private:
    QPushButton *m_dept = nullptr;
    QPushButton *m_emp = nullptr;
    QPushButton *m_organization = nullptr;
    QPushButton *m_newOrganization = nullptr;
};
