/*
 * Keeps a tree of entries in which each node is a model object of its own and an index carries a
 * pointer to the node it stands for. The calls taking an index first resolve it through getModel
 * and then work on that node's children or map. insertRows and removeRows add the signals around
 * insertChildren and removeChildren, which change the list silently and so should not be called
 * directly on a tree that views are showing. appendRow, clear and the row searches work on the
 * direct children of the node they are called on.
 */
#include "filesharetreemodel.h"

// The root gets level -1 so that the entries it shows are at level 0 and their children at level
// 1. The QObject parent stays null because m_children owns the nodes.
FileShareTreeModel::FileShareTreeModel(FileShareTreeModel *parent)
    : QAbstractListModel(nullptr)
    , m_root(parent ? parent->m_root : this)
    , m_parentNode(parent)
    , m_level(parent ? parent->m_level + 1 : -1)
{
}

FileShareTreeModel::~FileShareTreeModel()
{
    qDeleteAll(m_children);
}

FileShareTreeModel *FileShareTreeModel::getModel(const QModelIndex &index) const
{
    if (index.isValid() && index.internalPointer())
        return static_cast<FileShareTreeModel *>(index.internalPointer());
    // An invalid index means the node the call is made on, which is why rowCount() without
    // arguments counts this node's own children.
    return const_cast<FileShareTreeModel *>(this);
}

QModelIndex FileShareTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    const FileShareTreeModel *node = getModel(parent);
    if (row < 0 || row >= node->m_children.size() || column != 0)
        return QModelIndex();
    return createIndex(row, column, node->m_children.at(row));
}

QModelIndex FileShareTreeModel::parent(const QModelIndex &index) const
{
    if (!index.isValid())
        return QModelIndex();
    const FileShareTreeModel *node = getModel(index);
    FileShareTreeModel *up = node->m_parentNode;
    // Children of the root are top-level rows, for which Qt expects an invalid parent. Deeper
    // nodes get an index built from the parent node's own position.
    if (!up || up == this || !up->m_parentNode)
        return QModelIndex();
    return createIndex(up->row(), 0, up);
}

int FileShareTreeModel::rowCount(const QModelIndex &parent) const
{
    return getModel(parent)->m_children.size();
}

int FileShareTreeModel::row() const
{
    // A linear search on each call; a node that was constructed but not yet inserted into its
    // parent's list yields -1.
    return m_parentNode ? m_parentNode->m_children.indexOf(const_cast<FileShareTreeModel *>(this)) : 0;
}

QVariant FileShareTreeModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return QVariant();
    const FileShareTreeModel *node = getModel(index);
    switch (role) {
    case ModelDataRole: return node->m_itemData;
    case LevelRole: return node->m_level;
    case SubNodeRole: return QVariant::fromValue(index);
    default: break;
    }
    // The remaining roles are looked up in the map by role name, so a role missing from
    // roleNames() gives an invalid value.
    const QByteArray name = roleNames().value(role);
    return name.isEmpty() ? QVariant() : node->m_itemData.value(QString::fromLatin1(name));
}

bool FileShareTreeModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    FileShareTreeModel *node = getModel(index);
    if (role == ModelDataRole)
        node->m_itemData = value.toMap();
    else
        node->m_itemData.insert(QString::fromLatin1(roleNames().value(role)), value);
    // With an invalid index the value lands in this node's own map and no signal is sent. An empty
    // role list tells views that every role may have changed, as happens when the whole map is
    // replaced.
    if (index.isValid())
        emit dataChanged(index, index, role == ModelDataRole ? QVector<int>() : QVector<int> { role });
    return true;
}

bool FileShareTreeModel::insertRows(int row, int count, const QModelIndex &parent)
{
    FileShareTreeModel *node = getModel(parent);
    if (row < 0 || row > node->m_children.size())
        return false;
    // Must return before beginInsertRows: row 2 with count 0 would announce the range 2 to 1.
    if (count < 1)
        return true;
    beginInsertRows(parent, row, row + count - 1);
    node->insertChildren(row, count);
    endInsertRows();
    return true;
}

bool FileShareTreeModel::insertChildren(int position, int count)
{
    if (position < 0 || position > m_children.size())
        return false;
    for (int i = 0; i < count; ++i)
        m_children.insert(position, new FileShareTreeModel(this));
    return true;
}

bool FileShareTreeModel::removeRows(int row, int count, const QModelIndex &parent)
{
    FileShareTreeModel *node = getModel(parent);
    if (row < 0 || row > node->m_children.size())
        return false;
    if (count < 1)
        return true;
    if (row + count > node->m_children.size())
        return false;
    beginRemoveRows(parent, row, row + count - 1);
    node->removeChildren(row, count);
    endRemoveRows();
    return true;
}

bool FileShareTreeModel::removeChildren(int position, int count)
{
    if (position < 0 || position > m_children.size())
        return false;
    if (count < 1)
        return true;
    if (position + count > m_children.size())
        return false;
    // The position stays fixed because later nodes move up after each removal: position 1, count 2
    // on a, b, c, d leaves a, d. Deleting a node also deletes everything below it.
    for (int i = 0; i < count; ++i)
        delete m_children.takeAt(position);
    return true;
}

QHash<int, QByteArray> FileShareTreeModel::roleNames() const
{
    static const QHash<int, QByteArray> names {
        { ModelDataRole, "modelData" },
        { LevelRole, "level" },
        { SubNodeRole, "subNode" },
        { ModelTypeRole, "modeltype" },
        { NodeTypeRole, "nodetype" },
        { NewFolderRole, "newfolder" },
        { IdRole, "id" },
        { OrgIdRole, "orgid" },
        { RoomIdRole, "roomid" },
        { Md5Role, "md5" },
        { FileSizeRole, "filesize" },
        { FileNameRole, "filename" },
        { SuffixRole, "suffix" },
        { CreateDateRole, "createdate" },
        { EditDateRole, "editdate" },
        { ShareDateRole, "sharedate" },
        { ParentIdRole, "parentid" },
        { ShareIdRole, "shareid" },
        { ShareTypeRole, "sharetype" },
        { FolderNameRole, "foldername" },
        { ShareEkidRole, "shareekid" },
        { UserRole, "user" },
        { CategoryRole, "category" },
    };
    return names;
}

void FileShareTreeModel::appendRow(const QVariantMap &data)
{
    const int row = rowCount();
    // The row is announced with an empty map first and filled by setData right after, so views get
    // an insertion followed by a dataChanged.
    insertRows(row, 1);
    setData(index(row, 0), data, ModelDataRole);
}

void FileShareTreeModel::clear()
{
    if (rowCount() > 0)
        removeRows(0, rowCount());
}

int FileShareTreeModel::rowOf(const QString &key, const QVariant &value) const
{
    for (int row = 0; row < m_children.size(); ++row) {
        // Comparing as text lets the number 7 match "7". A node lacking the key reads as empty
        // text and therefore matches an empty value.
        if (m_children.at(row)->m_itemData.value(key).toString() == value.toString())
            return row;
    }
    return -1;
}

int FileShareTreeModel::rowOfId(const QString &nodetype, int id) const
{
    for (int row = 0; row < m_children.size(); ++row) {
        const QVariantMap &item = m_children.at(row)->m_itemData;
        // Without the contains test, an entry that has no "id" would convert to 0 and match a
        // search for id 0.
        if (item.value(QStringLiteral("nodetype")).toString() == nodetype && item.contains(QStringLiteral("id"))
            && item.value(QStringLiteral("id")).toInt() == id)
            return row;
    }
    return -1;
}
