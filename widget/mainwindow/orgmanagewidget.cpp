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
    auto *layout = new QHBoxLayout(this);
    layout->addStretch();
    layout->addWidget(m_dept, 0, Qt::AlignCenter);
    layout->addWidget(m_emp, 0, Qt::AlignCenter);
    layout->addStretch();
    layout->setSpacing(10);
    layout->setContentsMargins(0, 0, 0, 0);
    connect(m_dept, &QPushButton::clicked, this, &OrgManageWidget::sig_createDept);
    connect(m_emp, &QPushButton::clicked, this, &OrgManageWidget::sig_createEmp);
}

OrgManageWidget::~OrgManageWidget() = default;
