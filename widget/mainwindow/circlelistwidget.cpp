#include "circlelistwidget.h"

#include "orgarchcontroller.h"

#include <QListView>
#include <QPushButton>
#include <QVBoxLayout>

CircleListWidget::CircleListWidget(QWidget *parent)
    : QWidget(parent)
{
    const QPixmap add(QStringLiteral(":/qml/ekvo/images/crm_btn_add.png"));
    m_create = new QPushButton(QIcon(add), tr("群组"), this);
    m_create->setIconSize(add.size());
    m_create->setFlat(true);
    m_create->setObjectName(QStringLiteral("createCircleBtn"));
    m_create->setToolTip(tr("创建群组"));
    m_create->setCursor(Qt::PointingHandCursor);
    connect(m_create, &QPushButton::clicked, this, &CircleListWidget::slot_onCreateCircleBtnClicked);
    auto *buttonRow = new QVBoxLayout;
    buttonRow->addWidget(m_create, 0, Qt::AlignCenter);
    buttonRow->setContentsMargins(10, 5, 10, 5);

    m_listView = new QListView(this);
    m_listView->setMouseTracking(true);
    m_listView->setContextMenuPolicy(Qt::CustomContextMenu);
    m_listView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_listView->setObjectName(QStringLiteral("messageListView"));
    connect(m_listView, &QListView::clicked, this, &CircleListWidget::currentIndexChanged);
    connect(m_listView, &QListView::activated, this, &CircleListWidget::currentIndexChanged);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_listView);
    layout->addLayout(buttonRow);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 2, 0, 0);
    setContentsMargins(0, 0, 0, 0);
}

CircleListWidget::~CircleListWidget() = default;

void CircleListWidget::slot_onCreateCircleBtnClicked()
{
    OrgArchController::getInstance()->openCreateCircleView();
}
