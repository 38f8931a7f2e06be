#pragma once

#include <QAbstractListModel>
#include <QVariant>

class CircleUserTableModel;

// The members of one circle for the member panel: members on line first, each with its raw
// card text ("usercard") and the parsed card ("username").
class CircleUserListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Roles {
        IdRole = Qt::UserRole + 1,
        LoginEkidRole,
        CircleIdRole,
        UserEkidRole,
        UserCardRole,
        UserTypeRole,
        UserNameRole,
    };

    CircleUserListModel(QString circleid, QObject *parent = nullptr);
    ~CircleUserListModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void refresh();
    // The members in the keys of the colleague-selection lists.
    Q_INVOKABLE QVariant toList();
    QString circleid() const { return m_circleid; }

private:
    QVariantMap memberCard(const QModelIndex &source) const;
    QString m_circleid;
    CircleUserTableModel *m_table;
};
