#include "userlistwidget.h"

#include "core.h"
#include "datamanager.h"
#include "mysortmodel.h"
#include "mytreeview.h"
#include "orgarchcontroller.h"
#include "orgcrmrelatedcontroller.h"
#include "orgmanagewidget.h"
#include "treemodel.h"
#include "userlistitemdelegate.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {
const QString Dept = QStringLiteral("dept");
const QString Emp = QStringLiteral("emp");
const QString Org = QStringLiteral("org");
const QString Crm = QStringLiteral("crm");
} // namespace

UserListWidget::UserListWidget(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    m_proxy = new MySortModel(this);
    m_proxy->setSourceModel(Core::getInstance()->getTreeModel());

    m_treeView = new MyTreeView(this);
    m_treeView->setItemDelegate(new UserListItemDelegate(m_treeView));
    m_treeView->setModel(m_proxy);
    m_treeView->hideHeader(true);

    m_manage = new OrgManageWidget(this);
    m_manage->setManaging(OrgArchController::getInstance()->getUserType() == 0);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("directoryStatus"));
    m_status->setTextFormat(Qt::PlainText);
    m_status->setWordWrap(true);
    m_status->setStyleSheet(QStringLiteral("QLabel { color: #d9534f; background: #fdf2f2; padding: 6px; }"));
    showDirectoryProblem();

    layout->addWidget(m_status);
    layout->addWidget(m_treeView);
    layout->addWidget(m_manage);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    setContentsMargins(0, 0, 0, 0);

    m_treeView->setObjectName(QStringLiteral("userTreeView"));
    m_treeView->setContextMenuPolicy(Qt::CustomContextMenu);
    m_treeView->setFocusPolicy(Qt::NoFocus);
    m_treeView->setMouseTracking(true);

    connect(m_treeView, &QTreeView::doubleClicked, this, &UserListWidget::slot_onDoubleClick);
    connect(m_treeView, &QTreeView::expanded, this, &UserListWidget::slot_onDoubleClick);
    connect(m_treeView, &QTreeView::clicked, this, &UserListWidget::slot_onClick);
    connect(m_treeView, &QTreeView::customContextMenuRequested, this,
        &UserListWidget::slot_onCustomContextMenuRequested);
    connect(m_manage, &OrgManageWidget::sig_createDept, this, &UserListWidget::slot_onCreateDeptClicked);
    connect(m_manage, &OrgManageWidget::sig_createEmp, this, &UserListWidget::slot_onCreateEmpClicked);
    connect(m_manage, &OrgManageWidget::sig_organization, Core::getInstance(), &Core::organizationClicked);
    connect(m_manage, &OrgManageWidget::sig_newOrganization, Core::getInstance(), &Core::newOrganizationClicked);
    // unpaired: the directory's loading changed, shown while it lasts.
    connect(OrgArchController::getInstance(), &OrgArchController::directoryProblemChanged, this,
        &UserListWidget::showDirectoryProblem);
    // unpaired: a list refresh: a customer added, wherever that was asked.
    connect(OrgCrmRelatedController::getInstance(), &OrgCrmRelatedController::customerAdded, this,
        &UserListWidget::slot_onCustomerAdded);
    // unpaired: a list refresh: a customer renamed, wherever that was asked.
    connect(OrgCrmRelatedController::getInstance(), &OrgCrmRelatedController::customerRenamed, this,
        &UserListWidget::slot_onCustomerRenamed);
    // The customers group is built again row by row: the kept customer is selected once it is done.
    connect(m_proxy, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex &parent) {
        if (!m_shownCustomer.isEmpty() && parent.isValid() && parent == customerGroup())
            QMetaObject::invokeMethod(this, &UserListWidget::selectShownCustomer, Qt::QueuedConnection);
        // Rows come one by one with their data after them: the departments are looked at once
        // the whole level is there.
        if (!m_reopenAsked && !m_openDepartments.isEmpty()) {
            m_reopenAsked = true;
            QMetaObject::invokeMethod(this, &UserListWidget::reopenDepartments, Qt::QueuedConnection);
        }
    });
    connect(m_treeView, &QTreeView::expanded, this, [this](const QModelIndex &index) {
        if (isDepartment(index))
            m_openDepartments.insert(index.data(TreeModel::DeptNoRole).toString());
    });
    connect(m_treeView, &QTreeView::collapsed, this, [this](const QModelIndex &index) {
        if (isDepartment(index))
            m_openDepartments.remove(index.data(TreeModel::DeptNoRole).toString());
    });

    m_treeView->expand(m_proxy->index(1, 0));
}

UserListWidget::~UserListWidget() = default;

void UserListWidget::showDirectoryProblem()
{
    const QString problem = OrgArchController::getInstance()->directoryProblem();
    m_status->setText(problem);
    m_status->setVisible(!problem.isEmpty());
}

QModelIndex UserListWidget::sourceOf(const QModelIndex &index) const
{
    return m_proxy->mapToSource(index);
}

QString UserListWidget::ownEkid()
{
    const auto *myself = DataManager::getInstance()->getMyself();
    return myself && myself->ekid ? QString::number(myself->ekid) : QString();
}

