#include "orgmanagewidget.h"

#include <QEvent>
#include <QGridLayout>
#include <QPixmap>
#include <QPushButton>

namespace {
const int RowHeight = 40;
const int Spacing = 10;
} // namespace

OrgManageWidget::OrgManageWidget(QWidget *parent)
    : QWidget(parent)
{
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
    m_grid = new QGridLayout(this);
    m_grid->setHorizontalSpacing(Spacing);
    m_grid->setVerticalSpacing(0);
    m_grid->setContentsMargins(0, 0, 0, 0);
    setMinimumHeight(RowHeight);
    arrange();
    connect(m_dept, &QPushButton::clicked, this, &OrgManageWidget::sig_createDept);
    connect(m_emp, &QPushButton::clicked, this, &OrgManageWidget::sig_createEmp);
    connect(m_organization, &QPushButton::clicked, this, &OrgManageWidget::sig_organization);
    connect(m_newOrganization, &QPushButton::clicked, this, &OrgManageWidget::sig_newOrganization);
}

void OrgManageWidget::setManaging(bool managing)
{
    m_dept->setVisible(managing);
    m_emp->setVisible(managing);
    arrange();
}

int OrgManageWidget::oneRowWidth() const
{
    int width = 0;
    int shown = 0;
    for (QPushButton *button : { m_dept, m_emp, m_organization, m_newOrganization }) {
        if (button->isHidden())
            continue;
        width += button->sizeHint().width();
        ++shown;
    }
    return width + Spacing * qMax(0, shown - 1);
}

void OrgManageWidget::arrange()
{
    const bool oneRow = width() >= oneRowWidth() || width() == 0;
    if (m_arranged && oneRow == m_oneRow)
        return;
    m_arranged = true;
    m_oneRow = oneRow;
    for (QPushButton *button : { m_dept, m_emp, m_organization, m_newOrganization })
        m_grid->removeWidget(button);
    // Stretches at both ends keep the buttons in the middle.
    m_grid->setColumnStretch(0, 1);
    m_grid->setColumnStretch(oneRow ? 5 : 3, 1);
    m_grid->setColumnStretch(oneRow ? 3 : 5, 0);
    if (oneRow) {
        m_grid->addWidget(m_dept, 0, 1, Qt::AlignCenter);
        m_grid->addWidget(m_emp, 0, 2, Qt::AlignCenter);
        m_grid->addWidget(m_organization, 0, 3, Qt::AlignCenter);
        m_grid->addWidget(m_newOrganization, 0, 4, Qt::AlignCenter);
    } else {
        m_grid->addWidget(m_dept, 0, 1, Qt::AlignCenter);
        m_grid->addWidget(m_emp, 0, 2, Qt::AlignCenter);
        m_grid->addWidget(m_organization, 1, 1, Qt::AlignCenter);
        m_grid->addWidget(m_newOrganization, 1, 2, Qt::AlignCenter);
    }
    const int rows = oneRow || (m_dept->isHidden() && m_emp->isHidden()) ? 1 : 2;
    setMinimumHeight(qMax(RowHeight, rows * m_organization->sizeHint().height() + 8));
}

void OrgManageWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrange();
}

// A font of another size gives the buttons other sizes.
void OrgManageWidget::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        QMetaObject::invokeMethod(this, [this] { m_arranged = false; arrange(); }, Qt::QueuedConnection);
}

OrgManageWidget::~OrgManageWidget() = default;
