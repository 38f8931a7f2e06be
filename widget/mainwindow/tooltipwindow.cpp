#include "tooltipwindow.h"

#include "circlecontrollerwidget.h"
#include "core.h"
#include "csystemtrayicon.h"
#include "hyperlinklabel.h"
#include "mainwindow.h"
#include "messagelistcontroller.h"
#include "messagelistmodel.h"
#include "notificationcontroller.h"
#include "systemnotifypushcontroller.h"
#include "unreadmsgitemdelegate.h"
#include "utils.h"
#include "windowcontroller.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QStyleOption>
#include <QVBoxLayout>

ToolTipWindow::ToolTipWindow(QWidget *parent)
    : QWidget(parent)
{
    setWindowFlags(Qt::ToolTip | Qt::WindowStaysOnTopHint);
    WindowController::getInstance()->setTooltipWindow(this);
    setFixedWidth(260);
    initLayout();
    setObjectName(QStringLiteral("toolTipWindow"));
    if (auto *main = qobject_cast<MainWindow *>(WindowController::getInstance()->getWidgetMainWindow()))
        connect(main, &MainWindow::sigUnreadMessage, this, &ToolTipWindow::slot_onUnReadMsgModelChanged,
            Qt::UniqueConnection);
}

ToolTipWindow::~ToolTipWindow() = default;

int ToolTipWindow::heightFor(int rows)
{
    return 32 * rows + 65;
}

void ToolTipWindow::initLayout()
{
    m_title = new QLabel(tr("消息提醒"), this);
    m_title->setObjectName(QStringLiteral("12-white-bold-label"));
    m_openMain = new QPushButton(this);
    m_openMain->setObjectName(QStringLiteral("btnOpenMainWindow"));
    m_openMain->setFixedSize(30, 20);
    m_openMain->setToolTip(tr("打开主窗口"));
    connect(m_openMain, &QPushButton::clicked, this, &ToolTipWindow::slot_onOpenMainWindow);

    MessageListModel *unread = MessageListController::getInstance()->unReadModel();
    m_list = new QListView(this);
    m_list->setObjectName(QStringLiteral("unreadListView"));
    m_list->setAutoFillBackground(true);
    m_list->setItemDelegate(new UnReadMsgItemDelegate(m_list));
    m_list->setModel(unread);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setFocusPolicy(Qt::NoFocus);
    connect(m_list, &QListView::clicked, this, &ToolTipWindow::slot_onUnReadMsgItemClicked);

    m_showAll = new HyperLinkLabel(this);
    m_showAll->setObjectName(QStringLiteral("showAllLink"));
    m_showAll->setHyperLinkText(tr("查看全部"));
    m_showAll->hide();
    connect(m_showAll, &HyperLinkLabel::clicked, this, &ToolTipWindow::slot_onShowAllUnReadMsg);
    m_ignoreAll = new HyperLinkLabel(this);
    m_ignoreAll->setObjectName(QStringLiteral("ignoreAllLink"));
    m_ignoreAll->setHyperLinkText(tr("忽略全部"));
    connect(m_ignoreAll, &HyperLinkLabel::clicked, this, &ToolTipWindow::slot_onCancelAllUnReadMsg);

    auto *top = new QHBoxLayout;
    top->addWidget(m_title);
    top->addStretch(1);
    top->addWidget(m_openMain);
    top->setContentsMargins(10, 0, 10, 0);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_showAll, 0, Qt::AlignLeft);
    bottom->addStretch(1);
    bottom->addWidget(m_ignoreAll, 0, Qt::AlignRight);
    bottom->setContentsMargins(10, 0, 10, 0);
    auto *column = new QVBoxLayout(this);
    column->addLayout(top);
    column->addWidget(m_list);
    column->addLayout(bottom);
    column->setContentsMargins(0, 3, 0, 5);
    setFixedHeight(heightFor(unread->rowCount()));
}

void ToolTipWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

void ToolTipWindow::slot_onUnReadMsgItemClicked(QModelIndex modelIndex)
{
    Core::getInstance()->openUnreadEntry(modelIndex.data(MessageListModel::TypeRole).toInt(),
        modelIndex.data(MessageListModel::CaptionRole).toString(),
        modelIndex.data(MessageListModel::ExtraRole).toMap());
    QWidget *main = WindowController::getInstance()->getWidgetMainWindow();
    if (!main)
        return;
    if (main->isMinimized())
        main->showNormal();
    else
        main->show();
    main->activateWindow();
    if (height() < 98)
        hide();
    else
        setFixedHeight(height() - 32);
}

void ToolTipWindow::slot_onOpenMainWindow()
{
    QWidget *main = WindowController::getInstance()->getWidgetMainWindow();
    if (!main)
        return;
    hide();
    if (main->isActiveWindow()) {
        main->hide();
    } else {
        main->show();
        main->activateWindow();
    }
    show();
}

// Everything the pop-up lists is marked read: messages, circle messages, notifications, work and
// customer alerts and join requests.
void ToolTipWindow::slot_onCancelAllUnReadMsg()
{
    MessageListController::getInstance()->readMsgRecord(QString());
    CircleControllerWidget::getInstance()->readCircleMsg(QString());
    NotificationController::getInstance()->readNotificationMsg();
    SystemNotifyPushController::getInstance()->readSysNotifyMsgRecord(-1);
    CircleControllerWidget::getInstance()->readAuthMsg();
    hide();
}

void ToolTipWindow::slot_onShowAllUnReadMsg()
{
    Core::getInstance()->openAllWindow();
    hide();
}

void ToolTipWindow::slot_onUnReadMsgModelChanged(bool bUnred)
{
    MessageListModel *unread = MessageListController::getInstance()->unReadModel();
    unread->refresh();
    if (!bUnred) {
        hide();
        return;
    }
    setFixedHeight(heightFor(unread->rowCount()));
    if (Utils::getInstance()->readConfig(QStringLiteral("showwidget"), QStringLiteral("model"), true).toBool()) {
        if (CSystemTrayIcon *tray = Core::getInstance()->getSystemTrayIcon())
            tray->setWidgetTooltipWindowGeometry(this);
    }
}
