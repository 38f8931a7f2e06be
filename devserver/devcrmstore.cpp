/*
 * Keeps the customers and labels of each organisation in memory and turns edit and list requests
 * into a DevCrmOutcome. Edits are checked before the stored record is touched, so a rejected one
 * leaves it as it was. Deleted customers, deleted labels and ended shares stay on record with the
 * day it happened, which lets the list methods report them to a client that has fetched before.
 * The methods trust their caller on the actor's membership: DevCrmCommands::handle() tests it with
 * isMember() before it runs an operation.
 */
#include "devcrmstore.h"

#include "devcrmwire.h"
#include "devstate.h"

#include <algorithm>

namespace {

// One set of edit types serves customers, share entries and labels alike. A missing edit type
// reads as 0 and so counts as an add.
const int kAdd = 0;
const int kChange = 1;
const int kDelete = 2;
const int kNoticeCustomer = 4;
// The user types of a customer notice: the card changed, the customer was shared, a visit record.
const int kCardNotice = 0;
const int kShareNotice = 1;

// Reads an id that may arrive as a string or as a number. Going through qint64 keeps all the
// digits: 1234567 becomes "1234567", where formatting the double directly would give
// "1.23457e+06". A missing key or another JSON type gives an empty string.
QString text(const QJsonObject &json, const char *key)
{
    const QJsonValue value = json.value(QLatin1String(key));
    return value.isDouble() ? QString::number(qint64(value.toDouble())) : value.toString();
}

// Decides whether a record belongs in a list. Without a lastDate only live records do; with one,
// those edited on or after it do, deleted ones included, so the client can remove them. For
// lastDate 100, an edit of day 100 is listed and one of day 99 is not.
bool seenSince(double editDay, bool deleted, double lastDate)
{
    return lastDate <= 0 ? !deleted : editDay >= lastDate;
}

// Strips what must not be kept as card data: shares and labels have their own maps in the
// customer, and the edit type belongs to the request alone.
QJsonObject withoutLists(QJsonObject record)
{
    record.remove(QStringLiteral("crmlabellist"));
    record.remove(QStringLiteral("crmshareuserlist"));
    record.remove(QStringLiteral("edittype"));
    return record;
}

} // namespace

DevCrmStore::DevCrmStore(const DevState &state)
    : m_state(state)
{
}

bool DevCrmStore::isMember(quint32 orgId, quint32 ekid) const
{
    const DevAccount *account = m_state.findAccount(ekid);
    // The account pointer is tested first, as findAccount() may give null. Inactive and deleted
    // accounts do not count as members, so they cannot be given a share either.
    return account && account->orgId == orgId && account->active && !account->deleted;
}

// Returns null alike for an unknown organisation, an unknown or deleted customer, and one the
// account neither created nor shares, so callers answer all of these the same way. The pointer
// leads into the stored map and is good only until that map changes.
const DevCrmStore::Customer *DevCrmStore::visibleCustomer(quint32 orgId, const QString &userId, quint32 ekid) const
{
    const auto organisation = m_organisations.constFind(orgId);
    if (organisation == m_organisations.constEnd())
        return nullptr;
    const auto found = organisation->customers.constFind(userId);
    if (found == organisation->customers.constEnd() || found->deleted)
        return nullptr;
    return found->creator == ekid || found->shares.contains(ekid) ? &*found : nullptr;
}

QList<quint32> DevCrmStore::participants(const Customer &customer) const
{
    // Creator first, then the sharers. applyShares() skips the creator, so he is not listed twice.
    return QList<quint32> { customer.creator } + customer.shares.keys();
}

DevCrmNotice DevCrmStore::notice(quint32 ekid, const QJsonObject &entry)
{
    return { ekid,
        QJsonObject { { QStringLiteral("type"), kNoticeCustomer }, { QStringLiteral("data"), QJsonArray { entry } } } };
}

QJsonObject DevCrmStore::customerNotice(const Customer &customer, quint32 actor, int userType, int editType)
{
    const QString now = DevCrmWire::nowText();
    // Account ids go into JSON as double, which holds every 32-bit value exactly; an int would
    // turn ids above 2147483647 negative.
    return { { QStringLiteral("usertype"), userType }, { QStringLiteral("createekid"), double(actor) },
        { QStringLiteral("userid"), customer.userId }, { QStringLiteral("edittype"), editType },
        { QStringLiteral("name"), customer.card.value(QStringLiteral("name")).toString() },
        { QStringLiteral("createdate"), now }, { QStringLiteral("editdate"), now },
        { QStringLiteral("startdate"), QString() }, { QStringLiteral("enddate"), QString() } };
}

