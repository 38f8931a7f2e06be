#include "mytreeview.h"

#include "orgarchcontroller.h"
#include "treemodel.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QSortFilterProxyModel>

MyTreeView::MyTreeView(QWidget *parent)
    : QTreeView(parent)
{
    // A click opens and shuts a group already (the tree widget's click handler): a double click
    // toggling it again would shut what its first click opened.
    setExpandsOnDoubleClick(false);
    // A tree at every width: one column filling the view, never a table to scroll sideways.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    header()->setStretchLastSection(true);
}

MyTreeView::~MyTreeView() = default;

void MyTreeView::hideHeader(bool hide)
{
    const int columns = model() ? model()->columnCount() : 0;
    if (hide) {
        header()->hide();
        sortByColumn(-1, Qt::AscendingOrder);
        setSortingEnabled(false);
        for (int column = 1; column < columns; ++column)
            setColumnHidden(column, true);
        return;
    }
    header()->show();
    setSortingEnabled(true);
    sortByColumn(-1, Qt::AscendingOrder);
    for (int column = 0; column < columns; ++column)
        setColumnHidden(column, false);
    header()->viewport()->update();
}

int MyTreeView::turnedPage(bool leftHalf, int currentPage, int totalPage)
{
    if (leftHalf)
        return qMax(1, currentPage - 1);
    return currentPage < totalPage ? currentPage + 1 : totalPage;
}

void MyTreeView::mousePressEvent(QMouseEvent *event)
{
    QTreeView::mousePressEvent(event);
    const QModelIndex index = currentIndex();
    if (index.data(TreeModel::NodeTypeRole).toString() != QLatin1String("page"))
        return;
    const QRect rect = visualRect(index);
    const QPoint at = event->pos();
    if (!rect.contains(at))
        return;
    const bool leftHalf = at.x() - rect.left() < rect.width() / 2;
    const int page = turnedPage(leftHalf, index.data(TreeModel::CurrentPageRole).toInt(),
        index.data(TreeModel::TotalPageRole).toInt());
    const QString parentNo = index.data(TreeModel::ParentNoRole).toString();
    const QModelIndex parent
        = index.data(TreeModel::ModelDataRole).toMap().value(QStringLiteral("parentnode")).value<QModelIndex>();
    if (leftHalf)
        OrgArchController::getInstance()->prePage(parentNo, parent, page);
    else
        OrgArchController::getInstance()->nextPage(parentNo, parent, page);
}
