/*
 * Carries a customer change from the form into the local table, on to the service and through its
 * answer. The change is stored first, with a mark in CreateTypeRole that packs the edit type with
 * bits for waiting labels and shares, and then sent. The answer confirms, renames or refuses the
 * customer, and only after a confirmation are its labels and shares uploaded. A confirmed add or
 * edit settles when its mark reaches 0. m_unansweredCustomerEdits keeps the order of sends for
 * answers that name no customer, while m_upLoadingUserIdList and m_upLoadingSince follow the
 * customers still on their way.
 */
#include "orgcrmrelatedcontroller.h"

#include "cdatabase.h"
#include "core.h"
#include "ekenterprise.h"
#include "orgcrmformcheck.h"
#include "orgcrmlabelusertablemodel.h"
#include "orgcrmmsgenclosuretablemodel.h"
#include "orgcrmmsgrecordtablemodel.h"
#include "orgcrmmsgreviewtablemodel.h"
#include "orgcrmmsgwarntablemodel.h"
#include "orgcrmshareusertablemodel.h"
#include "orgcrmusertablemodel.h"
#include "sqltransaction.h"

#include <QJsonArray>
#include <QJsonValue>

// Customers: local-first edits, the service's answers and the whole list.

namespace {

QString key(const char *name)
{
    return QLatin1String(name);
}

// The edit-map keys written to the customer row, with their columns.
struct Field
{
    const char *mapKey;
    int role;
    // True stores the value through toInt, so a missing or non-numeric entry becomes 0; false
    // stores its text, empty when missing.
    bool integer;
};

// The whole table is written on an add or an edit, so a key left out of the map blanks its column
// or sets it to 0. A caller has to pass the complete form, not just the changed fields.
const Field CustomerFields[] = { { "name", OrgCrmUserTableModel::CrmUserNameRole, false },
    { "phone", OrgCrmUserTableModel::PhoneRole, false }, { "tel", OrgCrmUserTableModel::TelRole, false },
    { "job", OrgCrmUserTableModel::JobRole, false }, { "usertype", OrgCrmUserTableModel::UserTypeRole, true },
    { "order", OrgCrmUserTableModel::OrderIdRole, true }, { "address", OrgCrmUserTableModel::AddressRole, false },
    { "email", OrgCrmUserTableModel::EmailRole, false }, { "company", OrgCrmUserTableModel::CompanyRole, false },
    { "remark", OrgCrmUserTableModel::RemarkRole, false }, { "qq", OrgCrmUserTableModel::QqRole, false },
    { "gender", OrgCrmUserTableModel::GenderRole, false } };

} // namespace

QVariantList OrgCrmRelatedController::getOrgCrmUserFormLocal(QString)
{
    OrgCrmUserTableModel *customers = customerTable();
    return customers ? customers->getOrgCrmUserFormLocal() : QVariantList();
}

QVariant OrgCrmRelatedController::getOrgCrmUserInfoByUserId(QString strCrmUserId)
{
    OrgCrmUserTableModel *customers = customerTable();
    // Without a table the card starts from the asked id alone; the names, labels and shares are
    // still added, so the keys inserted below are there either way.
    QVariantMap card = customers ? customers->getOrgCrmUserInfoByUserId(strCrmUserId)
                                 : QVariantMap { { key("crmuserid"), strCrmUserId } };
    card.insert(key("createname"),
        Core::getInstance()->getNameByEkid(card.value(key("createekid")).toString(), OrgCrmTableModel::organisation()));
    const QVariantList labelNos = getOrgCrmUserLabelNoList(strCrmUserId);
    card.insert(key("labelnolist"), labelNos);
    card.insert(key("selectedlabelnolist"), labelNos);
    card.insert(key("crmuserlabel"), getOrgCrmUserLabelNameList(strCrmUserId));
    // Read once and reused: the same list fills both keys and is turned into the names for
    // "crmshareuser".
    const QVariantList shares = getOrgCrmShareEkidList(strCrmUserId);
    card.insert(key("shareekidlist"), shares);
    card.insert(key("selectedshareekidlist"), shares);
    card.insert(key("crmshareuser"), getOrgCrmShareUserNameList(shares));
    return card;
}

