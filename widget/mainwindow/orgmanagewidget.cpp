#include "orgmanagewidget.h"

#include <QHBoxLayout>
#include <QPixmap>
#include <QPushButton>

OrgManageWidget::OrgManageWidget(QWidget *parent)
    : QWidget(parent)
{
    setFixedHeight(40);
    const QPixmap add(QStringLiteral(":/qml/ekvo/images/crm_btn_add.png"));
    const auto newButton = [&](const QString &text, const QString &toolTip, const QString &name) {
        auto *button = new QPushButton(QIcon(add), text, this);
        button->setIconSize(add.size());
        button->setFlat(true);
        button->setToolTip(toolTip);
        button->setObjectName(name);
        button->setCursor(Qt::PointingHandCursor);
        return button;
    };
    m_dept = newButton(tr("部门"), tr("添加部门"), QStringLiteral("createDeptBtn"));
    m_emp = newButton(tr("人员"), tr("添加人员"), QStringLiteral("createEmpBtn"));
    m_organization = new QPushButton(tr("组织信息"), this);
    m_organization->setObjectName(QStringLiteral("organizationBtn"));
    m_newOrganization = new QPushButton(tr("创建组织"), this);
    m_newOrganization->setObjectName(QStringLiteral("newOrganizationBtn"));
    for (QPushButton *button : { m_organization, m_newOrganization }) {
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
    }
    auto *layout = new QHBoxLayout(this);
    layout->addStretch();
    layout->addWidget(m_dept, 0, Qt::AlignCenter);
    layout->addWidget(m_emp, 0, Qt::AlignCenter);
    layout->addWidget(m_organization, 0, Qt::AlignCenter);
    layout->addWidget(m_newOrganization, 0, Qt::AlignCenter);
    layout->addStretch();
    layout->setSpacing(10);
    layout->setContentsMargins(0, 0, 0, 0);
    connect(m_dept, &QPushButton::clicked, this, &OrgManageWidget::sig_createDept);
    connect(m_emp, &QPushButton::clicked, this, &OrgManageWidget::sig_createEmp);
    connect(m_organization, &QPushButton::clicked, this, &OrgManageWidget::sig_organization);
    connect(m_newOrganization, &QPushButton::clicked, this, &OrgManageWidget::sig_newOrganization);
}

void OrgManageWidget::setManaging(bool managing)
{
    m_dept->setVisible(managing);
    m_emp->setVisible(managing);
}

OrgManageWidget::~OrgManageWidget() = default;
