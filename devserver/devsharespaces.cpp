/*
 * Keeps a JSON array of files and one of folders for each organisation, and decides who may see or
 * change their entries. spaceOf() is the common gate: it turns a share type and a named place into
 * the key of a space, or into an empty string when the account has no access. Changes work on a
 * copy of the array and store it only after every item has passed. Deleted entries stay in the
 * array, so that listings can report the deletion, but they no longer count as used space.
 */
#include "devsharespaces.h"

#include "devcirclestore.h"
#include "devstate.h"

#include <QDateTime>

namespace {

const QString kChangeTime = QStringLiteral("changetime");
const QString kSpace = QStringLiteral("space");
// 1024 * 1024 * 1024 bytes, reported as the size of each space whatever its type.
const double kCapacity = 1073741824.0;

// Ids arrive as JSON strings or as numbers; both "20" and 20 become "20" here, so they can be
// compared. A fraction is cut off, and other kinds of value give an empty string.
QString text(const QJsonValue &value)
{
    return value.isString() ? value.toString() : value.isDouble() ? QString::number(qint64(value.toDouble())) : QString();
}

// The pointer leads into the organisation's own account table, so it must not be kept across a
// change of that table. Null means that the organisation or the account in it is unknown.
const DevAccount *accountOf(DevState &state, quint32 orgId, quint32 account)
{
    const DevOrganisation *organisation = state.findOrganisation(orgId);
    if (!organisation)
        return nullptr;
    const auto found = organisation->accounts.constFind(account);
    return found == organisation->accounts.constEnd() ? nullptr : &found.value();
}

bool isDeleted(const QJsonObject &entry)
{
    return entry.value(QStringLiteral("edittype")).toInt() == 2;
}

} // namespace

// For account 20 of organisation 7, type 1 gives "7" and types 3 and 5 give "20", whatever place
// was named. Types 2 and 4 give back the named place, but only if it is the account's own
// department or a circle it belongs to. An account unknown to the organisation gets nothing for
// any type.
QString DevShareSpaces::spaceOf(DevState &state, quint32 orgId, quint32 account, int sharetype, const QString &named)
{
    const DevAccount *self = accountOf(state, orgId, account);
    if (!self)
        return QString();
    switch (sharetype) {
    case 1:
        return QString::number(orgId);
    case 3:
    case 5:
        return QString::number(account);
    case 2:
        return named == self->deptNo ? named : QString();
    case 4: {
        // A name that is not a number is looked up as 0. Membership alone is not enough: the
        // circle must also belong to the organisation being asked about.
        const DevCircle *circle = state.circles().find(named.toInt());
        return circle && circle->orgId == orgId && circle->member(account) ? named : QString();
    }
    default:
        return QString();
    }
}

bool DevShareSpaces::visible(DevState &state, quint32 orgId, quint32 account, const QJsonObject &entry)
{
    const int sharetype = entry.value(QStringLiteral("sharetype")).toInt();
    const QString space = entry.value(kSpace).toString();
    // The comparison matters for types that ignore the name: for a cloud disk entry in space "21",
    // account 20 gets "20" and is refused. Access is worked out at each call, so an account that
    // leaves a circle stops seeing its entries.
    return !space.isEmpty() && spaceOf(state, orgId, account, sharetype, space) == space;
}

bool DevShareSpaces::mayChange(DevState &state, quint32 account, const QJsonObject &entry)
{
    // File entries store the sharer as a number and folder entries as a string, so both sides are
    // compared as text. This method does not check access to the space; the change methods do that
    // first with spaceOf().
    if (text(entry.value(QStringLiteral("shareekid"))) == QString::number(account))
        return true;
    const DevAccount *self = state.findAccount(account);
    if (self && self->administrator)
        return true;
    if (entry.value(QStringLiteral("sharetype")).toInt() != 4)
        return false;
    const DevCircle *circle = state.circles().find(entry.value(kSpace).toString().toInt());
    return circle && circle->isAdministrator(account);
}

int DevShareSpaces::findFile(const QJsonArray &entries, const QJsonObject &key)
{
    for (int i = 0; i < entries.size(); ++i) {
        const QJsonObject entry = entries.at(i).toObject();
        // A file is known by its space, share type, content hash and sharer together. Its name is
        // not part of the key, so a renamed file is still found, and the same content shared by
        // two accounts makes two entries.
        if (entry.value(kSpace) == key.value(kSpace) && entry.value(QStringLiteral("sharetype")) == key.value(QStringLiteral("sharetype"))
            && entry.value(QStringLiteral("md5")) == key.value(QStringLiteral("md5"))
            && text(entry.value(QStringLiteral("shareekid"))) == text(key.value(QStringLiteral("shareekid"))))
            return i;
    }
    return -1;
}

// Stored folders always have an id, so an empty one, as a new folder may send, matches nothing and
// gives -1.
int DevShareSpaces::findFolder(const QJsonArray &entries, const QString &id)
{
    for (int i = 0; i < entries.size(); ++i) {
        if (entries.at(i).toObject().value(QStringLiteral("id")).toString() == id)
            return i;
    }
    return -1;
}