bool OrgCrmRelatedController::judgeOrgCrmExistUser(QVariant variant)
{
    const QVariantMap map = variant.toMap();
    OrgCrmUserTableModel *customers = customerTable();
    // Only an add can be a duplicate. A map without "edittype" reads as 0 and so counts as an add.
    if (map.value(key("edittype")).toInt() != 0 || !customers)
        return false;
    return customers->hasCustomer(
        map.value(key("name")).toString(), map.value(key("phone")).toString(), map.value(key("company")).toString());
}

void OrgCrmRelatedController::editOrgCrmUserInfo(QVariant variant)
{
    QVariantMap change = variant.toMap();
    const int editType = change.value(key("edittype")).toInt();
    // A duplicate add ends here without a signal: nothing is stored or sent.
    if (editType == 0 && judgeOrgCrmExistUser(variant))
        return;
    // The service gets a number even when the form gave text or nothing, which becomes 0.
    change.insert(key("order"), change.value(key("order")).toInt());
    const QString id = change.value(key("userid")).toString();
    const bool labels = change.value(key("editlabel")).toBool();
    const bool shares = change.value(key("editshareuser")).toBool();
    // The choice goes into the label table and leaves the change being sent. It is uploaded from
    // that table once the customer is confirmed, because a new customer may get another id from
    // the service first. Shares take the same path.
    if (labels) {
        addOrgCrmUserLabelRecord(id, change.value(key("crmlabellist")).toList());
        change.remove(key("crmlabellist"));
    }
    if (shares) {
        addOrgCrmShareUserRecord(id, change.value(key("crmshareuserlist")).toList());
        change.remove(key("crmshareuserlist"));
    }
    change.remove(key("editlabel"));
    change.remove(key("editshareuser"));
    // Stored before sending, so that the answer finds a row with its mark. It gets the untouched
    // variant, not the trimmed change; the lists removed above are not read there.
    addOrgCrmUserInfoRecord(id, variant, OrgCrmUserTableModel::localMark(editType, labels, shares));
    sendCustomer(change, id);
    refreshOrgCrmTreeModel();
    emit customersChanged();
    // Emitted last, after the tree has been refreshed and customersChanged has gone out.
    if (editType == 0)
        emit customerAdded(id);
}

void OrgCrmRelatedController::sendCustomer(const QVariantMap &change, const QString &id)
{
    // The list holds an id once, but the queue below takes an entry for each send: two quick edits
    // of A give the list [A] and the queue [A, A]. The second send also restarts the customer's
    // clock.
    if (!m_upLoadingUserIdList.contains(id))
        m_upLoadingUserIdList.append(id);
    m_upLoadingSince[id].start();
    m_unansweredCustomerEdits.append(id);
    wakeUpLoad();
    m_pEnterprise->editOrgCrmUserInfo(change, id);
}

void OrgCrmRelatedController::settleCustomer(const QString &id)
{
    // m_unansweredCustomerEdits is left alone; an entry of a settled customer is skipped when
    // oldestUnansweredCustomer reaches it.
    m_upLoadingUserIdList.removeOne(id);
    m_upLoadingSince.remove(id);
}

// The oldest customer sent whose change is still to be answered; sends whose customer has
// settled meanwhile (answered under another id, or removed) are dropped on the way.
QString OrgCrmRelatedController::oldestUnansweredCustomer()
{
    OrgCrmUserTableModel *customers = customerTable();
    if (!customers)
        return QString();
    return takeOldestWaiting(
        m_unansweredCustomerEdits, [customers](const QString &id) { return customers->createType(id) > 0; });
}

QString OrgCrmRelatedController::takeOldestWaiting(
    QStringList &queue, const std::function<bool(const QString &)> &waiting)
{
    // Ids that no longer wait are thrown away for good. With the queue [A, B, C] and A settled, A
    // is dropped, B is taken out and returned, and C stays for the next call. An empty result
    // means that nothing waits.
    while (!queue.isEmpty()) {
        const QString id = queue.takeFirst();
        if (waiting(id))
            return id;
    }
    return QString();
}

