/*
 * Keeps a tree as nodes that register with their root under a serial number, and answers item
 * views from them. An index carries the serial of its node; the root turns it back into a node
 * through getModel, on which the structure, data and row operations rest. Rows are inserted blank
 * by insertRows and filled through setData, which also works out the text to show. Pictures and
 * their colour are fetched from the picture and presence singletons at the moment a view asks, not
 * kept in the node.
 */
#include "treemodel.h"

#include "datamanager.h"
#include "onlinestatcontroller.h"
#include "userpiccontroller.h"
#include "utils.h"

#include <QPixmap>

namespace {

// Must stay equal to OnlineStatController::OffLine, because decoration compares the states that
// controller hands out with it.
const int OffLine = 1;
const int AvatarRadius = 15;
// Any category but "qml": a file or resource path comes back.
const QString TreeCategory = QStringLiteral("tree");

QString text(const QVariantMap &map, const char *key)
{
    return map.value(QLatin1String(key)).toString();
}

} // namespace

TreeModel::TreeModel(TreeModel *parent)
    : QAbstractItemModel(parent)
    , rootNode(parent ? parent->rootNode : this)
    , parentNode(parent)
    , headers({ tr("通讯录"), QStringLiteral("text"), tr("手机"), QStringLiteral("contactphone"), tr("职位"),
          QStringLiteral("post"), tr("单位"), QStringLiteral("contactcompany") })
    , level(parent ? parent->level + 1 : -1)
    , expand(parent == nullptr)
    , mutex(new QRecursiveMutex)
{
    // A root is its own rootNode, so it takes number 1 and its descendants count on from 2. The
    // counter never goes back when nodes are deleted, which is what keeps a stale index from
    // finding a newer node.
    m_serial = ++rootNode->m_lastSerial;
    rootNode->m_nodes.insert(m_serial, this);
}

TreeModel::~TreeModel()
{
    // The children must go here, while the root's m_nodes still exists. Left to QObject's own
    // clean-up they would be deleted after the members, and their destructors would reach into a
    // destroyed hash.
    qDeleteAll(childNodes);
    childNodes.clear();
    rootNode->m_nodes.remove(m_serial);
    delete mutex;
}

TreeModel *TreeModel::getModel(const QModelIndex &index) const
{
    if (!index.isValid())
        return rootNode;
    TreeModel *node = rootNode->m_nodes.value(index.internalId());
    // The serial proves that the node still exists, the row comparison that it has not shifted. If
    // row 2 is removed, an old index for row 3 finds its node now at row 2 and gets null.
    if (!node || node == rootNode || node->row() != index.row())
        return nullptr;
    return node;
}

bool TreeModel::holds(const QModelIndex &index) const
{
    return getModel(index) != nullptr;
}

int TreeModel::row() const
{
    if (!parentNode)
        return 0;
    // A linear search through the siblings, run for each index that getModel resolves, so wide
    // departments make look-ups dearer.
    return parentNode->childNodes.indexOf(const_cast<TreeModel *>(this));
}

bool TreeModel::insertChildren(int position, int count)
{
    if (position < 0 || position > childNodes.size())
        return false;
    // Inserting repeatedly at the same position is harmless, as the new nodes are all blank. No
    // signals are sent here; insertRows wraps the call in them.
    for (int i = 0; i < count; ++i)
        childNodes.insert(position, new TreeModel(this));
    return true;
}

bool TreeModel::removeChildren(int position, int count)
{
    if (position < 0 || position > childNodes.size())
        return false;
    // The list shrinks with each step, so position stays put while the following siblings move up
    // to it. A count past the end simply stops there. The node leaves the list before it is
    // deleted, and its destructor takes the whole subtree along.
    for (int i = 0; i < count && position < childNodes.size(); ++i)
        delete childNodes.takeAt(position);
    return true;
}

// The kind of device a platform code names; first match wins.
int TreeModel::platformKind(const QString &platform)
{
    // Has to come before the test for a final 1, or "-1" would be taken for Android. The later
    // tests look at the last character alone: "54" is a computer, while "5" matches none of them
    // and reaches its own test.
    if (platform == QLatin1String("-1"))
        return OwnPhone;
    if (platform.endsWith(QLatin1Char('0')))
        return Ios;
    if (platform.endsWith(QLatin1Char('1')))
        return Android;
    if (platform.endsWith(QLatin1Char('4')))
        return Computer;
    if (platform == QLatin1String("5"))
        return CloudDisk;
    return UnknownDevice;
}

QString TreeModel::getUserPic(const QString &platform)
{
    // Indexed by PlatformKind, so the entries must keep the order of that enum. An unknown device
    // shares the computer's icon.
    static const char *const icons[] = { ":qml/ekvo/images/dev-phone.png", ":qml/ekvo/images/dev-ios.png",
        ":qml/ekvo/images/dev-android.png", ":qml/ekvo/images/dev-windows.png",
        ":qml/ekvo/images/myclouddisk/myclouddisk-icon.png", ":qml/ekvo/images/dev-windows.png" };
    return QLatin1String(icons[platformKind(platform)]);
}

