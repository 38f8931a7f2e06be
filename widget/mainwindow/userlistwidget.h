#pragma once

#include <QPersistentModelIndex>
#include <QPoint>
#include <QSet>
#include <QWidget>

class MySortModel;
class QLabel;
class MyTreeView;
class OrgManageWidget;

// The organisation tree of the middle column: the user's devices, the organisation's departments
// and members (paged), the customers. A click shows a colleague's card, a double click asks for
// a chat, the right button opens the shell's menus. The departments the user opened stay open when
// a change of the directory builds the tree again.
class UserListWidget : public QWidget
{
    Q_OBJECT

public:
    explicit UserListWidget(QWidget *parent = nullptr);
    ~UserListWidget() override;

    MyTreeView *treeView() const { return m_treeView; }
    MySortModel *proxy() const { return m_proxy; }
    OrgManageWidget *manageWidget() const { return m_manage; }
    // Above the tree: what keeps the directory from loading, hidden while nothing does.
    QLabel *directoryStatus() const { return m_status; }

signals:
    void sigSelect(int nOrgId, QString strEkid);
    void doubleClickEmployer(QString ekid, QString name, bool expand, bool isIncomming, QString uuid);

public slots:
    void slot_onDoubleClick(QModelIndex index);
    void slot_onClick(QModelIndex index);
    void slot_onCustomContextMenuRequested(QPoint point);
    void slot_onCreateDeptClicked();
    void slot_onCreateEmpClicked();
    void slot_onCustomerAdded(const QString &crmuserid);
    void slot_onCustomerRenamed(const QString &from, const QString &to);

private:
    QModelIndex sourceOf(const QModelIndex &index) const;
    QModelIndex customerGroup() const;
    void selectShownCustomer();
    static QString ownEkid();
    static bool isDepartment(const QModelIndex &index);
    // Opens again, level by level, the departments the user left open.
    void reopenDepartments();
    void showDirectoryProblem();


    MyTreeView *m_treeView = nullptr;
    MySortModel *m_proxy = nullptr;
    OrgManageWidget *m_manage = nullptr;
    QLabel *m_status = nullptr;
    QPersistentModelIndex m_lastClicked;
    // The customer kept selected while the customers group is built again; empty when none.
    QString m_shownCustomer;
    // The department numbers of the open departments, and a reopening asked for.
    QSet<QString> m_openDepartments;
    bool m_reopenAsked = false;
};