bool OrgCrmRelatedController::mayChangeCustomer(QString strCrmUserId)
{
    OrgCrmUserTableModel *customers = customerTable();
    // A customer that is not stored yet, such as one being entered, may be changed; a stored one
    // only by the account that created it.
    if (!customers || !customers->exists(strCrmUserId))
        return true;
    return customers->getOrgCrmUserInfoByUserId(strCrmUserId).value(key("createekid")).toString()
        == OrgCrmTableModel::account();
}

// The service refused the change: it ends here. An add the service never took leaves; any
// other change gives way to the service's customer, asked for again, and the user is told.
void OrgCrmRelatedController::refuseCustomerChange(const QString &id)
{
    // Done before the row is looked up, so an id whose row is already gone still leaves the
    // uploading list.
    settleCustomer(id);
    // All queued sends of this customer go, not just the oldest: [A, B, A] becomes [B] when A is
    // refused.
    m_unansweredCustomerEdits.removeAll(id);
    OrgCrmUserTableModel *customers = customerTable();
    if (!customers || !customers->exists(id))
        return;
    // Read before the row is deleted or its mark cleared, since it picks both the branch and the
    // text for the user.
    const int editType = OrgCrmUserTableModel::uploadEditType(customers->createType(id));
    if (editType == 0) {
        deleteOrgCrmUserRelatedData(id);
    } else {
        // A mark of 0 also drops the waiting bits for labels and shares, which is why those two
        // lists are asked for again along with the customer.
        customers->updateOneRow({ { OrgCrmUserTableModel::CreateTypeRole, 0 } },
            { { OrgCrmUserTableModel::OrgIdRole, OrgCrmTableModel::organisation() },
                { OrgCrmUserTableModel::LoginEkidRole, OrgCrmTableModel::account() },
                { OrgCrmUserTableModel::CrmUserIdRole, id } });
        getOrgCrmUserInfo();
        getOrgCrmUserLabelInfo(id);
        getOrgShareCrmUserInfo(id);
    }
    static const char *const texts[] = { "添加客户失败", "修改失败", "删除客户失败" };
    // The edit type is the index: 0 add, 1 edit, 2 removal. qBound keeps any other value inside
    // the array, so 5 would show the removal text.
    emit editOrgCrmUserRefused(id, QString::fromUtf8(texts[qBound(0, editType, 2)]));
}

int OrgCrmRelatedController::addOrgCrmUserInfoRecord(QString strCrmUserId, QVariant variant, int mark)
{
    // Returns the row's IdRole value, or for an add what insertWithNewId gives; -1 means no table,
    // or no stored row to change.
    OrgCrmUserTableModel *customers = customerTable();
    if (!customers)
        return -1;
    const QVariantMap map = variant.toMap();
    const int editType = map.value(key("edittype")).toInt();
    QMap<int, QVariant> values;
    // A removal writes no fields: the row keeps its data and gets only the mark, and it is deleted
    // when the service agrees.
    if (editType != 2) {
        values.insert(OrgCrmUserTableModel::LoginEkidRole, OrgCrmTableModel::account());
        values.insert(OrgCrmUserTableModel::OrgIdRole, OrgCrmTableModel::organisation());
        // Set on an add only, so an edit keeps the creator that mayChangeCustomer compares with
        // the account.
        if (editType == 0)
            values.insert(OrgCrmUserTableModel::CreateEkidRole, OrgCrmTableModel::account());
        for (const Field &field : CustomerFields) {
            const QVariant value = map.value(key(field.mapKey));
            values.insert(field.role, field.integer ? QVariant(value.toInt()) : QVariant(value.toString()));
        }
    }
    if (editType == 0) {
        values.insert(OrgCrmUserTableModel::CrmUserIdRole, strCrmUserId);
        values.insert(OrgCrmUserTableModel::CreateTypeRole, mark);
        return customers->insertWithNewId(values);
    }
    // The customer is found by the map's "userid", not by strCrmUserId; editOrgCrmUserInfo passes
    // the same id in both. Account and organisation belong to the key, so a row kept for another
    // login is not touched.
    const QMap<int, QVariant> rowKey { { OrgCrmUserTableModel::LoginEkidRole, OrgCrmTableModel::account() },
        { OrgCrmUserTableModel::OrgIdRole, OrgCrmTableModel::organisation() },
        { OrgCrmUserTableModel::CrmUserIdRole, map.value(key("userid")).toString() } };
    const QMap<int, QVariant> stored = customers->selectOneRow({ OrgCrmUserTableModel::IdRole }, rowKey);
    // An edit or removal of an unknown customer is not turned into an insert.
    if (stored.isEmpty())
        return -1;
    // Edit types other than 0, 1 and 2 write the fields but leave the mark as it was.
    if (editType == 2)
        values = { { OrgCrmUserTableModel::CreateTypeRole, mark } };
    else if (editType == 1)
        values.insert(OrgCrmUserTableModel::CreateTypeRole, mark);
    customers->updateOneRow(values, rowKey);
    return stored.value(OrgCrmUserTableModel::IdRole).toInt();
}

