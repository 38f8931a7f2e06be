/*
 * Keeps customer visit records in memory, per organisation and keyed by pack id, and answers the
 * requests that edit, complete and list them. Each request is first measured against the customer
 * register: an account that can't see the customer is refused before a record is looked up. A
 * record must be created through editRecord before attachments, comments or reminders can be put
 * on it, and those three reach it through visibleRecord or authorsRecord. Deletion only sets a
 * flag, so the pack id stays taken. recordJson turns the stored form into the listed one, and
 * notices for other accounts travel back inside the outcome.
 */
#include "devcrmvisitstore.h"

#include "devcrmstore.h"
#include "devcrmwire.h"

namespace {

// editRecord accepts the range from kAdd to kDelete, so these have to stay consecutive, with kAdd
// lowest and kDelete highest.
const int kAdd = 0;
const int kChange = 1;
const int kDelete = 2;
// The user types of a customer notice: a visit record, a comment on one.
const int kVisitNotice = 2;
const int kReviewNotice = 3;

// Numbers and texts give the same key: 12 and "12" both come back as "12", and a fraction is cut,
// 12.9 to "12". A missing key or another JSON type gives an empty text.
QString text(const QJsonObject &json, const char *key)
{
    const QJsonValue value = json.value(QLatin1String(key));
    return value.isDouble() ? QString::number(qint64(value.toDouble())) : value.toString();
}

// Shared by editRecord, which copies these keys from the request, and recordJson, which lists
// them; a key added here is both stored and listed.
const char *const kFields[] = { "msg", "runtime", "address", "longitude", "latitude", "asl", "iswarn" };

} // namespace

DevCrmVisitStore::DevCrmVisitStore(const DevCrmStore &customers)
    : m_customers(customers)
{
}

// Returns a pointer into the organisation's map, so callers edit the stored record itself. why is
// written only on failure.
DevCrmVisitStore::Record *DevCrmVisitStore::visibleRecord(
    quint32 orgId, quint32 actor, const QJsonObject &request, QString *why)
{
    const QString customer = text(request, "crmuserid");
    if (!m_customers.visibleCustomer(orgId, customer, actor)) {
        *why = QStringLiteral("no such customer for the account");
        return nullptr;
    }
    auto found = m_organisations[orgId].records.find(text(request, "packid"));
    // The pack id alone isn't enough: a record kept under customer A is refused when the request
    // names customer B, even if the account sees both.
    if (found == m_organisations[orgId].records.end() || found->deleted || found->customer != customer) {
        *why = QStringLiteral("no such visit record");
        return nullptr;
    }
    return &*found;
}

DevCrmVisitStore::Record *DevCrmVisitStore::authorsRecord(
    quint32 orgId, quint32 actor, const QJsonObject &request, QString *why)
{
    Record *record = visibleRecord(orgId, actor, request, why);
    // When visibleRecord has already failed, its reason in why is left as it is.
    if (record && record->author != actor) {
        *why = QStringLiteral("not the visit record's author");
        return nullptr;
    }
    return record;
}

// Builds one entry and addresses it to everyone on the customer except the acting account. With
// creator 5 and colleagues 6 and 7, a change by 6 notifies 5 and 7.
QList<DevCrmNotice> DevCrmVisitStore::visitNotices(
    quint32 orgId, const Record &record, quint32 actor, int editType) const
{
    QList<DevCrmNotice> notices;
    const DevCrmStore::Customer *customer = m_customers.visibleCustomer(orgId, record.customer, actor);
    if (!customer)
        return notices;
    const QString now = DevCrmWire::nowText();
    // The account number goes in as a double, which holds every quint32 exactly.
    const QJsonObject entry { { QStringLiteral("usertype"), kVisitNotice },
        { QStringLiteral("createekid"), double(actor) }, { QStringLiteral("userid"), record.customer },
        { QStringLiteral("packid"), record.packId }, { QStringLiteral("edittype"), editType },
        { QStringLiteral("name"), customer->card.value(QStringLiteral("name")).toString() },
        { QStringLiteral("msg"), record.fields.value(QStringLiteral("msg")).toString() },
        { QStringLiteral("createdate"), now }, { QStringLiteral("editdate"), now },
        { QStringLiteral("startdate"), QString() }, { QStringLiteral("enddate"), QString() } };
    for (quint32 colleague : m_customers.participants(*customer)) {
        if (colleague != actor)
            notices.append(DevCrmStore::notice(colleague, entry));
    }
    return notices;
}

