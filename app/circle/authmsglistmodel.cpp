/*
 * Serves a snapshot of the stored join request and circle information rows to a view. refresh()
 * copies the rows out of the table model and adds the circle's name to each; data() answers from
 * that copy alone, so a change in the table shows only after the next refresh().
 */
#include "authmsglistmodel.h"

#include "authmsgtablemodel.h"
#include "cdatabase.h"
#include "circletablemodel.h"

#include <QDateTime>

AuthMsgListModel::AuthMsgListModel(QObject *parent)
    : QAbstractListModel(parent)
    , m_table(static_cast<AuthMsgTableModel *>(CDatabase::getInstance()->getModel(QStringLiteral("authmsg"))))
    , m_circles(static_cast<CircleTableModel *>(CDatabase::getInstance()->getModel(QStringLiteral("circle"))))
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
    // Rows are maps keyed by column name, so the role is first translated through roleNames().
    const QVariant value = m_rows.at(index.row()).toMap().value(QString::fromLatin1(roleNames().value(role)));
    if (role == AuthMsgTableModel::SendDateRole)
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    return value;
}

QHash<int, QByteArray> AuthMsgListModel::roleNames() const
{
    QHash<int, QByteArray> names = m_table ? m_table->roleNames() : QHash<int, QByteArray>();
    // Offset 400 keeps this role clear of the table's own, which end at Qt::UserRole + 11.
    names.insert(CircleNameRole, QByteArrayLiteral("circlename"));
    return names;
}

void AuthMsgListModel::refresh()
{
    beginResetModel();
    m_rows = m_table ? m_table->getAuthMsgs() : QVariantList();
    for (QVariant &row : m_rows) {
        QVariantMap named = row.toMap();
        const QString circle = named.value(QStringLiteral("circleid")).toString();
        named.insert(QStringLiteral("circlename"), m_circles ? m_circles->getCircleNameById(circle) : QString());
        // toMap() gave a copy, so the extended map has to be put back into the list.
        row = named;
    }
    endResetModel();
}