void OrgCrmRelatedController::getOrgCrmUserInfo(QVariant)
{
    m_pEnterprise->getOrgCrmUserInfo(QVariantMap { { key("lastdate"), 0 } });
}

void OrgCrmRelatedController::slot_onRecvOrgCrmUserResult(QVariant variant)
{
    const QVariantMap answer = variant.toMap();
    const QJsonObject result = OrgCrmTableModel::jsonObject(answer.value(key("crmuserjson")));
    // This is the id the change was sent under. The entries below carry their own "userid", which
    // for a new customer can be a different one.
    QString id = result.value(key("id")).toString();
    // A refusal that names no customer answers the oldest change still unanswered.
    if (id.isEmpty())
        id = oldestUnansweredCustomer();
    else
        m_unansweredCustomerEdits.removeOne(id);
    // A refusal of the whole answer: its entries are not read and recvEditOrgCrmUserResult is not
    // emitted.
    if (answer.value(key("result")).toInt() != 0) {
        refuseCustomerChange(id);
        refreshOrgCrmTreeModel();
        return;
    }
    const QString editDate = result.value(key("editdate")).toString();
    OrgCrmUserTableModel *customers = customerTable();
    for (const QJsonValue &value : result.value(key("data")).toArray()) {
        const QJsonObject entry = value.toObject();
        const int editType = entry.value(key("iedittype")).toInt();
        const QString userId = entry.value(key("userid")).toString();
        if (entry.value(key("resultcode")).toInt() != 0) {
            refuseCustomerChange(id);
            continue;
        }
        // Until now the row was only marked; the service's consent removes it together with its
        // records.
        if (editType == 2) {
            deleteOrgCrmUserRelatedData(userId);
            settleCustomer(id);
        } else if (customers) {
            const QMap<int, QVariant> rowKey { { OrgCrmUserTableModel::OrgIdRole, OrgCrmTableModel::organisation() },
                { OrgCrmUserTableModel::LoginEkidRole, OrgCrmTableModel::account() },
                { OrgCrmUserTableModel::CrmUserIdRole, id } };
            // Clearing the edit bits leaves what is still to be uploaded: an edit with new labels
            // goes on with LabelsWaiting alone. It has to be read before the update below, which
            // can move the row to another id.
            const int marks = customers->createType(id) & ~OrgCrmUserTableModel::EditMask;
            QMap<int, QVariant> set { { OrgCrmUserTableModel::CrmUserIdRole, userId },
                { OrgCrmUserTableModel::CreateTypeRole, marks }, { OrgCrmUserTableModel::EditDateRole, editDate } };
            // A new customer takes the service's date as its creation date; an edit leaves that
            // column alone.
            if (editType == 0)
                set.insert(OrgCrmUserTableModel::CreateDateRole, editDate);
            customers->updateOneRow(set, rowKey);
            // The customer's own row already has the new id from the update above. If "L1" was
            // answered as "S9", this moves the labels, shares and other records from L1 to S9.
            if (!userId.isEmpty() && userId != id)
                renameCustomer(id, userId);
            // Has to follow the rename: labels and shares are looked up under the final id, and
            // the service is sent that one.
            uploadOrgCrmUserRelatedData(userId.isEmpty() ? id : userId, marks);
        }
        emit recvEditOrgCrmUserResult();
    }
    refreshOrgCrmTreeModel();
}

