/*
 * Wraps a table model so that views read its rows through a decoder. data() takes the raw cell
 * from the table and the decoder turns it into the shown value; reload() empties the decoder's
 * look-ups and selects again inside one model reset.
 */
#include "officelistmodel.h"

#include "plantablemodel.h"

OfficeListModel::OfficeListModel(CSqlTableModel *table, int orgRole, int endRole, bool sourcePhones, QObject *parent)
    : QAbstractListModel(parent)
    , m_table(table)
    , m_orgRole(orgRole)
    , m_endRole(endRole)
    , m_decoder(qobject_cast<PlanTableModel *>(table), sourcePhones)
{
}

OfficeListModel::~OfficeListModel()
{
    delete m_table;
}

int OfficeListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_table->rowCount();
}

QVariant OfficeListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.parent().isValid() || index.row() < 0 || index.row() >= rowCount())
        return QVariant();
    if (!roleNames().contains(role))
        return QVariant();
    const QModelIndex cell = m_table->index(index.row(), 0);
    // The row's organisation and end go along for each role: look-ups are made per organisation,
    // and the overdue state depends on the end.
    return m_decoder.shown(roleNames().value(role), m_table->data(cell, role), m_table->data(cell, m_orgRole).toInt(),
        m_table->data(cell, m_endRole));
}

QHash<int, QByteArray> OfficeListModel::roleNames() const
{
    return m_table->roleNames();
}

void OfficeListModel::reload(const QString &condition, const QVariantList &values)
{
    beginResetModel();
    m_decoder.clear();
    // With an empty condition, values is ignored too.
    if (!condition.isEmpty())
        m_table->setFilter(condition, values);
    m_table->setSort(m_table->fieldIndex(QStringLiteral("lastdate")), Qt::DescendingOrder);
    m_table->selectAll();
    endResetModel();
}