DevCrmOutcome DevCrmStore::editCustomers(quint32 orgId, quint32 actor, const QJsonObject &request)
{
    DevCrmOutcome outcome;
    QJsonArray results;
    // Records are applied in order and each carries its own result code, so one that fails neither
    // stops the others nor refuses the request as a whole.
    for (const QJsonValue &record : request.value(QStringLiteral("data")).toArray())
        results.append(editCustomer(orgId, actor, record.toObject(), outcome.notices));
    outcome.document = { { QStringLiteral("id"), request.value(QStringLiteral("id")) },
        { QStringLiteral("editdate"), DevCrmWire::nowText() }, { QStringLiteral("data"), results } };
    return outcome;
}

// Adds, changes or deletes one customer; only its creator may change or delete it, and an add
// of an id taken by another account is refused. Answers {"userid", "iedittype", "resultcode"}.
QJsonObject DevCrmStore::editCustomer(
    quint32 orgId, quint32 actor, const QJsonObject &record, QList<DevCrmNotice> &notices)
{
    const QString userId = text(record, "userid");
    const int editType = record.value(QStringLiteral("edittype")).toInt();
    // Starts out as failed (1). The early returns below hand this back unchanged; only the end of
    // the method sets 0.
    QJsonObject result { { QStringLiteral("userid"), userId }, { QStringLiteral("iedittype"), editType },
        { QStringLiteral("resultcode"), 1 } };
    Organisation &organisation = m_organisations[orgId];
    auto found = organisation.customers.find(userId);
    const bool known = found != organisation.customers.end();
    if (userId.isEmpty() || (editType != kAdd && editType != kChange && editType != kDelete))
        return result;
    // Deleted customers are still found here, so an id stays with its creator after deletion, and
    // he alone can bring it back.
    if (known && found->creator != actor)
        return result;
    if (!known && editType != kAdd)
        return result;

    // Work on a copy: if the shares or labels turn out to be invalid, returning is enough to leave
    // the stored customer untouched.
    Customer customer = known ? *found : Customer();
    const QString now = DevCrmWire::nowText();
    if (!known) {
        // With own ids on, the first new customer of organisation 7 could become "{SVC-7-1}". The
        // counter runs across all organisations. The result then carries the new id, since the
        // customer is stored under it and later requests must use it.
        customer.userId = m_ownIds ? QStringLiteral("{SVC-%1-%2}").arg(orgId).arg(++m_lastOwnId) : userId;
        result.insert(QStringLiteral("userid"), customer.userId);
        customer.creator = actor;
        customer.createDate = now;
    }
    // Held back until the edit has succeeded, so a rejected record notifies nobody.
    QList<DevCrmNotice> caused;
    if (editType == kDelete) {
        customer.deleted = true;
    } else {
        // An add or a change of a deleted customer revives it.
        customer.deleted = false;
        customer.card = withoutLists(record);
        const QJsonValue shares = record.value(QStringLiteral("crmshareuserlist"));
        const QJsonValue labels = record.value(QStringLiteral("crmlabellist"));
        // A list that is absent leaves the present shares or labels alone. An empty array differs
        // between the two: shares are edited entry by entry, so nothing changes, while labels are
        // replaced as a whole, so all of them go.
        if ((shares.isArray() && !applyShares(orgId, customer, shares.toArray(), caused, actor).isEmpty())
            || (labels.isArray() && !applyLabels(orgId, customer, labels.toArray()).isEmpty()))
            return result;
    }
    customer.editDate = now;
    customer.editDay = DevCrmWire::nowDay();
    // Adding an id that already exists is recorded as a change, so later lists give it edit type 1
    // instead of 0.
    customer.editType = known && editType == kAdd ? kChange : editType;
    if (editType != kAdd) {
        // Goes to those who hold a share after the edit. A colleague unshared by this same record
        // is no longer among them and gets only the notice from applyShares().
        for (quint32 colleague : customer.shares.keys())
            caused.append(notice(colleague, customerNotice(customer, actor, kCardNotice, editType)));
    }
    // The edit becomes visible to other requests only here, together with its notices and the
    // success code.
    organisation.customers.insert(customer.userId, customer);
    notices += caused;
    result.insert(QStringLiteral("resultcode"), 0);
    return result;
}

