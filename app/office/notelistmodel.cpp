/*
 * Presents the notes through a NoteTableModel of its own, turning raw values into text fit for a
 * view. The rows are those read by the last refresh(), which the controller calls once a merge is
 * over.
 */
#include "notelistmodel.h"

#include "datamanager.h"
#include "ekutils.h"
#include "notetablemodel.h"

#include <QDateTime>
#include <QSqlDatabase>

NoteListModel::NoteListModel(QObject *parent)
    : QAbstractListModel(parent)
    , m_table(new NoteTableModel(QSqlDatabase::database(DataManager::getInstance()->getDatabaseFile(), true), nullptr))
{
}

NoteListModel::~NoteListModel()
{
    delete m_table;
}

int NoteListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_table->rowCount();
}

QVariant NoteListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.parent().isValid() || index.row() >= rowCount())
        return QVariant();
    // Roles the table doesn't name give an invalid value here, before the conversion of NULL to
    // text below could apply to them.
    if (!roleNames().contains(role))
        return QVariant();
    const QVariant value = m_table->data(m_table->index(index.row(), 0), role);
    if (role == NoteTableModel::LastDateRole) {
        return EKSDK_NAMESPACE::EkUtils::doubleToDateTime(value.toDouble())
            .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    }
    if (role == NoteTableModel::CaptionRole)
        return NoteTableModel::oneLine(value.toString());
    return value.isNull() ? QVariant(QString(QLatin1String(""))) : value;
}

QHash<int, QByteArray> NoteListModel::roleNames() const
{
    return m_table->roleNames();
}

void NoteListModel::refresh()
{
    beginResetModel();
    // NULL has to be let in by name: in SQL, NULL != 2 isn't true, so synchronised notes stored
    // with NULL would vanish from the list.
    m_table->setFilter(
        QStringLiteral("orgid = ? and ( unupload is null or unupload != 2)"), { DataManager::getInstance()->orgId() });
    m_table->setSort(m_table->fieldIndex(QStringLiteral("lastdate")), Qt::DescendingOrder);
    m_table->selectAll();
    endResetModel();
}
