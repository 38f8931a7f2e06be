// The device group: the user's other log-ins, the phone placeholder and the cloud disk.
#include "orgarchcontroller.h"

#include "datamanager.h"
#include "ekglobal.h"
#include "treemodel.h"

#include <QHostInfo>
#include <QMutexLocker>

namespace {

const int kNameLimit = 20;

QString ownUuid()
{
    return EkSingleton<EKSDK_NAMESPACE::EkGlobal>::getInstance()->uuid();
}

QVariantMap deviceRow(QVariantMap map)
{
    map.insert(QStringLiteral("nodetype"), QStringLiteral("device"));
    const QString name = map.value(QStringLiteral("name")).toString();
    // Counted in QChars: a name of 25 keeps its first 20 and is 23 long with the dots, while one
    // of exactly 20 stays whole.
    if (name.size() > kNameLimit)
        map.insert(QStringLiteral("name"), name.left(kNameLimit) + QStringLiteral("..."));
    return map;
}

void insertRow(TreeModel *tree, int row, const QModelIndex &parent, const QVariantMap &map)
{
    // After a refused insert setData must not run, as it could overwrite a row already at that
    // position.
    if (tree->insertRows(row, 1, parent))
        tree->setData(tree->index(row, 0, parent), map, TreeModel::ModelDataRole);
}

void appendRow(TreeModel *tree, const QModelIndex &parent, const QVariantMap &map)
{
    insertRow(tree, tree->rowCount(parent), parent, map);
}

// The device row carrying exactly that uuid; an empty uuid matches nothing.
QModelIndex findDevice(TreeModel *tree, const QString &uuid)
{
    if (uuid.isEmpty())
        return QModelIndex();
    // On an empty tree this index is invalid, so the row count below is that of the top level, 0,
    // and nothing is found.
    const QModelIndex group = tree->index(0, 0, QModelIndex());
    for (int row = 0; row < tree->rowCount(group); ++row) {
        const QModelIndex index = tree->index(row, 0, group);
        if (index.data(TreeModel::UuidRole).toString() == uuid)
            return index;
    }
    return QModelIndex();
}

} // namespace

void OrgArchController::initDeviceModel()
{
    TreeModel *tree = orgTree();
    if (!tree)
        return;
    // insertMyPhoneDevice locks this mutex again on the same thread while it is held here, so it
    // has to be recursive.
    QMutexLocker lock(tree->mutex);
    const int rows = tree->rowCount(QModelIndex());
    if (rows > 0)
        tree->removeRows(0, rows, QModelIndex());
    // The group has to be top-level row 0, since the other functions here reach it by that
    // position.
    insertRow(tree, 0, QModelIndex(),
        { { QStringLiteral("modeltype"), QStringLiteral("0") }, { QStringLiteral("orgname"), QStringLiteral("我的空间") } });
    const QModelIndex group = tree->index(0, 0, QModelIndex());
    // With no entry or a single one the placeholder stands in. With two, one of them our own, the
    // group gets one device row.
    if (m_uuidList.size() < 2) {
        insertMyPhoneDevice();
    } else {
        const QString own = ownUuid();
        for (const QVariant &entry : qAsConst(m_uuidList)) {
            const QVariantMap device = deviceRow(entry.toMap());
            if (device.value(QStringLiteral("uuid")).toString() != own)
                appendRow(tree, group, device);
        }
    }
    // This row has no uuid, so an offline notice finds no match for it and it stays in the group.
    appendRow(tree, group,
        { { QStringLiteral("nodetype"), QStringLiteral("device") }, { QStringLiteral("platform"), QStringLiteral("5") },
            { QStringLiteral("name"), QStringLiteral("个人云存储，企业、部门、群组共享") },
            { QStringLiteral("orgid"), DataManager::getInstance()->orgId() } });
}

void OrgArchController::insertMyPhoneDevice()
{
    TreeModel *tree = orgTree();
    if (!tree)
        return;
    QMutexLocker lock(tree->mutex);
    const QModelIndex group = tree->index(0, 0, QModelIndex());
    // An invalid parent means the top level, so going on would put the placeholder outside the
    // group.
    if (!group.isValid())
        return;
    // The placeholder carries our own uuid, which is how slot_onRecvOnOffNotice finds it again to
    // remove it.
    insertRow(tree, 0, group,
        { { QStringLiteral("nodetype"), QStringLiteral("device") }, { QStringLiteral("platform"), QStringLiteral("-1") },
            { QStringLiteral("uuid"), ownUuid() }, { QStringLiteral("name"), QStringLiteral("[离线]手机同步登录传消息、文件") } });
}

void OrgArchController::slot_onRecvOnOffNotice(QVariant variant)
{
    TreeModel *tree = orgTree();
    if (!tree)
        return;
    QMutexLocker lock(tree->mutex);
    const QModelIndex group = tree->index(0, 0, QModelIndex());
    if (!group.isValid())
        return;
    const QVariantMap map = variant.toMap();
    const int editType = map.value(QStringLiteral("edittype")).toInt();
    const QModelIndex device = findDevice(tree, map.value(QStringLiteral("uuid")).toString());
    // An online notice for a listed uuid or an offline one for an unlisted uuid changes nothing. A
    // missing edittype reads as 0, online.
    if (!device.isValid() && editType == 0) {
        // Emitted with the tree locked and before the row is added, so a directly connected slot
        // still sees the old rows.
        emit deviceOnLine();
        appendRow(tree, group, deviceRow(map));
        const QModelIndex placeholder = findDevice(tree, ownUuid());
        if (placeholder.isValid())
            tree->removeRows(placeholder.row(), 1, group);
    } else if (device.isValid() && editType == 1) {
        tree->removeRows(device.row(), 1, group);
        // The one row left is the cloud disk: with one device listed, its leaving takes the count
        // from 2 to 1 and the placeholder returns at row 0.
        if (tree->rowCount(group) == 1)
            insertMyPhoneDevice();
    }
}

QString OrgArchController::getDeviceNameByUuid(QString uuid)
{
    // Tested before the tree is searched, because the placeholder row also has our uuid and its
    // text would be returned as the name.
    if (uuid == ownUuid())
        return QHostInfo::localHostName();
    TreeModel *tree = orgTree();
    if (!tree)
        return QHostInfo::localHostName();
    QMutexLocker lock(tree->mutex);
    const QModelIndex device = findDevice(tree, uuid);
    return device.isValid() ? device.data(TreeModel::NameRole).toString() : QHostInfo::localHostName();
}
