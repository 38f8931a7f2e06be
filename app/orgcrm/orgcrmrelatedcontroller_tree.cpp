/*
 * Fills the customers group of the organisation tree from the local customer list.
 * refreshOrgCrmTreeModel finds the group among the top-level rows, and buildOrgCrmTreeModel
 * empties and refills it. The load slot emits customersChanged after that, so listeners find the
 * tree already rebuilt.
 */
#include "orgcrmrelatedcontroller.h"

#include "core.h"
#include "ekasynctask.h"
#include "treemodel.h"

// The customers group of the organisation tree.

namespace {

QString key(const char *name)
{
    return QLatin1String(name);
}

} // namespace

void OrgCrmRelatedController::buildOrgCrmTreeModel(QString, QModelIndex parent)
{
    TreeModel *tree = Core::getInstance()->getTreeModel();
    if (!tree)
        return;
    QMutexLocker lock(tree->mutex);
    // The loop below appends, so rows left in place would show customers twice.
    if (tree->rowCount(parent) > 0)
        tree->removeRows(0, tree->rowCount(parent), parent);
    for (const QVariant &item : getOrgCrmUserFormLocal()) {
        QVariantMap customer = item.toMap();
        // The tree's keys are added beside the customer's own ones, which stay in the map.
        customer.insert(key("contactname"), customer.value(key("crmusername")).toString());
        customer.insert(key("contactphone"), customer.value(key("phone")).toString());
        customer.insert(key("contactcompany"), customer.value(key("company")).toString());
        customer.insert(key("userid"), customer.value(key("crmuserid")).toString());
        customer.insert(key("nodetype"), key("emp"));
        customer.insert(key("itemtype"), key("crm"));
        customer.insert(key("userstat"), 1);
        // The current row count is the append position, which keeps the order of the local list.
        const int row = tree->rowCount(parent);
        if (tree->insertRows(row, 1, parent))
            tree->setData(tree->index(row, 0, parent), customer, TreeModel::ModelDataRole);
    }
}

void OrgCrmRelatedController::refreshOrgCrmTreeModel()
{
    TreeModel *tree = Core::getInstance()->getTreeModel();
    if (!tree)
        return;
    // This lock is still held when buildOrgCrmTreeModel locks the same mutex again, so the mutex
    // has to be a recursive one.
    QMutexLocker lock(tree->mutex);
    // Before the organisation log-in made the group there is nothing to refresh; the group is
    // found by its kind, wherever the rows before it put it.
    for (int row = 0; row < tree->rowCount(); ++row) {
        const QModelIndex group = tree->index(row, 0);
        if (tree->getModel(group)->itemData.value(key("itemtype")).toString() == key("crm"))
            return buildOrgCrmTreeModel(QString(), group);
    }
}

void OrgCrmRelatedController::slot_onLoadCrmTreeModel()
{
    refreshOrgCrmTreeModel();
    emit customersChanged();
}
