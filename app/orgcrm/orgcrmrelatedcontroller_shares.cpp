/*
 * Passes share choices between the local share table and the service. addOrgCrmShareUserRecord
 * writes a choice to the table, and editOrgShareCrmUserInfo sends a list and holds it in
 * m_sentShares under the customer's id. A result of 0 settles those entries in the table and
 * clears the customer's waiting mark. A fetched list is merged into the table first and then
 * announced with ids and names read back from there.
 */
#include "orgcrmrelatedcontroller.h"

#include "cdatabase.h"
#include "ekenterprise.h"
#include "emptablemodel.h"
#include "orgcrmshareusertablemodel.h"
#include "orgcrmusertablemodel.h"

#include <QJsonArray>

// Shares: the colleagues a customer is shared with.

namespace {

QString key(const char *name)
{
    return QLatin1String(name);
}

} // namespace

QVariantList OrgCrmRelatedController::getOrgCrmShareEkidList(QString strCrmUserId)
{
    OrgCrmShareUserTableModel *shares = shareTable();
    return shares ? shares->getOrgCrmShareEkidList(strCrmUserId) : QVariantList();
}

QString OrgCrmRelatedController::getOrgCrmShareUserNameList(QVariantList list)
{
    auto *employees = qobject_cast<EmpTableModel *>(CDatabase::getInstance()->getModel(QStringLiteral("emp")));
    // One name is added per id, an empty one when the employee model is not there, so the
    // positions in the text match those in the list.
    QStringList names;
    for (const QVariant &ekid : list)
        names << (employees ? employees->getEmpNameByEkid(ekid.toString()) : QString());
    return names.join(QLatin1Char(','));
}

void OrgCrmRelatedController::addOrgCrmShareUserRecord(QString strCrmUserId, QVariantList list)
{
    if (OrgCrmShareUserTableModel *shares = shareTable())
        shares->recordChoice(strCrmUserId, list);
}

void OrgCrmRelatedController::editOrgShareCrmUserInfo(QString strCrmUserId, QVariantList list)
{
    // The result slot reads no share entries from the reply, just the customer's id, so the sent
    // list must be kept for confirm().
    m_sentShares.insert(strCrmUserId, list);
    const QJsonObject request { { key("shareuserid"), strCrmUserId }, { key("id"), strCrmUserId },
        { key("count"), list.size() }, { key("data"), QJsonArray::fromVariantList(list) } };
    m_pEnterprise->editOrgShareCrmUserInfo(QVariantMap { { key("sharecrmuserjson"), request } });
}

void OrgCrmRelatedController::getOrgShareCrmUserInfo(QString strCrmUserId)
{
    m_pEnterprise->getOrgShareCrmUserInfo(QVariantMap { { key("lastdate"), 0 },
        { key("sharecrmuserjson"), QJsonObject { { key("userid"), strCrmUserId } } } });
}

void OrgCrmRelatedController::slot_onRecvOrgShareCrmUserResult(QVariant variant)
{
    const QVariantMap answer = variant.toMap();
    // On a failed result the rows stay marked as waiting and the sent list stays in m_sentShares.
    if (answer.value(key("result")).toInt() != 0)
        return;
    const QString customer =
        OrgCrmTableModel::jsonObject(answer.value(key("sharecrmuserjson"))).value(key("shareuserid")).toString();
    if (customer.isEmpty())
        return;
    if (OrgCrmShareUserTableModel *shares = shareTable())
        shares->confirm(customer, m_sentShares.take(customer));
    // The mask has all bits set but SharesWaiting, so it spares the edit state and LabelsWaiting.
    updateOrgCrmUserCreateType(customer, ~OrgCrmUserTableModel::SharesWaiting);
}

void OrgCrmRelatedController::slot_onRecvOrgShareCrmUserInfo(QVariant variant)
{
    const QJsonObject list = OrgCrmTableModel::jsonObject(variant.toMap().value(key("sharecrmuserjson")));
    const QString customer = list.value(key("userid")).toString();
    if (list.value(key("data")).toArray().isEmpty())
        return;
    if (OrgCrmShareUserTableModel *shares = shareTable())
        shares->updateOrgCrmShareUserInfo(list);
    // Reading the table instead of the reply brings in local choices that still wait for the
    // service.
    const QVariantList ekids = getOrgCrmShareEkidList(customer);
    emit recvOrgCrmShareUserInfo(QVariantMap { { key("crmuserid"), customer },
        { key("shareusernamelist"), getOrgCrmShareUserNameList(ekids) }, { key("shareekidlist"), ekids } });
}
