#include "mytreeview.h"

#include "orgarchcontroller.h"
#include "treemodel.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSortFilterProxyModel>

namespace {
// The room a cell leaves around its text.
const int kCellMargins = 12;
// The tree column: a member two departments down (four levels), the picture, a name of three.
const int kTreeLevels = 4;
const int kPictureWidth = 30;
const int kNameCharacters = 3;

// A text of the usual length of a column beside the tree's: a phone number, a post of five
// characters, an organisation's name of eight.
QString usualText(int column)
{
    switch (column) {
    case 1:
        return QStringLiteral("13800000000");
    case 2:
        return QString(5, QChar(0x804C));
    default:
        return QString(8, QChar(0x4F01));
    }
}
} // namespace

MyTreeView::MyTreeView(QWidget *parent)
    : QTreeView(parent)
{
    // A click opens and shuts a group already (the tree widget's click handler): a double click
    // toggling it again would shut what its first click opened.
    setExpandsOnDoubleClick(false);
    // Never a table to scroll sideways: the table shows only where it fits.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    header()->setStretchLastSection(false);
}

MyTreeView::~MyTreeView() = default;

void MyTreeView::hideHeader(bool hide)
{
    const int columns = model() ? model()->columnCount() : 0;
    if (columns > 0)
        header()->setSectionResizeMode(0, QHeaderView::Stretch);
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
    for (int column = 0; column < columns; ++column) {
        setColumnHidden(column, false);
        if (column > 0) {
            header()->setSectionResizeMode(column, QHeaderView::Fixed);
            header()->resizeSection(column, sideColumnWidth(column));
        }
    }
    header()->viewport()->update();
}

int MyTreeView::sideColumnWidth(int column) const
{
    return fontMetrics().horizontalAdvance(usualText(column)) + kCellMargins;
}

int MyTreeView::tableWidth() const
{
    int width = indentation() * kTreeLevels + kPictureWidth
        + fontMetrics().horizontalAdvance(QString(kNameCharacters, QChar(0x5F20))) + kCellMargins;
    const int columns = model() ? model()->columnCount() : 0;
    for (int column = 1; column < columns; ++column)
        width += sideColumnWidth(column);
    return width + frameWidth() * 2 + verticalScrollBar()->sizeHint().width();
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

void MyTreeView::resizeEvent(QResizeEvent *event)
{
    QTreeView::resizeEvent(event);
    const bool narrow = event->size().width() < tableWidth();
    if (narrow != header()->isHidden())
        hideHeader(narrow);
    viewport()->update();
}
