#include "schedulelistmodel.h"

#include "datamanager.h"
#include "scheduletablemodel.h"

#include <QDateTime>
#include <QSqlDatabase>

ScheduleListModel::ScheduleListModel(QObject *parent)
    : QAbstractListModel(parent)
    , m_table(
          new ScheduleTableModel(QSqlDatabase::database(DataManager::getInstance()->getDatabaseFile(), true), nullptr))
{
}

ScheduleListModel::~ScheduleListModel()
{
    delete m_table;
}

int ScheduleListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_table->rowCount();
}

QVariant ScheduleListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.parent().isValid() || index.row() < 0 || index.row() >= rowCount())
        return QVariant();
    if (!roleNames().contains(role))
        return QVariant();
    const QModelIndex cell = m_table->index(index.row(), 0);
    const QVariant stored = m_table->data(cell, role);
    const int orgid = m_table->data(cell, ScheduleTableModel::OrgIdRole).toInt();
    switch (role) {
    case ScheduleTableModel::CreateEkidRole:
        return m_decoder.creator(orgid, stored.toString());
    case ScheduleTableModel::CreateDateRole:
    case ScheduleTableModel::LastDateRole:
    case ScheduleTableModel::StartDateRole:
    case ScheduleTableModel::EndDateRole:
        return OfficeRecordDecoder::dateText(stored);
    case ScheduleTableModel::CaptionRole:
        return OfficeRecordDecoder::oneLine(stored.toString());
    case ScheduleTableModel::SrcListRole:
        return m_decoder.sources(orgid, stored.toString(), true);
    case ScheduleTableModel::UserListRole:
        return m_decoder.colleagues(orgid, stored.toString(), false);
    case ScheduleTableModel::EditStatusRole:
        return OfficeRecordDecoder::state(
            stored, m_table->data(cell, ScheduleTableModel::EndDateRole), QDateTime::currentDateTime());
    default:
        return stored;
    }
}

QHash<int, QByteArray> ScheduleListModel::roleNames() const
{
    return m_table->roleNames();
}

void ScheduleListModel::setOrgId(const QString &orgId)
{
    m_orgId = orgId;
}

void ScheduleListModel::refresh(int kind)
{
    beginResetModel();
    m_decoder.clear();
    const QString condition = kind == 0 ? QStringLiteral("orgid = ? and editstatus != 1")
                                        : QStringLiteral("orgid = ? and editstatus = 1");
    m_table->setFilter(condition, { DataManager::getInstance()->orgId() });
    m_table->setSort(m_table->fieldIndex(QStringLiteral("lastdate")), Qt::DescendingOrder);
    m_table->select();
    while (m_table->canFetchMore())
        m_table->fetchMore();
    endResetModel();
}
