/*
 * Presents the home-page functions followed by one fixed entry that leads to application
 * management.
 */
#include "homepagefunclistmodel.h"

#include "funclisttablemodel.h"

HomePageFuncListModel::HomePageFuncListModel(QObject *parent)
    : HomePageListBase(parent)
{
}

int HomePageFuncListModel::rowCount(const QModelIndex &parent) const
{
    // The extra row is the fixed entry, so the model is never empty: 5 functions give 6 rows, and
    // row 5 is the fixed one.
    return parent.isValid() ? 0 : tableRows() + 1;
}

QVariant HomePageFuncListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.parent().isValid() || index.row() >= rowCount())
        return QVariant();
    if (index.row() < tableRows())
        return tableData(index.row(), role);
    switch (role) {
    case FuncListTableModel::CaptionRole:
        return QStringLiteral("更多应用");
    case FuncListTableModel::FuncTypeRole:
        return 111;
    case JpgNameRole:
        return QStringLiteral("qrc:///qml/ekvo/images/appadd.png");
    case FuncListTableModel::ModeRole:
        return 0;
    case FuncColorRole:
        return QStringLiteral("e8e9e9");
    default:
        return QVariant();
    }
}

void HomePageFuncListModel::refresh(FuncListModel *catalogue, const QJsonArray &array)
{
    beginResetModel();
    // An empty array keeps the previous selection, so the catalogue can be refreshed alone and
    // filtered against it again; it does not clear the home page.
    if (!array.isEmpty())
        m_lastArray = array;
    m_catalogue = catalogue;
    m_filtered = checkListData(catalogue, m_lastArray);
    endResetModel();
}
