#include "searchcontactlistwidget.h"

#include "contactlistcontroller.h"
#include "contactlistdelegate.h"
#include "contactlistmodel.h"

#include <QTimer>

SearchContactListWidget::SearchContactListWidget(QWidget *parent)
    : QListView(parent)
{
    setMinimumWidth(240);
    setMouseTracking(true);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setContentsMargins(0, 0, 0, 0);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setModel(ContactListController::getInstance()->searchmodel());
    // New results (the rows changed in place) leave the list as a reset of its model would.
    connect(ContactListController::getInstance()->searchmodel(), &ContactListModel::rowsReplaced, this,
        &QAbstractItemView::reset);
    setItemDelegate(new ContactListDelegate(this));
    // Every row is as high (ContactListDelegate::sizeHint): the list lays out a page without
    // asking each row.
    setUniformItemSizes(true);
    setObjectName(QStringLiteral("messageListView"));
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &SearchContactListWidget::slot_onTimeout);
    connect(this, &QListView::clicked, this, &SearchContactListWidget::slot_onCurrentIndexClicked);
    connect(this, &QListView::doubleClicked, this, &SearchContactListWidget::slot_onDoubleClicked);
}

SearchContactListWidget::~SearchContactListWidget() = default;

bool SearchContactListWidget::isColleague(const QModelIndex &index)
{
    return index.data(ContactListModel::ContactNodeTypeRole).toString() == QLatin1String("emp");
}

void SearchContactListWidget::slot_onCurrentIndexClicked(QModelIndex index)
{
    m_clicked = index;
    m_doubleClicked = false;
    if (!isColleague(index))
        return;
    m_timer->start(300);
    emit sig_openChatWidget(index.data(ContactListModel::ContactEkidRole).toString(),
        index.data(ContactListModel::ContactNameRole).toString(), false, false, QString());
}

void SearchContactListWidget::slot_onTimeout()
{
    if (m_doubleClicked)
        return;
    emit sig_itemClicked();
    m_timer->stop();
}

void SearchContactListWidget::slot_onDoubleClicked(QModelIndex index)
{
    m_doubleClicked = true;
    m_timer->stop();
    if (isColleague(index))
        emit sig_itemClicked();
}
