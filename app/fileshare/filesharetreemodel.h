#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QVariantMap>

// The rows of the folder or search result on screen. Every node is itself a FileShareTreeModel
// holding one entry as a map of named values; views see the root's children as a flat list. A
// named role reads the value under its name; 257 is the whole map.
class FileShareTreeModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        ModelDataRole = 257,
        LevelRole,
        SubNodeRole,
        ModelTypeRole,
        NodeTypeRole,
        NewFolderRole,
        IdRole,
        OrgIdRole,
        RoomIdRole,
        Md5Role,
        FileSizeRole,
        FileNameRole,
        SuffixRole,
        CreateDateRole,
        EditDateRole,
        ShareDateRole,
        ParentIdRole,
        ShareIdRole,
        ShareTypeRole,
        FolderNameRole,
        ShareEkidRole,
        UserRole,
        CategoryRole,
    };

    // A root without parent; else a node of the parent's tree (not yet among its children).
    explicit FileShareTreeModel(FileShareTreeModel *parent = nullptr);
    ~FileShareTreeModel() override;

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &index) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    // Emits dataChanged for a child row.
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    bool insertRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;
    bool removeRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;
    QHash<int, QByteArray> roleNames() const override;

    int row() const;
    bool insertChildren(int position, int count);
    bool removeChildren(int position, int count);
    FileShareTreeModel *getModel(const QModelIndex &index) const;
    using QAbstractListModel::itemData;
    QVariantMap itemData() const { return m_itemData; }
    int level() const { return m_level; }

    // Appends one child holding the map.
    void appendRow(const QVariantMap &data);
    // Removes every child.
    void clear();
    // The first child row whose value under key equals value (compared as text); -1 when none.
    int rowOf(const QString &key, const QVariant &value) const;
    // The first child row whose node type is that and whose "id" equals id; -1 when none.
    int rowOfId(const QString &nodetype, int id) const;

private:
    FileShareTreeModel *m_root;
    FileShareTreeModel *m_parentNode;
    QList<FileShareTreeModel *> m_children;
    QVariantMap m_itemData;
    int m_level;
};