// Share entries {"shareekid", "edittype" 0 share / 2 unshare, "sharetype"}, all checked before
// any is applied (each must be a colleague of the organisation); the error text, empty when applied.
QString DevCrmStore::applyShares(
    quint32 orgId, Customer &customer, const QJsonArray &entries, QList<DevCrmNotice> &notices, quint32 actor)
{
    // First pass: nothing is written, so an invalid last entry cannot leave the earlier ones
    // applied. editShares() relies on this, as it passes the stored customer itself.
    for (const QJsonValue &value : entries) {
        const QJsonObject entry = value.toObject();
        bool isNumber = false;
        const quint32 colleague = text(entry, "shareekid").toUInt(&isNumber);
        const int editType = entry.value(QStringLiteral("edittype")).toInt();
        if (!isNumber || !isMember(orgId, colleague))
            return QStringLiteral("not a colleague: %1").arg(text(entry, "shareekid").left(16));
        // Only 0 and 2 are valid for a share; a new share type for an existing share is sent as
        // another 0.
        if (editType != kAdd && editType != kDelete)
            return QStringLiteral("share edit type %1").arg(editType);
    }
    for (const QJsonValue &value : entries) {
        const QJsonObject entry = value.toObject();
        const quint32 colleague = text(entry, "shareekid").toUInt();
        // The creator always has the customer: naming him in the list changes nothing.
        if (colleague == customer.creator)
            continue;
        if (entry.value(QStringLiteral("edittype")).toInt() == kAdd) {
            // Replaces the share type if the colleague already has a share; the notice is sent in
            // that case too.
            customer.shares.insert(colleague, entry.value(QStringLiteral("sharetype")).toInt());
            // A colleague is in shares or in unshared, not in both.
            customer.unshared.remove(colleague);
            notices.append(notice(colleague, customerNotice(customer, actor, kShareNotice, kAdd)));
        } else if (customer.shares.remove(colleague) > 0) {
            // The day is kept so that customerList() can tell the colleague about the loss.
            // Unsharing someone who had no share is accepted but records and notifies nothing.
            customer.unshared.insert(colleague, DevCrmWire::nowDay());
            notices.append(notice(colleague, customerNotice(customer, actor, kShareNotice, kDelete)));
        }
    }
    return QString();
}

// Label entries {"lableno", "edittype"}: the customer's labels become those not marked deleted;
// every number must be a live label of the organisation.
QString DevCrmStore::applyLabels(quint32 orgId, Customer &customer, const QJsonArray &entries)
{
    const QMap<QString, Label> &labels = m_organisations[orgId].labels;
    // Built aside and assigned only after all entries have passed, so an error leaves the old
    // labels in place.
    QMap<QString, QString> given;
    for (const QJsonValue &value : entries) {
        const QJsonObject entry = value.toObject();
        const QString labelNo = text(entry, "lableno");
        const auto label = labels.constFind(labelNo);
        if (label == labels.constEnd() || label->deleted)
            return QStringLiteral("no such label: %1").arg(labelNo.left(40));
        // A label the customer already has keeps its date of assignment; a new one gets the
        // present time. With labels A and B, entries for B and C leave B with its old date, add C
        // and drop A.
        if (entry.value(QStringLiteral("edittype")).toInt() != kDelete)
            given.insert(labelNo, customer.labels.value(labelNo, DevCrmWire::nowText()));
    }
    customer.labels = given;
    return QString();
}

QJsonObject DevCrmStore::listRecord(const Customer &customer, quint32 viewer, double lastDate)
{
    const QJsonObject &card = customer.card;
    // True for a viewer who has lost the share. If the list was asked for with a lastDate,
    // "sedittype" is then 2, which tells him to remove the customer, while "iedittype" gives the
    // last edit of the customer itself.
    const bool unshared = customer.creator != viewer && !customer.shares.contains(viewer);
    QJsonObject record { { QStringLiteral("userid"), customer.userId },
        { QStringLiteral("createekid"), double(customer.creator) },
        { QStringLiteral("ekname"), card.value(QStringLiteral("name")) },
        { QStringLiteral("telphone"), card.value(QStringLiteral("tel")) },
        { QStringLiteral("orderid"), card.value(QStringLiteral("order")).toInt() },
        { QStringLiteral("createdate"), customer.createDate }, { QStringLiteral("editdate"), customer.editDate },
        { QStringLiteral("iedittype"), customer.editType },
        { QStringLiteral("sedittype"), unshared && lastDate > 0 ? kDelete : kAdd } };
    // These card fields keep their names, unlike "name", "tel" and "order" above. One missing from
    // the card is left out of the record, as inserting an undefined value adds no key.
    for (const char *key : { "job", "company", "phone", "email", "address", "remark", "gender", "qq", "usertype" })
        record.insert(QLatin1String(key), card.value(QLatin1String(key)));
    return record;
}