void OrgCrmRelatedController::renameCustomer(const QString &from, const QString &to)
{
    // One transaction, so that labels, shares and records are not split between the old id and the
    // new one.
    SqlTransaction transaction(CDatabase::getInstance()->openedFile());
    if (OrgCrmLabelUserTableModel *labels = customerLabelTable())
        labels->renameCustomer(from, to);
    if (OrgCrmShareUserTableModel *shares = shareTable())
        shares->renameCustomer(from, to);
    renameCustomerRecords(from, to);
    transaction.commit();
    const int at = m_upLoadingUserIdList.indexOf(from);
    // The id is replaced in place and its clock moved with take, so the customer keeps its
    // position and its starting time. A customer that has already settled is not in the list, and
    // nothing is carried over.
    if (at >= 0) {
        m_upLoadingUserIdList[at] = to;
        m_upLoadingSince.insert(to, m_upLoadingSince.take(from));
    }
    // Sent after the commit, so a listener that reads the tables finds the records under the new
    // id.
    emit customerRenamed(from, to);
}

void OrgCrmRelatedController::uploadOrgCrmUserRelatedData(QString strCrmUserId, int marks)
{
    // Nothing waits, so the customer is finished. Otherwise it stays listed until the answers for
    // labels and shares have cleared their bits; both requests can be under way together.
    if (marks == 0) {
        settleCustomer(strCrmUserId);
        return;
    }
    if (marks & OrgCrmUserTableModel::LabelsWaiting) {
        QVariantList labels;
        if (OrgCrmLabelUserTableModel *table = customerLabelTable()) {
            // The full choice is sent with edit type 0, not the difference from the earlier one.
            for (const QString &labelno : table->labelNos(strCrmUserId, OrgCrmLabelUserTableModel::Chosen))
                labels << QVariantMap { { key("lableno"), labelno }, { key("edittype"), 0 } };
        }
        // An empty choice is sent too: the service then drops every label of the customer.
        editOrgCrmUserLabelInfo(strCrmUserId, labels);
    }
    if (marks & OrgCrmUserTableModel::SharesWaiting) {
        QVariantList shares;
        if (OrgCrmShareUserTableModel *table = shareTable()) {
            for (const QVariant &item : table->shareRows(strCrmUserId)) {
                const QVariantMap row = item.toMap();
                const int state = row.value(key("createtype")).toInt();
                // A row the service's list brought meanwhile is already there: nothing to send.
                if (state != OrgCrmShareUserTableModel::Chosen && state != OrgCrmShareUserTableModel::Removed)
                    continue;
                // Shares are sent as single changes: Removed becomes edit type 2, Chosen becomes
                // 0.
                shares << QVariantMap { { key("shareekid"), row.value(key("shareekid")).toString() },
                    { key("edittype"), state == OrgCrmShareUserTableModel::Removed ? 2 : 0 }, { key("sharetype"), 0 } };
            }
        }
        // With no request there is no answer to clear the bit, and the customer would stay in the
        // uploading list, so the bit is cleared at once.
        if (shares.isEmpty())
            updateOrgCrmUserCreateType(strCrmUserId, ~OrgCrmUserTableModel::SharesWaiting);
        else
            editOrgShareCrmUserInfo(strCrmUserId, shares);
    }
}