// No record is stored or changed until all the checks have passed. An absent edittype reads as 0
// and so counts as an addition.
DevCrmOutcome DevCrmVisitStore::editRecord(quint32 orgId, quint32 actor, const QJsonObject &request)
{
    const QString customer = text(request, "crmuserid");
    const QString packId = text(request, "packid");
    const int editType = request.value(QStringLiteral("edittype")).toInt();
    if (!m_customers.visibleCustomer(orgId, customer, actor))
        return DevCrmOutcome::refused(QStringLiteral("no such customer for the account"));
    if (packId.isEmpty() || editType < kAdd || editType > kDelete)
        return DevCrmOutcome::refused(QStringLiteral("visit record without pack id or edit type"));
    Organisation &organisation = m_organisations[orgId];
    auto found = organisation.records.find(packId);
    const bool known = found != organisation.records.end();
    // Deleted records are still found here, so a pack id stays bound to its first author and
    // customer even after deletion.
    if (known && (found->author != actor || found->customer != customer))
        return DevCrmOutcome::refused(QStringLiteral("not the visit record's author"));
    // A change or deletion needs a stored record; only an addition may bring in a new pack id.
    if (!known && editType != kAdd)
        return DevCrmOutcome::refused(QStringLiteral("no such visit record"));

    const QString now = DevCrmWire::nowText();
    if (!known) {
        Record record;
        record.packId = packId;
        record.customer = customer;
        record.author = actor;
        record.createDate = now;
        // insert returns the iterator to the stored copy, so the steps below treat new and known
        // records alike.
        found = organisation.records.insert(packId, record);
    }
    if (editType == kDelete) {
        // The fields stay, so the notice built below can still carry the record's msg.
        found->deleted = true;
    } else {
        // An addition or change brings a deleted record back, with the attachments, comments and
        // reminders it had.
        found->deleted = false;
        // The fields are replaced as a set, not merged: inserting an undefined value removes the
        // key, so a change sent without "address" drops the stored address.
        for (const char *key : kFields)
            found->fields.insert(QLatin1String(key), request.value(QLatin1String(key)));
    }
    found->editDate = now;
    // An addition for a known pack id is kept as a change: edittype 0 is stored as 1, while the
    // reply and the notices repeat the 0 that was sent.
    found->editType = known && editType == kAdd ? kChange : editType;
    DevCrmOutcome outcome
        = DevCrmOutcome::reply({ { QStringLiteral("packid"), packId }, { QStringLiteral("crmuserid"), customer },
            { QStringLiteral("iedittype"), editType }, { QStringLiteral("editdate"), now } });
    outcome.notices = visitNotices(orgId, *found, actor, editType);
    return outcome;
}

// Works through the entries in order, with enclosuremd5 as the attachment's identity. The answer's
// data lists only the entries added, with their final ids; removals are not mentioned in it.
DevCrmOutcome DevCrmVisitStore::editEnclosures(quint32 orgId, quint32 actor, const QJsonObject &request)
{
    QString why;
    Record *record = authorsRecord(orgId, actor, request, &why);
    if (!record)
        return DevCrmOutcome::refused(why);
    const QString now = DevCrmWire::nowText();
    QJsonArray added;
    for (const QJsonValue &value : request.value(QStringLiteral("data")).toArray()) {
        QJsonObject enclosure = value.toObject();
        const QString md5 = text(enclosure, "enclosuremd5");
        QJsonArray kept;
        // Dropping a stored attachment with this md5 serves both cases: a removal is then done,
        // and an addition replaces the earlier one instead of doubling it.
        for (const QJsonValue &stored : qAsConst(record->enclosures)) {
            if (text(stored.toObject(), "enclosuremd5") != md5)
                kept.append(stored);
        }
        record->enclosures = kept;
        if (enclosure.value(QStringLiteral("edittype")).toInt() == kDelete)
            continue;
        // A new attachment comes with no id or 0; the service's ids are decimal texts.
        const qint64 given = text(enclosure, "enclosureid").toLongLong();
        // A positive id is kept; otherwise the organisation's counter supplies one, so the first
        // two new attachments get "1" and "2". The organisation already exists, since record lies
        // in it, so this lookup inserts nothing and record stays valid.
        enclosure.insert(QStringLiteral("enclosureid"),
            QString::number(given > 0 ? given : m_organisations[orgId].nextEnclosureId++));
        enclosure.insert(QStringLiteral("createdate"), now);
        // Appended only once the id and date are set, because the array takes a copy.
        record->enclosures.append(enclosure);
        added.append(QJsonObject { { QStringLiteral("enclosuremd5"), md5 },
            { QStringLiteral("enclosureid"), enclosure.value(QStringLiteral("enclosureid")) },
            { QStringLiteral("createdate"), now } });
    }
    record->editDate = now;
    return DevCrmOutcome::reply({ { QStringLiteral("packid"), record->packId }, { QStringLiteral("data"), added } });
}