DevCrmOutcome DevCrmStore::customerList(quint32 orgId, quint32 actor, double lastDate) const
{
    QJsonArray data;
    // value() yields an empty organisation for an unknown id, so the list is empty and no entry is
    // created.
    for (const Customer &customer : m_organisations.value(orgId).customers) {
        const bool sees = customer.creator == actor || customer.shares.contains(actor);
        // The default of -1 lies below any lastDate in use, so a customer never shared with the
        // actor is not reported as lost. For lastDate 100, a share ended on day 120 is listed and
        // one ended on day 90 is not. A first fetch leaves lost customers out.
        const bool lostSince = lastDate > 0 && customer.unshared.value(actor, -1) >= lastDate;
        if ((sees && seenSince(customer.editDay, customer.deleted, lastDate)) || (!sees && lostSince))
            data.append(listRecord(customer, actor, lastDate));
    }
    return DevCrmOutcome::reply({ { QStringLiteral("getdate"), DevCrmWire::nowText() },
        { QStringLiteral("count"), data.size() }, { QStringLiteral("data"), data } });
}

DevCrmOutcome DevCrmStore::editShares(quint32 orgId, quint32 actor, const QJsonObject &request)
{
    QString userId = text(request, "shareuserid");
    // The customer may be named under either key; "shareuserid" wins if both are given.
    if (userId.isEmpty())
        userId = text(request, "id");
    Organisation &organisation = m_organisations[orgId];
    const auto found = organisation.customers.find(userId);
    if (found == organisation.customers.end() || found->deleted)
        return DevCrmOutcome::refused(QStringLiteral("no such customer"));
    // A colleague the customer is shared with may see it but not share it further.
    if (found->creator != actor)
        return DevCrmOutcome::refused(QStringLiteral("not the customer's creator"));
    DevCrmOutcome outcome;
    // Changes the stored customer directly, without the copy editCustomer() makes.
    const QString error
        = applyShares(orgId, *found, request.value(QStringLiteral("data")).toArray(), outcome.notices, actor);
    if (!error.isEmpty())
        return DevCrmOutcome::refused(error);
    outcome.document
        = { { QStringLiteral("shareuserid"), userId }, { QStringLiteral("id"), request.value(QStringLiteral("id")) },
              { QStringLiteral("editdate"), DevCrmWire::nowText() },
              { QStringLiteral("data"), request.value(QStringLiteral("data")).toArray() } };
    return outcome;
}

DevCrmOutcome DevCrmStore::shareList(quint32 orgId, quint32 actor, const QJsonObject &request) const
{
    // Open to the sharers as well as to the creator, who does not appear in the list himself.
    const Customer *customer = visibleCustomer(orgId, text(request, "userid"), actor);
    if (!customer)
        return DevCrmOutcome::refused(QStringLiteral("no such customer for the account"));
    QJsonArray data;
    for (auto share = customer->shares.constBegin(); share != customer->shares.constEnd(); ++share) {
        data.append(QJsonObject {
            { QStringLiteral("ekid"), QString::number(share.key()) }, { QStringLiteral("sharetype"), share.value() } });
    }
    return DevCrmOutcome::reply({ { QStringLiteral("userid"), customer->userId }, { QStringLiteral("data"), data } });
}