void OrgCrmRelatedController::updateOrgCrmUserCreateType(QString strCrmUserId, int mask)
{
    OrgCrmUserTableModel *customers = customerTable();
    if (!customers || !customers->exists(strCrmUserId))
        return;
    // The mask names the bits to keep, so callers pass ~bit. With labels and shares both waiting,
    // ~LabelsWaiting leaves SharesWaiting and the customer stays listed; ~SharesWaiting then gives
    // 0 and settles it.
    const int marks = customers->createType(strCrmUserId) & mask;
    customers->updateOneRow({ { OrgCrmUserTableModel::CreateTypeRole, marks } },
        { { OrgCrmUserTableModel::OrgIdRole, OrgCrmTableModel::organisation() },
            { OrgCrmUserTableModel::LoginEkidRole, OrgCrmTableModel::account() },
            { OrgCrmUserTableModel::CrmUserIdRole, strCrmUserId } });
    if (marks == 0)
        settleCustomer(strCrmUserId);
}

// One transaction: a customer is never left half removed, with records whose customer is gone.
// Files already downloaded for its attachments stay on disk.
void OrgCrmRelatedController::deleteOrgCrmUserRelatedData(QString strCrmUserId)
{
    SqlTransaction transaction(CDatabase::getInstance()->openedFile());
    if (OrgCrmUserTableModel *customers = customerTable())
        customers->deleteOneRowByUserId(strCrmUserId);
    if (OrgCrmLabelUserTableModel *labels = customerLabelTable())
        labels->deleteMultiRowByUserId(strCrmUserId);
    if (OrgCrmShareUserTableModel *shares = shareTable())
        shares->deleteMultiRowByUserId(strCrmUserId);
    if (auto *records = visitTable())
        records->deleteOneRowByUserId(strCrmUserId);
    if (auto *reminders = reminderTable())
        reminders->deleteMultiRowByUserId(strCrmUserId);
    if (auto *comments = commentTable())
        comments->deleteMultiRowByUserId(strCrmUserId);
    if (auto *attachments = attachmentTable())
        attachments->deleteMultiRowByUserId(strCrmUserId);
    // A failed step is logged by its model and rolls the whole removal back.
    transaction.commit();
}

void OrgCrmRelatedController::slot_onRecvOrgCrmUserInfo(QVariant variant)
{
    EKSDK_NAMESPACE::EkAsyncTask *task = startMerge(customerTable(), "updateCrmUserInfo",
        variant.toMap().value(key("crmuserdata")), &OrgCrmRelatedController::slot_onLoadCrmTreeModel);
    // startMerge can return null, and then there is no task to keep.
    if (task)
        m_asyncTaskList.append(task);
}

void OrgCrmRelatedController::slot_onRecvCustomerNotices(QVariant variant)
{
    static const int CustomerNotices = 4;
    // A colleague commented on one of the user's visit records: that record comes again with
    // its comments.
    static const int CommentNotice = 3;
    const QJsonObject push = QJsonValue::fromVariant(variant.toMap().value(key("datajson"))).toObject();
    if (push.value(key("type")).toInt() != CustomerNotices)
        return;
    bool customers = false;
    for (const QJsonValue &value : push.value(key("data")).toArray()) {
        const QJsonObject notice = value.toObject();
        const int userType = notice.value(key("usertype")).toInt();
        // Collected in a flag, so three customer notices in one push cause one request for the
        // list, while each comment notice asks for its own record. A notice without "usertype"
        // reads as 0 and counts as a customer notice.
        customers = customers || userType == 0 || userType == 1;
        if (userType == CommentNotice)
            getOrgCrmMsg(notice.value(key("userid")).toString(), notice.value(key("packid")).toString());
    }
    if (customers)
        getOrgCrmUserInfo();
}

QVariantList OrgCrmRelatedController::getOrgCrmUserFields()
{
    return OrgCrmFormCheck::customerFields();
}

QVariantMap OrgCrmRelatedController::getOrgCrmUserFieldValues(QString strCrmUserId)
{
    // The values come from the full card, with labels and shares, not from the bare table row.
    return OrgCrmFormCheck::customerFieldValues(getOrgCrmUserInfoByUserId(strCrmUserId).toMap());
}

QString OrgCrmRelatedController::checkOrgCrmUserFields(QVariantMap fields)
{
    return OrgCrmFormCheck::customerProblem(fields);
}