// Goes through visibleRecord rather than authorsRecord, since whoever sees the customer may
// comment. The record's own edit date and edit type are left alone.
DevCrmOutcome DevCrmVisitStore::addReviews(quint32 orgId, quint32 actor, const QJsonObject &request)
{
    QString why;
    Record *record = visibleRecord(orgId, actor, request, &why);
    if (!record)
        return DevCrmOutcome::refused(why);
    const QString now = DevCrmWire::nowText();
    QJsonArray answered;
    for (const QJsonValue &value : request.value(QStringLiteral("data")).toArray()) {
        const QJsonObject entry = value.toObject();
        const QString reviewId = text(entry, "reviewpackid");
        if (reviewId.isEmpty())
            return DevCrmOutcome::refused(QStringLiteral("comment without its number"));
        record->reviews.append(
            QJsonObject { { QStringLiteral("reviewpackid"), reviewId }, { QStringLiteral("reviewekid"), double(actor) },
                { QStringLiteral("packid"), record->packId }, { QStringLiteral("crmuserid"), record->customer },
                { QStringLiteral("msg"), entry.value(QStringLiteral("msg")) }, { QStringLiteral("createdate"), now },
                { QStringLiteral("editdate"), now } });
        answered.append(QJsonObject { { QStringLiteral("packid"), record->packId },
            { QStringLiteral("reviewpackid"), reviewId }, { QStringLiteral("createdate"), now } });
    }
    // The answer names its record, as the service's does.
    DevCrmOutcome outcome = DevCrmOutcome::reply({ { QStringLiteral("packid"), record->packId },
        { QStringLiteral("crmuserid"), record->customer }, { QStringLiteral("data"), answered } });
    // Only the record's author is told, once per request however many comments it held, and not
    // about comments of their own.
    if (record->author != actor && !answered.isEmpty()) {
        const DevCrmStore::Customer *customer = m_customers.visibleCustomer(orgId, record->customer, actor);
        outcome.notices.append(DevCrmStore::notice(record->author,
            { { QStringLiteral("usertype"), kReviewNotice }, { QStringLiteral("reviewekid"), double(actor) },
                { QStringLiteral("userid"), record->customer }, { QStringLiteral("packid"), record->packId },
                { QStringLiteral("edittype"), kAdd },
                { QStringLiteral("name"),
                    customer ? customer->card.value(QStringLiteral("name")).toString() : QString() },
                { QStringLiteral("createdate"), now }, { QStringLiteral("editdate"), now } }));
    }
    return outcome;
}

DevCrmOutcome DevCrmVisitStore::setWarns(quint32 orgId, quint32 actor, const QJsonObject &request)
{
    QString why;
    Record *record = authorsRecord(orgId, actor, request, &why);
    if (!record)
        return DevCrmOutcome::refused(why);
    // The new list is built from scratch, so an empty or missing data clears the reminders. Only
    // warntime and warnmsg are kept from an entry.
    QJsonArray warns;
    for (const QJsonValue &value : request.value(QStringLiteral("data")).toArray()) {
        const QJsonObject entry = value.toObject();
        if (entry.value(QStringLiteral("edittype")).toInt() != kDelete) {
            warns.append(QJsonObject { { QStringLiteral("warntime"), entry.value(QStringLiteral("warntime")) },
                { QStringLiteral("warnmsg"), entry.value(QStringLiteral("warnmsg")) } });
        }
    }
    record->warns = warns;
    // The edit date moves, but editType keeps the last change made through editRecord.
    record->editDate = DevCrmWire::nowText();
    return DevCrmOutcome::reply({ { QStringLiteral("packid"), record->packId } });
}