QString TreeModel::getPlatformName(const QString &platform)
{
    switch (platformKind(platform)) {
    case OwnPhone:
        return tr("我的手机");
    case Ios:
        return tr("我的IOS");
    case Android:
        return tr("我的Android");
    case Computer:
        return tr("我的电脑");
    case CloudDisk:
        return tr("我的云盘");
    default:
        return tr("未知设备");
    }
}

TreeModel *TreeModel::parentNodeOf(const QModelIndex &parent) const
{
    // Only the first column has rows below it, as item views expect.
    if (parent.isValid() && parent.column() > 0)
        return nullptr;
    return getModel(parent);
}

QModelIndex TreeModel::index(int row, int column, const QModelIndex &parent) const
{
    const TreeModel *node = parentNodeOf(parent);
    if (!node || row < 0 || column < 0 || row >= node->childNodes.size() || !node->childNodes.at(row))
        return QModelIndex();
    // The id is the serial rather than the node's address, so an index that outlives its node
    // leads to a failed look-up instead of a dangling pointer.
    return createIndex(row, column, node->childNodes.at(row)->m_serial);
}

QModelIndex TreeModel::parent(const QModelIndex &index) const
{
    const TreeModel *node = index.isValid() ? getModel(index) : nullptr;
    if (!node)
        return QModelIndex();
    TreeModel *up = node->parentNode;
    // Top-level rows report an invalid parent, since the root itself is never given an index.
    if (!up || up == this || up == rootNode)
        return QModelIndex();
    return createIndex(up->row(), 0, up->m_serial);
}

int TreeModel::rowCount(const QModelIndex &parent) const
{
    const TreeModel *node = parentNodeOf(parent);
    return node ? node->childNodes.size() : 0;
}

int TreeModel::columnCount(const QModelIndex &) const
{
    // Headers hold pairs of title and item-data key, so the eight entries make four columns.
    return qMax(1, headers.size() / 2);
}

bool TreeModel::hasChildren(const QModelIndex &parent) const
{
    const TreeModel *node = parentNodeOf(parent);
    if (!node)
        return false;
    // A department counts as expandable even with no rows below it yet; other nodes are judged by
    // their actual rows.
    if (text(node->itemData, "nodetype") == QLatin1String("dept"))
        return true;
    return QAbstractItemModel::hasChildren(parent);
}

QVariant TreeModel::data(const QModelIndex &index, int role) const
{
    if (index.row() < 0 || index.column() < 0 || !index.model())
        return QVariant();
    const TreeModel *node = getModel(index);
    if (!node)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole: {
        // The odd entries of headers are the keys: column 0 reads entry 1, "text", and column 2
        // reads entry 5, "post".
        const int key = 2 * index.column() + 1;
        return key < node->headers.size() ? node->itemData.value(node->headers.at(key)) : QVariant();
    }
    case Qt::DecorationRole:
        return index.column() == 0 ? decoration(node) : QVariant();
    case ModelDataRole:
        return node->itemData;
    case LevelRole:
        return node->level;
    case ExpandRole:
        return node->expand;
    case SubNodeRole:
        return QVariant::fromValue(index);
    case KeyRole:
        return keyOf(node->itemData);
    default:
        // The role's name doubles as the item-data key, so a new plain role needs just its enum
        // value and its entry in roleNames.
        return node->itemData.value(QString::fromUtf8(roleNames().value(role)));
    }
}

QString TreeModel::keyOf(const QVariantMap &item)
{
    // The group test comes first, so a node with a modeltype is keyed as a group whatever its
    // nodetype says.
    const QString group = text(item, "modeltype");
    if (!group.isEmpty())
        return QStringLiteral("group") + group;
    const QString nodetype = text(item, "nodetype");
    if (nodetype == QLatin1String("dept"))
        return QStringLiteral("dept") + text(item, "deptno");
    if (nodetype == QLatin1String("emp"))
        return text(item, "itemtype") == QLatin1String("crm") ? QStringLiteral("customer") + text(item, "crmuserid")
                                                               : text(item, "contactekid");
    if (nodetype == QLatin1String("device")) {
        const QString platform = text(item, "platform");
        return platform == QLatin1String("-1") ? QStringLiteral("myPhone")
            : platform == QLatin1String("5")   ? QStringLiteral("cloudDisk")
                                               : QStringLiteral("device_") + text(item, "uuid");
    }
    return nodetype;
}