void UserListWidget::slot_onClick(QModelIndex index)
{
    const QString nodeType = index.data(TreeModel::NodeTypeRole).toString();
    const QString modelType = index.data(TreeModel::ModelTypeRole).toString();
    m_shownCustomer = nodeType == Emp && index.data(TreeModel::ItemTypeRole).toString() == Crm
        ? index.data(TreeModel::UserIdRole).toString()
        : QString();
    if (index != m_lastClicked) {
        m_lastClicked = index;
        if (nodeType == Emp && index.data(TreeModel::ItemTypeRole).toString() == Org)
            emit sigSelect(DataManager::getInstance()->orgId().toInt(),
                index.data(TreeModel::ContactEkidRole).toString());
    }
    if ((nodeType == Dept && modelType != QLatin1String("2")) || modelType == QLatin1String("1")) {
        if (m_treeView->isExpanded(index)) {
            m_treeView->collapse(index);
        } else {
            OrgArchController::getInstance()->openTreeModel(index.data(TreeModel::DeptNoRole).toString(), sourceOf(index));
            m_treeView->expand(index);
        }
    } else if (modelType == QLatin1String("0") || modelType == QLatin1String("2")) {
        m_treeView->setExpanded(index, !m_treeView->isExpanded(index));
    }
}

void UserListWidget::slot_onDoubleClick(QModelIndex index)
{
    const QString nodeType = index.data(TreeModel::NodeTypeRole).toString();
    if (nodeType == Dept && index.data(TreeModel::ModelTypeRole).toString() != QLatin1String("2")) {
        OrgArchController::getInstance()->openTreeModel(index.data(TreeModel::DeptNoRole).toString(), sourceOf(index));
    } else if (nodeType == Emp && index.data(TreeModel::ItemTypeRole).toString() == Org) {
        emit doubleClickEmployer(index.data(TreeModel::ContactEkidRole).toString(),
            index.data(TreeModel::ContactNameRole).toString(), false, false, QString());
    } else if (nodeType == QLatin1String("device")) {
        const QString platform = index.data(TreeModel::PlatformRole).toString();
        if (platform == QLatin1String("-1"))
            OrgArchController::getInstance()->openMyPhoneView();
        else if (platform == QLatin1String("5"))
            OrgArchController::getInstance()->openMyColoudDiskView(ownEkid(), QStringLiteral("5"));
        else
            emit doubleClickEmployer(ownEkid(), index.data(TreeModel::NameRole).toString(), false, false,
                index.data(TreeModel::UuidRole).toString());
    }
}

bool UserListWidget::isDepartment(const QModelIndex &index)
{
    return index.data(TreeModel::NodeTypeRole).toString() == Dept && index.data(TreeModel::ItemTypeRole).toString() == Org
        && !index.data(TreeModel::DeptNoRole).toString().isEmpty();
}

void UserListWidget::reopenDepartments()
{
    m_reopenAsked = false;
    QList<QModelIndex> shown { QModelIndex() };
    while (!shown.isEmpty()) {
        const QModelIndex parent = shown.takeFirst();
        for (int row = 0; row < m_proxy->rowCount(parent); ++row) {
            const QModelIndex child = m_proxy->index(row, 0, parent);
            if (m_treeView->isExpanded(child)) {
                shown.append(child);
            } else if (isDepartment(child) && m_openDepartments.contains(child.data(TreeModel::DeptNoRole).toString())) {
                // Its rows are built by the expansion; their departments are looked at then.
                m_treeView->expand(child);
            }
        }
    }
}

QModelIndex UserListWidget::customerGroup() const
{
    for (int row = 0; row < m_proxy->rowCount(); ++row) {
        const QModelIndex group = m_proxy->index(row, 0);
        if (group.data(TreeModel::ItemTypeRole).toString() == Crm)
            return group;
    }
    return QModelIndex();
}

// The user's new customer is shown: its group opened, the customer selected.
void UserListWidget::slot_onCustomerAdded(const QString &crmuserid)
{
    m_shownCustomer = crmuserid;
    const QModelIndex group = customerGroup();
    if (group.isValid())
        m_treeView->expand(group);
    selectShownCustomer();
}

void UserListWidget::slot_onCustomerRenamed(const QString &from, const QString &to)
{
    if (m_shownCustomer == from)
        m_shownCustomer = to;
}

void UserListWidget::selectShownCustomer()
{
    const QModelIndex group = customerGroup();
    for (int row = 0; group.isValid() && row < m_proxy->rowCount(group); ++row) {
        const QModelIndex customer = m_proxy->index(row, 0, group);
        if (customer.data(TreeModel::UserIdRole).toString() == m_shownCustomer) {
            m_treeView->setCurrentIndex(customer);
            m_treeView->scrollTo(customer);
            return;
        }
    }
}

void UserListWidget::slot_onCustomContextMenuRequested(QPoint point)
{
    const QModelIndex index = m_treeView->indexAt(point);
    if (!index.isValid())
        return;
    const QString nodeType = index.data(TreeModel::NodeTypeRole).toString();
    const QString modelType = index.data(TreeModel::ModelTypeRole).toString();
    const QString itemType = index.data(TreeModel::ItemTypeRole).toString();
    const QString deptNo = index.data(TreeModel::DeptNoRole).toString();
    OrgArchController *org = OrgArchController::getInstance();
    const bool experience = org->getIsExperience();
    const bool manage = experience || org->getUserType() == 0 || itemType == Crm;
    Core *core = Core::getInstance();
    if (nodeType == Dept || modelType == QLatin1String("1")) {
        core->onDeptArchMenu(manage, experience, itemType, deptNo);
    } else if (nodeType == Emp && (itemType == Org || itemType == Crm)) {
        const QString number = itemType == Org ? index.data(TreeModel::ContactEkidRole).toString()
                                               : index.data(TreeModel::UserIdRole).toString();
        core->onEmpArchMenu(manage, experience, itemType, deptNo, number,
            index.data(TreeModel::ContactPhoneRole).toString(), index.data(TreeModel::UserTypeRole).toInt());
    }
}

void UserListWidget::slot_onCreateDeptClicked()
{
    emit Core::getInstance()->newDeptClicked(QString());
}

void UserListWidget::slot_onCreateEmpClicked()
{
    emit Core::getInstance()->newEmpClicked(QString());
}
