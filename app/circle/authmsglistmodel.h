#pragma once

#include <QAbstractListModel>
#include <QVariantList>

class AuthMsgTableModel;

// The join requests and circle information rows of the current organisation, newest first.
class AuthMsgListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    explicit AuthMsgListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    // senddate as "yyyy-MM-dd hh:mm:ss".
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    Q_INVOKABLE void refresh();

private:
    AuthMsgTableModel *m_table;
    QVariantList m_rows;
};