QJsonObject DevCrmVisitStore::recordJson(quint32 orgId, const Record &record)
{
    const QString editType = QString::number(record.editType);
    const QJsonValue author = double(record.author);
    // What names the record in each of its lists.
    auto owned = [&](QJsonObject entry) {
        entry.insert(QStringLiteral("packid"), record.packId);
        entry.insert(QStringLiteral("crmuserid"), record.customer);
        // Overwrites the edittype an attachment was sent with, so listed comments and attachments
        // carry the text "0".
        entry.insert(QStringLiteral("edittype"), QStringLiteral("0"));
        return entry;
    };
    QJsonArray warns;
    for (const QJsonValue &warn : record.warns) {
        QJsonObject entry = warn.toObject();
        // Reminders are stored with just their time and message, so the author is added on
        // listing.
        entry.insert(QStringLiteral("ekid"), author);
        warns.append(entry);
    }
    QJsonArray reviews;
    for (const QJsonValue &review : record.reviews) {
        QJsonObject entry = owned(review.toObject());
        entry.insert(QStringLiteral("editdate"), entry.value(QStringLiteral("createdate")));
        reviews.append(entry);
    }
    QJsonArray enclosures;
    for (const QJsonValue &enclosure : record.enclosures) {
        QJsonObject entry = owned(enclosure.toObject());
        entry.insert(QStringLiteral("ekid"), author);
        // Listed as a number, with 0 when the attachment came without a type.
        entry.insert(QStringLiteral("enclosuretype"), entry.value(QStringLiteral("enclosuretype")).toInt());
        enclosures.append(entry);
    }
    QJsonObject json;
    for (const char *key : kFields) {
        const QJsonValue value = record.fields.value(QLatin1String(key));
        // A number becomes text, 1 to "1", and a key that was not sent becomes an empty text, so
        // each of the fields is present in the listing.
        json.insert(QLatin1String(key), value.isDouble() ? QString::number(value.toDouble()) : value.toString());
    }
    json.insert(QStringLiteral("orgid"), double(orgId));
    json.insert(QStringLiteral("ekid"), author);
    json.insert(QStringLiteral("createekid"), author);
    json.insert(QStringLiteral("packid"), record.packId);
    json.insert(QStringLiteral("crmuserid"), record.customer);
    json.insert(QStringLiteral("createdate"), record.createDate);
    json.insert(QStringLiteral("editdate"), record.editDate);
    json.insert(QStringLiteral("edittype"), editType);
    json.insert(QStringLiteral("iedittype"), record.editType);
    // Counted from the arrays built above, so the counts match the lists sent with them.
    json.insert(QStringLiteral("warncount"), warns.size());
    json.insert(QStringLiteral("reviewcount"), reviews.size());
    json.insert(QStringLiteral("enclosurecount"), enclosures.size());
    json.insert(QStringLiteral("datawarn"), warns);
    json.insert(QStringLiteral("datareview"), reviews);
    json.insert(QStringLiteral("dataenclosure"), enclosures);
    return json;
}

// Being const, it reads the organisation with value(), which yields an empty one for an unknown
// orgId instead of inserting it. The answer then has an empty data and is not a refusal; the same
// goes for a pack id that isn't found.
DevCrmOutcome DevCrmVisitStore::records(quint32 orgId, quint32 actor, const QJsonObject &request) const
{
    const QString customer = text(request, "crmuserid");
    if (!m_customers.visibleCustomer(orgId, customer, actor))
        return DevCrmOutcome::refused(QStringLiteral("no such customer for the account"));
    const QString packId = text(request, "packid");
    QJsonArray data;
    // The map is ordered by pack id as text, so "10" is listed before "9".
    for (const Record &record : m_organisations.value(orgId).records) {
        if (!record.deleted && record.customer == customer && (packId.isEmpty() || record.packId == packId))
            data.append(recordJson(orgId, record));
    }
    return DevCrmOutcome::reply({ { QStringLiteral("crmuserid"), customer }, { QStringLiteral("data"), data } });
}