DevCrmOutcome DevCrmStore::editLabel(quint32 orgId, quint32 actor, const QJsonObject &request)
{
    // Labels have no owner: any member of the organisation may edit them.
    Q_UNUSED(actor)
    const int editType = request.value(QStringLiteral("iedittype")).toInt();
    // An add names its label under "id" and other edits under "lableno"; if that key is empty, the
    // other one is tried.
    QString labelNo = text(request, editType == kAdd ? "id" : "lableno");
    if (labelNo.isEmpty())
        labelNo = text(request, editType == kAdd ? "lableno" : "id");
    if (labelNo.isEmpty())
        return DevCrmOutcome::refused(QStringLiteral("label without a number"));
    Organisation &organisation = m_organisations[orgId];
    auto found = organisation.labels.find(labelNo);
    // A deleted label counts as absent: it cannot be changed or deleted again, but its number is
    // free for a new label, which then replaces the old record.
    const bool live = found != organisation.labels.end() && !found->deleted;
    const QString now = DevCrmWire::nowText();
    if (editType == kAdd) {
        if (live)
            return DevCrmOutcome::refused(QStringLiteral("label number taken"));
        Label label;
        label.labelNo = labelNo;
        label.createDate = now;
        found = organisation.labels.insert(labelNo, label);
    } else if (!live || (editType != kChange && editType != kDelete)) {
        return DevCrmOutcome::refused(QStringLiteral("no such label"));
    }
    // The record stays, marked as deleted, so labelList() can still report it. Taking the number
    // off every customer keeps their labels among the live ones, which customerLabels() depends
    // on.
    if (editType == kDelete) {
        found->deleted = true;
        for (Customer &customer : organisation.customers)
            customer.labels.remove(labelNo);
    } else {
        // Reached by adds and changes alike. Both values are overwritten, so a change without a
        // name empties it.
        found->name = text(request, "lablename");
        found->order = request.value(QStringLiteral("ordered")).toInt();
    }
    found->editDate = now;
    found->editDay = DevCrmWire::nowDay();
    return DevCrmOutcome::reply(
        { { QStringLiteral("id"), request.value(QStringLiteral("id")) }, { QStringLiteral("iedittype"), editType },
            { QStringLiteral("lableno"), labelNo }, { QStringLiteral("editdate"), now } });
}

DevCrmOutcome DevCrmStore::labelList(quint32 orgId, double lastDate) const
{
    QJsonArray data;
    for (const Label &label : m_organisations.value(orgId).labels) {
        // Deleted labels pass only if the client gave a lastDate, and are then marked with edit
        // type 2.
        if (!seenSince(label.editDay, label.deleted, lastDate))
            continue;
        data.append(
            QJsonObject { { QStringLiteral("lableno"), label.labelNo }, { QStringLiteral("lablename"), label.name },
                { QStringLiteral("orderid"), label.order }, { QStringLiteral("orgid"), double(orgId) },
                { QStringLiteral("createdate"), label.createDate }, { QStringLiteral("editdate"), label.editDate },
                { QStringLiteral("ieditype"), label.deleted ? kDelete : kAdd } });
    }
    return DevCrmOutcome::reply(
        { { QStringLiteral("getdate"), DevCrmWire::nowText() }, { QStringLiteral("data"), data } });
}

DevCrmOutcome DevCrmStore::editCustomerLabels(quint32 orgId, quint32 actor, const QJsonObject &request)
{
    const QString userId = text(request, "userid");
    // Has to come before the lookup below, where operator[] would create an empty customer for an
    // unknown id. A sharer passes too, so labelling is not limited to the creator.
    if (!visibleCustomer(orgId, userId, actor))
        return DevCrmOutcome::refused(QStringLiteral("no such customer for the account"));
    Customer &customer = m_organisations[orgId].customers[userId];
    const QString error = applyLabels(orgId, customer, request.value(QStringLiteral("data")).toArray());
    if (!error.isEmpty())
        return DevCrmOutcome::refused(error);
    return DevCrmOutcome::reply({ { QStringLiteral("id"), request.value(QStringLiteral("id")) },
        { QStringLiteral("userid"), userId }, { QStringLiteral("editdate"), DevCrmWire::nowText() } });
}

DevCrmOutcome DevCrmStore::customerLabels(quint32 orgId, quint32 actor, const QJsonObject &request) const
{
    const Customer *customer = visibleCustomer(orgId, text(request, "userid"), actor);
    if (!customer)
        return DevCrmOutcome::refused(QStringLiteral("no such customer for the account"));
    const QMap<QString, Label> labels = m_organisations.value(orgId).labels;
    QList<Label> given;
    // Each number is found, since applyLabels() accepts only live labels and editLabel() removes
    // deleted ones from the customers.
    for (const QString &labelNo : customer->labels.keys())
        given.append(labels.value(labelNo));
    // The numbers come sorted as text, and the stable sort keeps that sequence among labels of
    // equal order: "10" stays before "9".
    std::stable_sort(given.begin(), given.end(), [](const Label &a, const Label &b) { return a.order < b.order; });
    QJsonArray data;
    for (const Label &label : given) {
        // The date sent is that of the label's assignment to this customer, not of the label's own
        // last edit.
        data.append(
            QJsonObject { { QStringLiteral("lableno"), label.labelNo }, { QStringLiteral("lablename"), label.name },
                { QStringLiteral("editdate"), customer->labels.value(label.labelNo) },
                { QStringLiteral("orderid"), label.order } });
    }
    return DevCrmOutcome::reply({ { QStringLiteral("userid"), customer->userId }, { QStringLiteral("data"), data } });
}
