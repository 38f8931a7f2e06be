#pragma once

#include <QWidget>

class QPushButton;

// The bar under the organisation tree: the organisation's window and a new organisation for
// everyone; adding a department or a member for the administrator. Its buttons take their texts'
// sizes: in a column too narrow for one row (a larger desktop font) they go in two.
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
    // Whether the buttons stand in one row.
    bool oneRow() const { return m_oneRow; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

signals:
    void sig_createDept();
    void sig_createEmp();
    void sig_organization();
    void sig_newOrganization();

private:
    // One row when the width holds the buttons side by side, else two.
    void arrange();
    int oneRowWidth() const;

    QPushButton *m_dept = nullptr;
    QPushButton *m_emp = nullptr;
    QPushButton *m_organization = nullptr;
    QPushButton *m_newOrganization = nullptr;
    class QGridLayout *m_grid = nullptr;
    bool m_oneRow = true;
    bool m_arranged = false;
};