// New files are shared by the acting account; a rename or deletion names the entry by its
// sharer and needs the right to change it.
DevShareSpaces::Change DevShareSpaces::changeFiles(
    DevState &state, quint32 orgId, quint32 account, const QJsonObject &document, double time)
{
    // Edits go to this copy, and later items see what earlier ones changed. A refusal returns
    // before the copy is stored, so the items already applied are dropped with it.
    QJsonArray entries = m_files.value(orgId);
    Change change;
    change.answer = document;
    const QJsonArray data = document.value(QStringLiteral("data")).toArray();
    if (data.isEmpty())
        change.result = NotFound;
    for (const QJsonValue &value : data) {
        const QJsonObject item = value.toObject();
        const int sharetype = item.value(QStringLiteral("sharetype")).toInt();
        const int edittype = item.value(QStringLiteral("edittype")).toInt();
        // A missing or empty share list gives an empty name. Types 1, 3 and 5 do not need one,
        // while types 2 and 4 end without a space and are refused.
        const QString named = text(item.value(QStringLiteral("sharelist")).toArray().first().toObject().value(QStringLiteral("user")));
        const QString space = spaceOf(state, orgId, account, sharetype, named);
        QJsonObject entry = item;
        entry.remove(QStringLiteral("sharelist"));
        entry.insert(kSpace, space);
        entry.insert(QStringLiteral("id"), space);
        // Must be set before the search, because the sharer is part of the key. For a new file the
        // acting account replaces any sharer the document names; otherwise the named sharer says
        // whose entry is meant.
        entry.insert(QStringLiteral("shareekid"), edittype == 0 ? double(account) : item.value(QStringLiteral("shareekid")).toDouble());
        const int at = findFile(entries, entry);
        if (space.isEmpty() || (edittype != 0 && (at < 0 || !mayChange(state, account, entries.at(at).toObject())))) {
            // If account 21, no administrator, deletes a file that 20 shared with the
            // organisation, the entry is found and the answer is NotAllowed. If no entry matches,
            // it is NotFound; a place the account may not use is NotAllowed in either case.
            change.result = space.isEmpty() || at >= 0 ? NotAllowed : NotFound;
            return change;
        }
        const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        entry.insert(QStringLiteral("editdate"), stamp);
        // An entry that already exists keeps its first share date; only the edit date moves on.
        entry.insert(QStringLiteral("sharedate"), at >= 0 ? entries.at(at).toObject().value(QStringLiteral("sharedate")).toString() : stamp);
        entry.insert(kChangeTime, time);
        // The stored entry is replaced as a whole, not merged with the old one, so it holds just
        // what this item brought and the fields set above.
        if (at >= 0)
            entries[at] = entry;
        else
            entries.append(entry);
    }
    m_files.insert(orgId, entries);
    return change;
}

// A new folder gets its server id here; its place is the first of its share list.
DevShareSpaces::Change DevShareSpaces::changeFolders(
    DevState &state, quint32 orgId, quint32 account, const QJsonObject &document, double time)
{
    QJsonArray entries = m_folders.value(orgId);
    Change change;
    // Unlike for files, the answer is rebuilt item by item to carry the server ids; a refused
    // request therefore returns an empty answer.
    QJsonArray answered;
    const QJsonArray data = document.value(QStringLiteral("data")).toArray();
    if (data.isEmpty())
        change.result = NotFound;
    for (const QJsonValue &value : data) {
        QJsonObject item = value.toObject();
        const int sharetype = item.value(QStringLiteral("sharetype")).toInt();
        const int edittype = item.value(QStringLiteral("edittype")).toInt();
        QJsonObject place = item.value(QStringLiteral("sharelist")).toArray().first().toObject();
        const QString space = spaceOf(state, orgId, account, sharetype, text(place.value(QStringLiteral("user"))));
        QString id = text(place.value(QStringLiteral("id")));
        const int at = findFolder(entries, id);
        if (space.isEmpty() || (edittype != 0 && (at < 0 || !mayChange(state, account, entries.at(at).toObject())))) {
            change.result = space.isEmpty() || at >= 0 ? NotAllowed : NotFound;
            return change;
        }
        // The first folder becomes "F1", the next "F2". One counter serves all organisations, and
        // it is not rolled back: a number given out in a request that is refused later is not used
        // again.
        if (edittype == 0 && id.isEmpty())
            id = QStringLiteral("F%1").arg(++m_lastFolderId);
        // A rename or deletion keeps the original sharer, even when an administrator makes it, so
        // the sharer does not lose the right to change the folder.
        QJsonObject entry { { QStringLiteral("id"), id }, { QStringLiteral("parentid"), text(place.value(QStringLiteral("parentid"))) },
            { QStringLiteral("path"), item.value(QStringLiteral("path")).toString() }, { QStringLiteral("sharetype"), sharetype },
            { QStringLiteral("shareekid"), at >= 0 ? entries.at(at).toObject().value(QStringLiteral("shareekid")).toString() : QString::number(account) },
            { QStringLiteral("user"), space }, { QStringLiteral("edittype"), edittype }, { kSpace, space }, { kChangeTime, time } };
        if (at >= 0)
            entries[at] = entry;
        else
            entries.append(entry);
        // The answer repeats the client's item with the final id, space, parent and sharer filled
        // in. Its share list is cut down to the one place that was used.
        place.insert(QStringLiteral("id"), id);
        place.insert(QStringLiteral("user"), space);
        place.insert(QStringLiteral("parentid"), entry.value(QStringLiteral("parentid")));
        item.insert(QStringLiteral("sharelist"), QJsonArray { place });
        item.insert(QStringLiteral("shareekid"), entry.value(QStringLiteral("shareekid")));
        answered.append(item);
    }
    m_folders.insert(orgId, entries);
    change.answer = QJsonObject { { QStringLiteral("data"), answered } };
    return change;
}

