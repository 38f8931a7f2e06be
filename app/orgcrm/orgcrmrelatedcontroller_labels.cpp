/*
 * Keeps the organisation's labels, and each customer's choice of them, in local tables and in step
 * with the service. A catalogue edit is stored, then sent, and the answer confirms the stored
 * label or deletes it. A customer's choice is recorded first and sent separately; m_sentLabels
 * remembers what was sent until the answer confirms it, and the customer's labels are then fetched
 * again. Lists from the service are merged into the same tables.
 */
#include "orgcrmrelatedcontroller.h"

#include "datamanager.h"
#include "ekenterprise.h"
#include "ekutils.h"
#include "orgcrmlabeltablemodel.h"
#include "orgcrmlabelusertablemodel.h"
#include "orgcrmusertablemodel.h"

#include <QDateTime>
#include <QJsonArray>

// Labels: the organisation's catalogue and the labels given to each customer.

namespace {

QString key(const char *name)
{
    return QLatin1String(name);
}

} // namespace

QVariantList OrgCrmRelatedController::getOrgCrmLabelList()
{
    OrgCrmLabelTableModel *labels = labelTable();
    return labels ? labels->getOrgCrmLabelList() : QVariantList();
}

QVariantList OrgCrmRelatedController::getOrgCrmUserLabelNoList(QString strCrmUserId)
{
    QVariantList numbers;
    if (OrgCrmLabelUserTableModel *labels = customerLabelTable()) {
        for (const QVariant &row : labels->getOrgCrmLabelUserList(strCrmUserId))
            numbers << row.toMap().value(key("labelno")).toString();
    }
    return numbers;
}

QString OrgCrmRelatedController::getOrgCrmUserLabelNameList(QString strCrmUserId)
{
    QStringList names;
    if (OrgCrmLabelUserTableModel *labels = customerLabelTable()) {
        for (const QVariant &row : labels->getOrgCrmLabelUserList(strCrmUserId))
            names << row.toMap().value(key("labelname")).toString();
    }
    return names.join(QLatin1Char(','));
}

QString OrgCrmRelatedController::getOrgCrmUserSelectedLabelNameList(QVariantList list)
{
    OrgCrmLabelTableModel *labels = labelTable();
    QStringList names;
    // Each entry gives one name, so without a catalogue three numbers still join to ",,".
    for (const QVariant &labelno : list)
        names << (labels ? labels->getOrgCrmLabelNameByLabelNo(labelno.toString()) : QString());
    return names.join(QLatin1Char(','));
}

void OrgCrmRelatedController::editOrgCrmLabelInfo(QVariant variant)
{
    const QVariantMap map = variant.toMap();
    const int editType = map.value(key("iedittype")).toInt();
    // A new label has no number yet, so it gets a fresh id. It is stored under that id, and the
    // answer's "id" leads confirmCreated back to it. A change or removal uses the label's number.
    const QString id = editType == 0 ? DataManager::getInstance()->createNewMsgId().toString()
                                     : map.value(key("lableno")).toString();
    const QJsonObject change { { key("lableno"), map.value(key("lableno")).toString() },
        { key("lablename"), map.value(key("lablename")).toString() }, { key("ordered"), map.value(key("ordered")).toInt() },
        { key("iedittype"), editType }, { key("id"), id } };
    // Stored before sending, so that the answer has a label to confirm.
    addOrgCrmLabelInfoRecord(id, variant);
    m_pEnterprise->editOrgCrmLabelInfo(QVariantMap { { key("crmlabeljson"), change } });
}

void OrgCrmRelatedController::addOrgCrmLabelInfoRecord(QString id, QVariant variant)
{
    OrgCrmLabelTableModel *labels = labelTable();
    if (!labels)
        return;
    const QVariantMap map = variant.toMap();
    const int editType = map.value(key("iedittype")).toInt();
    const QString name = map.value(key("lablename")).toString();
    const int order = map.value(key("ordered")).toInt();
    // An add makes a new label; a change or removal only marks the one with that number until the
    // service answers. Other edit types store nothing.
    if (editType == 0)
        labels->addCreated(id, name, order);
    else if (editType == 1 || editType == 2)
        labels->markChanged(map.value(key("lableno")).toString(), name, order,
            editType == 1 ? OrgCrmLabelTableModel::Changed : OrgCrmLabelTableModel::Removed);
}

void OrgCrmRelatedController::getOrgCrmLabelInfo(QVariant)
{
    m_pEnterprise->getOrgCrmLabelInfo(QVariantMap { { key("lastdate"), 0 } });
}

void OrgCrmRelatedController::slot_onRecvOrgCrmLabelResult(QVariant variant)
{
    const QVariantMap answer = variant.toMap();
    if (answer.value(key("result")).toInt() != 0) {
        // 0, 1 and 2 report a finished add, change or removal, so a refusal needs a value of its
        // own.
        emit recvOrgCrmLabelResult(QVariantMap { { key("result"), 3 } });
        return;
    }
    const QJsonObject result = OrgCrmTableModel::jsonObject(answer.value(key("crmlabeljson")));
    const int editType = result.value(key("iedittype")).toInt();
    const QString labelno = result.value(key("lableno")).toString();
    const QString editDate = result.value(key("editdate")).toString();
    OrgCrmLabelTableModel *labels = labelTable();
    QVariantMap outcome;
    // An unknown edit type leaves the map empty, so listeners get the signal without a "result".
    if (editType == 0 || editType == 1 || editType == 2)
        outcome.insert(key("result"), editType);
    // A removed label is deleted only now. For an add, "id" finds the label stored by addCreated
    // and labelno is the number the service gave it.
    if (labels && editType == 2)
        labels->deleteLabel(labelno);
    else if (labels && editType == 1)
        labels->confirmChanged(labelno, editDate);
    else if (labels && editType == 0)
        labels->confirmCreated(result.value(key("id")).toString(), labelno, editDate);
    emit recvOrgCrmLabelResult(outcome);
}

