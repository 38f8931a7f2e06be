#pragma once

#include <QAbstractItemModel>
#include <QList>
#include <QRecursiveMutex>
#include <QStringList>
#include <QVariantMap>

// The item model of the organisation tree and of the selection trees. Every node is itself a
// TreeModel holding one item-data map keyed by role name; the item-model operations are called
// on the root object, and an index's internal pointer is its node.
//
// The tree lock is the root node's recursive mutex: whoever inserts, removes or rewrites nodes or
// walks the tree holds it for the whole operation. The model itself takes no lock.
class TreeModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    enum Roles {
        ModelDataRole = Qt::UserRole + 1,
        LevelRole,
        ExpandRole,
        SubNodeRole,
        ModelTypeRole,
        OrgNameRole,
        OrgIdRole,
        DeptNameRole,
        DeptNoRole,
        UserCountRole,
        ExtraRole,
        NodeTypeRole,
        ParentNoRole,
        ContactNameRole,
        ContactEkidRole,
        ContactPhoneRole,
        UserIdRole,
        UserTypeRole,
        TelRole,
        PostRole,
        NameRole,
        PlatformRole,
        UuidRole,
        UserStatRole,
        ItemTypeRole,
        ContactCompanyRole,
        OnlineUserCountRole,
        CurrentPageRole,
        TotalPageRole,
        PageSizeRole,
        ParentNodeRole,
        SelectedRole,
        OnlinePcRole,
        OnlinePhoneRole,
    };

    // A root when parent is null, else a child node of parent (not yet listed by it).
    explicit TreeModel(TreeModel *parent = nullptr);
    ~TreeModel() override;

    // The node an index stands for; the root for an index without one.
    TreeModel *getModel(const QModelIndex &index) const;
    // Position in the parent's children; 0 for a root, -1 when the parent does not list it.
    int row() const;
    bool insertChildren(int position, int count);
    bool removeChildren(int position, int count);
    // Icon and display name of a device node by its platform code.
    static QString getUserPic(const QString &platform);
    static QString getPlatformName(const QString &platform);

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &index) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool insertRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;
    bool removeRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;
    QHash<int, QByteArray> roleNames() const override;

    TreeModel *rootNode;
    TreeModel *parentNode;
    QList<TreeModel *> childNodes;
    QVariantMap itemData;
    QStringList headers;
    int level;
    bool expand;
    // The tree lock when this node is the root.
    QRecursiveMutex *mutex;

private:
    enum PlatformKind { OwnPhone, Ios, Android, Computer, CloudDisk, UnknownDevice };
    static int platformKind(const QString &platform);
    // The node under which rows of parent live; null for an index of a column other than 0.
    TreeModel *parentNodeOf(const QModelIndex &parent) const;
    QVariant decoration(const TreeModel *node) const;
    void deriveText();
};