QJsonArray DevShareSpaces::files(DevState &state, quint32 orgId, quint32 account, double after) const
{
    QJsonArray listed;
    for (const QJsonValue &value : m_files.value(orgId)) {
        const QJsonObject entry = value.toObject();
        // The bound is exclusive: an entry changed at 100 is listed for 99 but not for 100.
        // Deleted entries are included, and their edittype tells the client to remove them.
        if (entry.value(kChangeTime).toDouble() > after && visible(state, orgId, account, entry))
            listed.append(entry);
    }
    return listed;
}

QJsonArray DevShareSpaces::folders(DevState &state, quint32 orgId, quint32 account, double after) const
{
    QJsonArray listed;
    for (const QJsonValue &value : m_folders.value(orgId)) {
        const QJsonObject entry = value.toObject();
        if (entry.value(kChangeTime).toDouble() > after && visible(state, orgId, account, entry))
            listed.append(entry);
    }
    return listed;
}

QJsonObject DevShareSpaces::spaceUsage(quint32 orgId, int sharetype, const QString &space) const
{
    double bytes = 0;
    int count = 0;
    for (const QJsonValue &value : m_files.value(orgId)) {
        const QJsonObject entry = value.toObject();
        const int type = entry.value(QStringLiteral("sharetype")).toInt();
        // Type 5 stands for the whole cloud disk and also counts files stored as type 3: 100 bytes
        // under type 3 and 50 under type 5 give 150 bytes and two files.
        const bool sameType = type == sharetype || (sharetype == 5 && type == 3);
        // The space alone would not do, since organisation 7 and circle 7 share the key "7"; the
        // type tells them apart.
        if (!sameType || entry.value(kSpace).toString() != space || isDeleted(entry))
            continue;
        bytes += entry.value(QStringLiteral("filesize")).toDouble();
        ++count;
    }
    return { { QStringLiteral("allsize"), kCapacity }, { QStringLiteral("usesize"), bytes }, { QStringLiteral("filecount"), count } };
}

QJsonObject DevShareSpaces::usage(DevState &state, quint32 orgId, quint32 account) const
{
    const DevAccount *self = accountOf(state, orgId, account);
    QJsonArray dept;
    // An account without a department, or unknown to the organisation, gets an empty dept list,
    // while its own space and that of the organisation are still reported.
    if (self && !self->deptNo.isEmpty()) {
        QJsonObject space = spaceUsage(orgId, 2, self->deptNo);
        space.insert(QStringLiteral("deptno"), self->deptNo.toInt());
        dept.append(space);
    }
    QJsonArray rooms;
    for (const DevCircle *circle : state.circles().ofMember(account)) {
        // ofMember() is asked by account only, so circles of other organisations are left out
        // here.
        if (circle->orgId != orgId)
            continue;
        QJsonObject space = spaceUsage(orgId, 4, QString::number(circle->id));
        space.insert(QStringLiteral("roomid"), circle->id);
        rooms.append(space);
    }
    return { { QStringLiteral("own"), QJsonArray { spaceUsage(orgId, 5, QString::number(account)) } },
        { QStringLiteral("dept"), dept }, { QStringLiteral("org"), QJsonArray { spaceUsage(orgId, 1, QString::number(orgId)) } },
        { QStringLiteral("room"), rooms } };
}

// Works on the answered document, whose items still have their share list, and checks each place
// for the receiving account rather than for the one that made the change. Type 1 items pass for
// any account of the organisation. When nothing is left the result is an empty object, without a
// data key.
QJsonObject DevShareSpaces::visiblePart(DevState &state, quint32 orgId, quint32 account, const QJsonObject &answer)
{
    QJsonArray visibleItems;
    for (const QJsonValue &value : answer.value(QStringLiteral("data")).toArray()) {
        const QJsonObject item = value.toObject();
        const int sharetype = item.value(QStringLiteral("sharetype")).toInt();
        const QString named = text(item.value(QStringLiteral("sharelist")).toArray().first().toObject().value(QStringLiteral("user")));
        // Cloud disks are nobody else's business.
        if (sharetype != 3 && sharetype != 5 && !spaceOf(state, orgId, account, sharetype, named).isEmpty())
            visibleItems.append(item);
    }
    return visibleItems.isEmpty() ? QJsonObject() : QJsonObject { { QStringLiteral("data"), visibleItems } };
}