void OrgCrmRelatedController::slot_onRecvOrgCrmLabelInfo(QVariant variant)
{
    startMerge(labelTable(), "updateOrgCrmLabel", variant.toMap().value(key("crmlabeljson")),
        &OrgCrmRelatedController::slot_onRecvOrgCrmLabelFinish);
}

void OrgCrmRelatedController::slot_onRecvOrgCrmLabelFinish()
{
    // -1 sets a merged list apart from the answers to single edits, which report 0 to 3.
    emit recvOrgCrmLabelResult(QVariantMap { { key("result"), -1 } });
}

void OrgCrmRelatedController::addOrgCrmUserLabelRecord(QString strCrmUserId, QVariantList list)
{
    OrgCrmLabelUserTableModel *customerLabels = customerLabelTable();
    OrgCrmLabelTableModel *labels = labelTable();
    if (!customerLabels)
        return;
    // Maps each number to its name for recordChoice. A number listed twice has one entry here,
    // while the list itself is passed on as it came; without a catalogue the names are empty.
    QHash<QString, QString> names;
    for (const QVariant &labelno : list)
        names.insert(labelno.toString(), labels ? labels->getOrgCrmLabelNameByLabelNo(labelno.toString()) : QString());
    customerLabels->recordChoice(strCrmUserId, list, names);
}

void OrgCrmRelatedController::editOrgCrmUserLabelInfo(QString strCrmUserId, QVariantList list)
{
    QStringList sent;
    for (const QVariant &entry : list)
        sent << entry.toMap().value(key("lableno")).toString();
    // Kept by customer so that confirm gets what was sent, even if the choice has changed since. A
    // second send before the answer replaces the first list.
    m_sentLabels.insert(strCrmUserId, sent);
    const QJsonObject request { { key("id"), strCrmUserId }, { key("userid"), strCrmUserId },
        { key("data"), QJsonArray::fromVariantList(list) } };
    m_pEnterprise->editOrgCrmUserLabelInfo(QVariantMap { { key("crmuserlabeljson"), request } });
}

void OrgCrmRelatedController::slot_onRecvOrgCrmUserLabelResult(QVariant variant)
{
    const QVariantMap answer = variant.toMap();
    // A refusal leaves the waiting bit and the remembered list as they are.
    if (answer.value(key("result")).toInt() != 0)
        return;
    const QString customer =
        OrgCrmTableModel::jsonObject(answer.value(key("crmuserlabeljson"))).value(key("userid")).toString();
    // take also removes the entry, so a remembered list serves one answer.
    if (OrgCrmLabelUserTableModel *labels = customerLabelTable())
        labels->confirm(customer, m_sentLabels.take(customer));
    // Settles the customer if its shares are not waiting either.
    updateOrgCrmUserCreateType(customer, ~OrgCrmUserTableModel::LabelsWaiting);
    getOrgCrmUserLabelInfo(customer);
}

void OrgCrmRelatedController::getOrgCrmUserLabelInfo(QString strCrmUserId)
{
    OrgCrmLabelUserTableModel *labels = customerLabelTable();
    const QString newest = labels ? labels->getOrgCrmLabelUserLastDate(strCrmUserId).toString() : QString();
    // The text has to match this format exactly; an empty or different one gives an invalid cursor
    // and so a lastdate of 0.
    const QDateTime cursor = QDateTime::fromString(newest, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    // Without a stored label the whole list is asked for.
    const double lastDate = cursor.isValid() ? EKSDK_NAMESPACE::EkUtils::datetimeToDouble(cursor) : 0.0;
    m_pEnterprise->getOrgCrmUserLabelInfo(QVariantMap { { key("lastdate"), lastDate },
        { key("crmuserlabeljson"), QJsonObject { { key("userid"), strCrmUserId } } } });
}

void OrgCrmRelatedController::slot_onRecvOrgCrmUserLabelInfo(QVariant variant)
{
    const QJsonObject list = OrgCrmTableModel::jsonObject(variant.toMap().value(key("crmuserlabeljson")));
    const QString customer = list.value(key("userid")).toString();
    // An empty list changes nothing and sends no signal.
    if (list.value(key("data")).toArray().isEmpty())
        return;
    if (OrgCrmLabelUserTableModel *labels = customerLabelTable())
        labels->updateOrgCrmLabelUser(list);
    // Names and numbers are read back from the table after the merge, so listeners get the
    // customer's stored labels and not just the entries of this answer.
    emit recvOrgCrmUserLabelInfo(QVariantMap { { key("crmuserid"), customer },
        { key("labelnamelist"), getOrgCrmUserLabelNameList(customer) },
        { key("labelnolist"), getOrgCrmUserLabelNoList(customer) } });
}
