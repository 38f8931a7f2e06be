#include "authmsglistmodel.h"

#include "authmsgtablemodel.h"
#include "cdatabase.h"

#include <QDateTime>

AuthMsgListModel::AuthMsgListModel(QObject *parent)
    : QAbstractListModel(parent)
    , m_table(static_cast<AuthMsgTableModel *>(CDatabase::getInstance()->getModel(QStringLiteral("authmsg"))))
{
}

int AuthMsgListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows.size();
}

QVariant AuthMsgListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return QVariant();
    const QVariant value = m_rows.at(index.row()).toMap().value(QString::fromLatin1(roleNames().value(role)));
    if (role == AuthMsgTableModel::SendDateRole)
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    return value;
}

QHash<int, QByteArray> AuthMsgListModel::roleNames() const
{
    return m_table ? m_table->roleNames() : QHash<int, QByteArray>();
}

void AuthMsgListModel::refresh()
{
    beginResetModel();
    m_rows = m_table ? m_table->getAuthMsgs() : QVariantList();
    endResetModel();
}
