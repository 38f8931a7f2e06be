/*
 * Lists the circles, forwards clicks as a signal and turns menu choices into controller calls. The
 * delegate exists only after InitCircleListModel, so the slots that move the mark do nothing
 * before that. The mark lives in the delegate's m_strCurrentId and follows both a click here and a
 * change of the chat pane. A right click stores the circle's id, and the chosen action asks for
 * confirmation before passing that id on.
 */
#include "circlelistwidget.h"

#include "circlecontrollerwidget.h"
#include "circlelistitemdelegate.h"
#include "circlelistmodel.h"
#include "circletablemodel.h"
#include "mymessagebox.h"
#include "orgarchcontroller.h"

#include <QListView>
#include <QMenu>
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
    // Without this policy the view does not emit customContextMenuRequested.
    m_listView->setContextMenuPolicy(Qt::CustomContextMenu);
    m_listView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_listView->setObjectName(QStringLiteral("messageListView"));
    // Connected ahead of the mark's slot, so directly connected receivers run while the delegate
    // still holds the previous circle.
    connect(m_listView, &QListView::clicked, this, &CircleListWidget::currentIndexChanged);
    connect(m_listView, &QListView::clicked, this, &CircleListWidget::slot_onCurrentIndexChanged);
    connect(m_listView, &QListView::activated, this, &CircleListWidget::currentIndexChanged);
    connect(m_listView, &QWidget::customContextMenuRequested, this, &CircleListWidget::slot_listWidgetContextMenuPopup);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_listView);
    layout->addLayout(buttonRow);
    layout->setAlignment(Qt::AlignHCenter);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 2, 0, 0);
    setContentsMargins(0, 0, 0, 0);
}

CircleListWidget::~CircleListWidget()
{
    // It was created without a parent and setItemDelegate takes no ownership, so it has to be
    // deleted here.
    delete m_delegate;
}

void CircleListWidget::InitCircleListModel()
{
    if (!m_delegate) {
        m_delegate = new CircleListItemDelegate;
        m_listView->setItemDelegate(m_delegate);
    }
    CircleListModel *model = CircleControllerWidget::getInstance()->enmodel();
    model->refresh();
    m_listView->setModel(model);
    // Makes the first row current without emitting clicked, so neither currentIndexChanged nor the
    // mark is triggered.
    m_listView->setCurrentIndex(model->index(0, 0));
}

void CircleListWidget::slot_onCurrentIndexChanged(QModelIndex index)
{
    if (!m_delegate)
        return;
    m_delegate->m_strCurrentId = index.data(CircleTableModel::CircleIdRole).toString();
    // Changing the delegate's field tells the view nothing; both the old and the new row need this
    // repaint.
    m_listView->viewport()->update();
}

void CircleListWidget::slot_onCircleChatWidgetChanged(QString strId, int nType)
{
    // Type 1 is the value of ChatWidgetBase::Circle_Chat_Widget; a change to another kind of pane
    // leaves the mark where it was.
    if (nType != 1 || !m_delegate)
        return;
    m_delegate->m_strCurrentId = strId;
    m_listView->viewport()->update();
}

// A click beside the rows offers creating a circle only.
void CircleListWidget::slot_listWidgetContextMenuPopup(QPoint pos)
{
    // The position is in viewport coordinates, which is why the menu is later placed through the
    // viewport's mapToGlobal.
    const QModelIndex index = m_listView->indexAt(pos);
    // By its id: the list may be read again while the menu or its question shows.
    m_menuCircleId = index.data(CircleTableModel::CircleIdRole).toString();
    delete m_menu;
    m_menu = new QMenu(this);
    QMenu *menu = m_menu;
    menu->setObjectName(QStringLiteral("circleListMenu"));
    menu->addAction(tr("新建群组"), this, &CircleListWidget::slot_onCreateCircleBtnClicked);
    if (index.isValid()) {
        // A non-zero user type gets the dissolve action and zero the leave action, never both.
        if (index.data(CircleTableModel::UserTypeRole).toInt() != 0)
            menu->addAction(tr("解散群组"), this, &CircleListWidget::slot_onActionCancelCircle);
        else
            menu->addAction(tr("退出群组"), this, &CircleListWidget::slot_onActionQuitCircle);
    }
    // popup returns at once, so the chosen action runs after this function has ended and must find
    // the id in m_menuCircleId.
    menu->popup(m_listView->viewport()->mapToGlobal(pos));
}

void CircleListWidget::_confirmThen(const QString &text, void (*action)(const QString &circleid))
{
    // Copied before asking, so the action gets the circle the question was about even if the
    // member changes meanwhile. The action is a plain function pointer, so the lambdas passed in
    // cannot capture and receive the id as their argument.
    const QString circleid = m_menuCircleId;
    if (circleid.isEmpty())
        return;
    if (MyMessageBox::question(nullptr, tr("提示"), text, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok)
        == QMessageBox::Ok)
        action(circleid);
}

void CircleListWidget::slot_onActionCancelCircle()
{
    _confirmThen(tr("确定要解散群组吗？"),
        [](const QString &circleid) { CircleControllerWidget::getInstance()->cancelCircle(circleid); });
}

void CircleListWidget::slot_onActionQuitCircle()
{
    _confirmThen(tr("确定要离开群组吗？"),
        [](const QString &circleid) { CircleControllerWidget::getInstance()->quitCircle(circleid); });
}

void CircleListWidget::slot_onCreateCircleBtnClicked()
{
    OrgArchController::getInstance()->openCreateCircleView();
}
