#pragma once

#include <QAbstractItemModel>
#include <QHash>
#include <QList>
#include <QRecursiveMutex>
#include <QStringList>
#include <QVariantMap>

// The item model of the organisation tree and of the selection trees. Every node is itself a
// TreeModel holding one item-data map keyed by role name; the item-model operations are called
// on the root object, and an index's internal id is its node's serial number.
//
// The tree lock is the root node's recursive mutex: whoever inserts, removes or rewrites nodes or
// walks the tree holds it for the whole operation. The model itself takes no lock.
//
// An index kept past the removal of its row (a view's copy, a value handed back from QML) names no
// node: the root finds its nodes by serial number, which no later node takes again.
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
        // What the row is found again by, whatever it shows: "group<modeltype>" for a top-level
        // group, "dept<deptno>", the colleague's account number, "customer<crmuserid>", "page",
        // "myPhone", "cloudDisk" or "device_<uuid>". Read only.
        KeyRole,
    };

    // A root when parent is null, else a child node of parent (not yet listed by it).
    explicit TreeModel(TreeModel *parent = nullptr);
    ~TreeModel() override;

    // The node an index stands for; the root for an index without one; null for an index that no
    // longer names a row (its row removed, or moved, since).
    TreeModel *getModel(const QModelIndex &index) const;
    // Whether an index still names a row of this tree (an invalid one names the root).
    bool holds(const QModelIndex &index) const;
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
    // This node's serial number; the root's nodes by theirs, and the last one given.
    quintptr m_serial = 0;
    QHash<quintptr, TreeModel *> m_nodes;
    quintptr m_lastSerial = 0;

    enum PlatformKind { OwnPhone, Ios, Android, Computer, CloudDisk, UnknownDevice };
    static int platformKind(const QString &platform);
    // The node under which rows of parent live; null for an index of a column other than 0.
    TreeModel *parentNodeOf(const QModelIndex &parent) const;
    QVariant decoration(const TreeModel *node) const;
    static QString keyOf(const QVariantMap &item);
    void deriveText();
};
