/*
 * Shows the rows of a private catalogue table as a list and tells the views no more than has
 * changed. A refresh runs the subclass's filter, takes a snapshot of every shown value and
 * compares it with the snapshot last announced. Equal snapshots end it there, differences in icon
 * or colour alone become dataChanged, and anything else becomes a model reset. The snapshot is
 * needed because icons and colours are looked up at each read and so change without the table
 * changing.
 */
#include "funccataloguelistmodel.h"

#include "cdatabase.h"
#include "datamanager.h"
#include "funcicontablemodel.h"
#include "funclisttablemodel.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QUrl>

#include <algorithm>
#include <utility>

namespace {
// Read live from the icon table and the image folder: they change as the icons come.
bool isIconRole(int role)
{
    return role == FuncCatalogueListModel::JpgNameRole || role == FuncCatalogueListModel::FuncColorRole;
}
} // namespace

FuncCatalogueListModel::FuncCatalogueListModel(QObject *parent)
    : QAbstractListModel(parent)
    , m_table(
          new FuncListTableModel(QSqlDatabase::database(DataManager::getInstance()->getDatabaseFile(), true), nullptr))
{
}

FuncCatalogueListModel::~FuncCatalogueListModel()
{
    delete m_table;
}

int FuncCatalogueListModel::tableRows() const
{
    return m_table->rowCount();
}

int FuncCatalogueListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : tableRows();
}

QVariant FuncCatalogueListModel::tableData(int row, int role) const
{
    // A subclass may add rows beyond the table's, so the bounds are those of the table and not of
    // rowCount().
    if (row < 0 || row >= tableRows())
        return QVariant();
    const QModelIndex cell = m_table->index(row, 0);
    if (role == JpgNameRole) {
        // None until the icon is downloaded: the tile shows its colour meanwhile.
        const QUrl icon = FuncListTableModel::iconUrl(m_table->data(cell, FuncListTableModel::JpgNameRole).toString());
        // The empty URL turns into the file's URL once the picture is stored; refresh() finds that
        // difference in its snapshot.
        return QFileInfo::exists(icon.toLocalFile()) ? icon : QUrl();
    }
    if (role == FuncColorRole) {
        auto *icons
            = qobject_cast<FuncIconTableModel *>(CDatabase::getInstance()->getModel(QStringLiteral("funcicon")));
        const QString name = m_table->data(cell, FuncListTableModel::JpgNameRole).toString();
        return icons ? icons->getFuncColor(name) : QStringLiteral("000000");
    }
    // Roles taken out of roleNames(), by this class or a subclass, read as nothing even though the
    // table has a column for them.
    if (!roleNames().contains(role))
        return QVariant();
    return m_table->data(cell, role);
}

QVariant FuncCatalogueListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.parent().isValid())
        return QVariant();
    return tableData(index.row(), role);
}

QHash<int, QByteArray> FuncCatalogueListModel::roleNames() const
{
    QHash<int, QByteArray> names = m_table->roleNames();
    // These two are for internal use by the table; leaving them out also keeps them out of the
    // comparison in refresh().
    names.remove(FuncListTableModel::LastDateTimeRole);
    names.remove(FuncListTableModel::FunTypeCodeRole);
    names.insert(FuncColorRole, "funccolor");
    return names;
}

// A read that changes nothing shown leaves the rows (and a click on a tile in progress) alone;
// an icon stored since the last read reaches the tiles that show it.
void FuncCatalogueListModel::refresh()
{
    // The organisation is bound to the first "?" of the filter, so a subclass's filter has to
    // begin with it.
    m_table->setFilter(rowFilter(), { DataManager::getInstance()->orgId() });
    if (homePageOrder())
        m_table->setSort(m_table->fieldIndex(QStringLiteral("homepageorder")), Qt::AscendingOrder);
    m_table->select();
    // An SQL table model may load its rows in portions; without this loop rowCount() and the
    // snapshot would cover just the first one.
    while (m_table->canFetchMore())
        m_table->fetchMore();
    const QVector<QVariantList> rows = shownRows();
    if (rows == m_announced)
        return;
    if (sameEntries(rows)) {
        announceIcons(rows);
        return;
    }
    beginResetModel();
    m_announced = rows;
    endResetModel();
}

QList<int> FuncCatalogueListModel::shownRoles() const
{
    QList<int> roles = roleNames().keys();
    // The order of a hash's keys is not defined. Sorting gives each role a fixed column, so that
    // two snapshots can be compared column by column.
    std::sort(roles.begin(), roles.end());
    return roles;
}

QVector<QVariantList> FuncCatalogueListModel::shownRows() const
{
    const QList<int> roles = shownRoles();
    QVector<QVariantList> rows;
    // rowCount() and data() are virtual, so a row that a subclass adds is part of the snapshot
    // too.
    for (int row = 0; row < rowCount(); ++row) {
        QVariantList values;
        for (int role : roles)
            values.append(data(index(row), role));
        rows.append(values);
    }
    return rows;
}

// The same rows in the same order, told apart by their icons at most.
bool FuncCatalogueListModel::sameEntries(const QVector<QVariantList> &rows) const
{
    // Checked first, because the loop below indexes both snapshots with the same row number.
    if (rows.size() != m_announced.size())
        return false;
    const QList<int> roles = shownRoles();
    for (int row = 0; row < rows.size(); ++row) {
        for (int column = 0; column < roles.size(); ++column) {
            if (!isIconRole(roles.at(column)) && rows.at(row).at(column) != m_announced.at(row).at(column))
                return false;
        }
    }
    return true;
}

void FuncCatalogueListModel::announceIcons(const QVector<QVariantList> &rows)
{
    const QList<int> roles = shownRoles();
    // The new snapshot is in place before the first signal goes out; the old one is kept to find
    // the changed roles of each row.
    const QVector<QVariantList> before = std::exchange(m_announced, rows);
    for (int row = 0; row < rows.size(); ++row) {
        QVector<int> changed;
        for (int column = 0; column < roles.size(); ++column) {
            if (rows.at(row).at(column) != before.at(row).at(column))
                changed.append(roles.at(column));
        }
        if (!changed.isEmpty())
            emit dataChanged(index(row), index(row), changed);
    }
}
