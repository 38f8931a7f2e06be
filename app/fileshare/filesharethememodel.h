#pragma once

#include "filesharethemeitem.h"

#include <QAbstractListModel>
#include <QList>

// The share spaces the user can browse, in the order they were added (my cloud disk and the
// organisation's share first). Owns its items.
class FileShareThemeModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        RowRole = 257,
        PeerIdRole,
        ShareNameRole,
        ShareTypeRole,
        AllSizeRole,
        UsedSizeRole,
        ShareCountRole,
    };

    explicit FileShareThemeModel(QObject *parent = nullptr);
    ~FileShareThemeModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    // Emits dataChanged for the roles it changes.
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    QHash<int, QByteArray> roleNames() const override;

    // Takes ownership and appends.
    void addFileShareTheme(FileShareThemeItem *item);
    void removeFileShareTheme(const QModelIndex &index);

    // The first row of that share type whose peer id equals peerId exactly; -1 when none. A circle
    // and a department may carry the same number.
    int rowOfSpace(const QString &peerId, int shareType) const;
    // The first row of that share type; -1 when none.
    int rowOfType(int shareType) const;

private:
    QList<FileShareThemeItem *> m_items;
};
