#pragma once

#include <QAbstractListModel>
#include <QVariantList>

class AuthMsgTableModel;
class CircleTableModel;

// The join requests and circle information rows of the current organisation, newest first; each
// row also names its circle ("circlename", empty for a circle not kept here).
class AuthMsgListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum ExtraRoles { CircleNameRole = Qt::UserRole + 400 };

    explicit AuthMsgListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    // senddate as "yyyy-MM-dd hh:mm:ss".
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    Q_INVOKABLE void refresh();

private:
    AuthMsgTableModel *m_table;
    CircleTableModel *m_circles;
    QVariantList m_rows;
};