QVariant TreeModel::decoration(const TreeModel *node) const
{
    if (text(node->itemData, "nodetype") != QLatin1String("emp")) {
        const QString platform = text(node->itemData, "platform");
        if (platform.isEmpty())
            return QVariant();
        return QPixmap(getUserPic(platform));
    }
    const QString ekid = text(node->itemData, "contactekid");
    OnlineStatController *presence = OnlineStatController::getInstance();
    // Colour needs both sides on line: with the user himself off line every colleague turns grey.
    // State 10, still awaiting confirmation, is not 1 and therefore shows in colour.
    const bool inColour = presence->getOnlineStatEkid(ekid) != OffLine && presence->getOnlineStat() != OffLine;
    const QString path
        = UserPicController::getInstance()->getUserPic(ekid, DataManager::getInstance()->orgId(), TreeCategory);
    return Utils::getInstance()->PixmapToRound(path, AvatarRadius, inColour);
}

bool TreeModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    TreeModel *node = getModel(index);
    // An invalid index is accepted and writes to the root's own data. The key is refused because
    // keyOf computes it from the other fields.
    if (!node || role == KeyRole)
        return false;
    // ModelDataRole replaces the whole map, so fields absent from the new value are lost; the
    // remaining roles change one field.
    if (role == ExpandRole)
        node->expand = value.toBool();
    else if (role == ModelDataRole)
        node->itemData = value.toMap();
    else
        node->itemData.insert(QString::fromUtf8(roleNames().value(role)), value);
    node->deriveText();
    // The root is no row: there is nothing to announce for it.
    if (index.isValid())
        emit dataChanged(index, index);
    return true;
}

void TreeModel::deriveText()
{
    // Later sources overwrite earlier ones: with both "orgname" and "deptname" filled, the text is
    // the department's name. If none is filled, a "text" already in the map stays.
    for (const char *source : { "orgname", "contactname", "deptname", "name" }) {
        const QString value = text(itemData, source);
        if (!value.isEmpty())
            itemData.insert(QStringLiteral("text"), value);
    }
    // Runs last, so a device is shown by its kind of platform even when it also has a name.
    const QString platform = text(itemData, "platform");
    if (!platform.isEmpty())
        itemData.insert(QStringLiteral("text"), getPlatformName(platform));
}

QVariant TreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role == Qt::DisplayRole && 2 * section < headers.size())
        return section < 0 ? QString() : headers.at(2 * section);
    return QAbstractItemModel::headerData(section, orientation, role);
}

bool TreeModel::insertRows(int row, int count, const QModelIndex &parent)
{
    TreeModel *node = parentNodeOf(parent);
    if (!node || row < 0 || row > node->childNodes.size())
        return false;
    // Returns before beginInsertRows, which must not be given a last row smaller than the first.
    if (count <= 0)
        return true;
    beginInsertRows(parent, row, row + count - 1);
    const bool done = node->insertChildren(row, count);
    endInsertRows();
    return done;
}

bool TreeModel::removeRows(int row, int count, const QModelIndex &parent)
{
    TreeModel *node = parentNodeOf(parent);
    if (!node || row < 0 || row > node->childNodes.size())
        return false;
    // Clips the range to the rows that exist, since the views are told the exact range before it
    // goes. With 5 rows, row 3 and count 4, last is min(7, 5) - 1 = 4 and two rows are removed.
    const int last = qMin(row + count, node->childNodes.size()) - 1;
    if (last < row)
        return true;
    beginRemoveRows(parent, row, last);
    const bool done = node->removeChildren(row, last - row + 1);
    endRemoveRows();
    return done;
}

QHash<int, QByteArray> TreeModel::roleNames() const
{
    // These names are also the keys of itemData, so renaming one here cuts data and setData off
    // from maps filled under the old name. The base class's names are not merged in, so QML cannot
    // reach the display or decoration role by name.
    static const QHash<int, QByteArray> names {
        { ModelDataRole, "modelData" },
        { LevelRole, "level" },
        { ExpandRole, "expand" },
        { SubNodeRole, "subNode" },
        { ModelTypeRole, "modeltype" },
        { OrgNameRole, "orgname" },
        { OrgIdRole, "orgid" },
        { DeptNameRole, "deptname" },
        { DeptNoRole, "deptno" },
        { UserCountRole, "usercount" },
        { ExtraRole, "extra" },
        { NodeTypeRole, "nodetype" },
        { ParentNoRole, "parentno" },
        { ContactNameRole, "contactname" },
        { ContactEkidRole, "contactekid" },
        { ContactPhoneRole, "contactphone" },
        { UserIdRole, "userid" },
        { UserTypeRole, "usertype" },
        { TelRole, "tel" },
        { PostRole, "post" },
        { NameRole, "name" },
        { PlatformRole, "platform" },
        { UuidRole, "uuid" },
        { UserStatRole, "userstat" },
        { ItemTypeRole, "itemtype" },
        { ContactCompanyRole, "contactcompany" },
        { OnlineUserCountRole, "onlineusercount" },
        { CurrentPageRole, "currentpage" },
        { TotalPageRole, "totalpage" },
        { PageSizeRole, "pagesize" },
        { ParentNodeRole, "parentnode" },
        { SelectedRole, "selected" },
        { OnlinePcRole, "onlinepc" },
        { OnlinePhoneRole, "onlinephone" },
        { KeyRole, "key" },
    };
    return names;
}
