/*
 * Holds accounts, messages and waiting packets in memory and records the messages, statuses,
 * feedback and waiting packets as JSON lines with one outer key each. At construction the
 * journal's lines go through replay(), the leftovers of the last run join m_kept, and writeState()
 * gives the merged state back as lines. Later changes go to the journal and to memory in the same
 * call. Messages are only appended to m_messages, so the places held by m_messageIndex and
 * m_relayed stay valid. Organisations, backups, cards and pictures are not journalled here.
 */
#include "devstate.h"

#include <QJsonArray>

#include <algorithm>

namespace {

using Journal = DevMessageJournal;

// Ids are written as doubles because a JSON number in Qt holds a quint32 exactly that way, while
// an int would turn 4294967295 into -1. A field added to DevChatMessage has to be added here and
// in messageOf(), or it is lost at the next restart.
QJsonObject messageJson(const DevChatMessage &message)
{
    return { { QStringLiteral("orgid"), double(message.orgId) }, { QStringLiteral("from"), double(message.from) },
        { QStringLiteral("to"), double(message.to) }, { QStringLiteral("uuid"), message.uuid.toString() },
        { QStringLiteral("text"), message.text }, { QStringLiteral("type"), message.type },
        { QStringLiteral("extra"), QJsonArray::fromStringList(message.extra) },
        { QStringLiteral("senddate"), message.sendDate }, { QStringLiteral("device"), message.device },
        { QStringLiteral("sign"), message.sign }, { QStringLiteral("status"), message.status },
        { QStringLiteral("relayed"), Journal::bytesText(message.relayed) } };
}

DevChatMessage messageOf(const QJsonObject &json)
{
    DevChatMessage message;
    message.orgId = quint32(json.value(QStringLiteral("orgid")).toDouble());
    message.from = quint32(json.value(QStringLiteral("from")).toDouble());
    message.to = quint32(json.value(QStringLiteral("to")).toDouble());
    message.uuid = QUuid(json.value(QStringLiteral("uuid")).toString());
    message.text = json.value(QStringLiteral("text")).toString();
    message.type = quint8(json.value(QStringLiteral("type")).toInt());
    for (const QJsonValue &item : json.value(QStringLiteral("extra")).toArray())
        message.extra.append(item.toString());
    message.sendDate = json.value(QStringLiteral("senddate")).toDouble();
    message.device = json.value(QStringLiteral("device")).toString();
    message.sign = json.value(QStringLiteral("sign")).toInt();
    // A line without a status reads as Stored, so keepUnconfirmed() treats the message as not yet
    // delivered.
    message.status = json.value(QStringLiteral("status")).toInt(DevChatMessage::Stored);
    message.relayed = Journal::bytesOf(json.value(QStringLiteral("relayed")));
    return message;
}

QJsonObject keptJson(quint32 ekid, const DevKept &kept)
{
    QJsonObject json { { QStringLiteral("ekid"), double(ekid) },
        { QStringLiteral("payload"), Journal::bytesText(kept.payload) } };
    // Only a one-to-one message has a uuid. For other packets both keys are left out, and keptOf()
    // reads their absence back as 0 and a null uuid.
    if (!kept.uuid.isNull()) {
        json.insert(QStringLiteral("from"), double(kept.from));
        json.insert(QStringLiteral("uuid"), kept.uuid.toString());
    }
    return json;
}

DevKept keptOf(const QJsonObject &json)
{
    return { Journal::bytesOf(json.value(QStringLiteral("payload"))),
        quint32(json.value(QStringLiteral("from")).toDouble()), QUuid(json.value(QStringLiteral("uuid")).toString()) };
}

} // namespace

DevState::DevState(const QString &dataFolder, int employees)
    : m_dataFolder(dataFolder)
    , m_employees(employees)
{
    if (dataFolder.isEmpty())
        return;
    auto journal = std::make_unique<DevMessageJournal>(dataFolder);
    // The journal stays in a local variable until open() returns. Meanwhile m_journal is null, so
    // journal() writes nothing while old lines are being read back.
    journal->open([this](const QJsonObject &line) { replay(line); },
        [this](const DevMessageJournal::Lines &write) {
            // Both steps must come before writeState(), since what they add to m_kept is saved
            // only through the "keep" lines written there.
            keepUntaken();
            keepUnconfirmed();
            writeState(write);
        });
    m_journal = std::move(journal);
}

DevState::~DevState() = default;
DevState::DevState(DevState &&) noexcept = default;

void DevState::journal(const QJsonObject &line)
{
    if (m_journal)
        m_journal->append(line);
}

// The outer key chooses the branch; a message's own "status" lies inside its object and does not
// match here. Lines must come in the order they were written, because a status needs its message
// and a "taken" needs the "keep" lines before it. A line with none of these keys is ignored.
void DevState::replay(const QJsonObject &line)
{
    if (line.contains(QStringLiteral("message"))) {
        // storeMessage() neither checks for duplicates nor journals, as addMessage() did both
        // before the line was written.
        storeMessage(messageOf(line.value(QStringLiteral("message")).toObject()));
    } else if (line.contains(QStringLiteral("status"))) {
        const QJsonObject status = line.value(QStringLiteral("status")).toObject();
        const int place = m_messageIndex.value({ quint32(status.value(QStringLiteral("from")).toDouble()),
                                                   QUuid(status.value(QStringLiteral("uuid")).toString()) },
            -1);
        // The status is set without a comparison: raiseMessageStatus() writes a line only for a
        // raise, so the last line for a message holds its highest status.
        if (place >= 0)
            m_messages[place].status = status.value(QStringLiteral("status")).toInt();
    } else if (line.contains(QStringLiteral("keep"))) {
        const QJsonObject kept = line.value(QStringLiteral("keep")).toObject();
        m_kept[quint32(kept.value(QStringLiteral("ekid")).toDouble())].append(keptOf(kept));
    } else if (line.contains(QStringLiteral("taken"))) {
        // Lets go of everything kept for the account up to this line; a later "keep" starts a new
        // list.
        m_kept.remove(quint32(line.value(QStringLiteral("taken")).toDouble()));
    } else if (line.contains(QStringLiteral("feedback"))) {
        m_feedback.append(messageOf(line.value(QStringLiteral("feedback")).toObject()));
    } else if (line.contains(QStringLiteral("held"))) {
        const QJsonObject held = line.value(QStringLiteral("held")).toObject();
        m_untakenHeld.insert(quint64(held.value(QStringLiteral("id")).toDouble()),
            { quint32(held.value(QStringLiteral("ekid")).toDouble()),
                Journal::bytesOf(held.value(QStringLiteral("payload"))) });
    } else if (line.contains(QStringLiteral("heldTaken"))) {
        // What is left at the end was held and never reported taken: after held 1, held 2 and
        // heldTaken 1, only packet 2 remains.
        m_untakenHeld.remove(quint64(line.value(QStringLiteral("heldTaken")).toDouble()));
    }
}

// The map runs through the ids in ascending order, so an account's packets are appended in the
// order they were held.
void DevState::keepUntaken()
{
    // The ids of one run count from 1: the file is written anew without held lines.
    for (const auto &held : qAsConst(m_untakenHeld))
        m_kept[held.first].append({ held.second, 0, QUuid() });
    m_untakenHeld.clear();
}

// Each message line already carries its latest status, so no separate status lines are needed. The
// accounts come in hash order, but the packets of one account keep their order, oldest first.
void DevState::writeState(const DevMessageJournal::Lines &write) const
{
    for (const DevChatMessage &message : m_messages)
        write({ { QStringLiteral("message"), messageJson(message) } });
    for (const DevChatMessage &message : m_feedback)
        write({ { QStringLiteral("feedback"), messageJson(message) } });
    for (auto account = m_kept.constBegin(); account != m_kept.constEnd(); ++account) {
        for (const DevKept &kept : account.value())
            write({ { QStringLiteral("keep"), keptJson(account.key(), kept) } });
    }
}

void DevState::keepUnconfirmed()
{
    for (const DevChatMessage &message : qAsConst(m_messages)) {
        if (message.status >= DevChatMessage::Delivered)
            continue;
        const QList<DevKept> &kept = m_kept.value(message.to);
        // The message may already wait from a "keep" line. Without this check each restart would
        // add another copy, since writeState() saves the list again.
        const bool waiting = std::any_of(kept.cbegin(), kept.cend(),
            [&message](const DevKept &entry) { return entry.from == message.from && entry.uuid == message.uuid; });
        if (!waiting)
            m_kept[message.to].append({ message.relayed, message.from, message.uuid });
    }
}

DevOrganisation &DevState::organisation(quint32 orgId)
{
    auto found = m_organisations.find(orgId);
    if (found == m_organisations.end()) {
        found = m_organisations.insert(orgId, DevOrganisation());
        found->orgId = orgId;
    }
    return *found;
}

const DevOrganisation *DevState::findOrganisation(quint32 orgId) const
{
    const auto found = m_organisations.constFind(orgId);
    return found == m_organisations.constEnd() ? nullptr : &*found;
}

QList<quint32> DevState::organisationIds() const
{
    return m_organisations.keys();
}

void DevState::addAccount(const DevAccount &account)
{
    organisation(account.orgId).accounts.insert(account.ekid, account);
}

// Accounts are keyed by ekid inside their organisation, so each organisation is asked in turn.
// Deleted accounts are found too; callers have to look at the flag themselves.
const DevAccount *DevState::findAccount(quint32 ekid) const
{
    for (const DevOrganisation &organisation : m_organisations) {
        const auto found = organisation.accounts.constFind(ekid);
        if (found != organisation.accounts.constEnd())
            return &*found;
    }
    return nullptr;
}

const DevAccount *DevState::findAccountByPhone(const QString &phone) const
{
    // An account without a phone number has an empty one, which an empty search text would
    // otherwise match.
    if (phone.isEmpty())
        return nullptr;
    for (const DevOrganisation &organisation : m_organisations) {
        for (const DevAccount &account : organisation.accounts) {
            if (account.phone == phone)
                return &account;
        }
    }
    return nullptr;
}

const DevAccount *DevState::findEmployee(quint32 orgId, const QString &userText) const
{
    const DevOrganisation *organisation = findOrganisation(orgId);
    if (!organisation || userText.isEmpty())
        return nullptr;
    for (const DevAccount &account : organisation->accounts) {
        if (account.deleted)
            continue;
        if (account.userNo == userText || account.phone == userText || QString::number(account.ekid) == userText)
            return &account;
    }
    return nullptr;
}

QList<DevAccount> DevState::accounts() const
{
    QList<DevAccount> all;
    for (const DevOrganisation &organisation : m_organisations)
        all += organisation.accounts.values();
    // The hashes give no useful order, so the list is sorted: organisation 1 with ekid 9 comes
    // before organisation 2 with ekid 3.
    std::sort(all.begin(), all.end(), [](const DevAccount &a, const DevAccount &b) {
        return a.orgId != b.orgId ? a.orgId < b.orgId : a.ekid < b.ekid;
    });
    return all;
}

void DevState::keepForAccount(quint32 ekid, const QByteArray &payload)
{
    keep(ekid, { payload, 0, QUuid() });
}

void DevState::keepMessage(const DevChatMessage &message)
{
    keep(message.to, { message.relayed, message.from, message.uuid });
}

// Both public keep methods end here. A null uuid marks a packet that is not a one-to-one message.
void DevState::keep(quint32 ekid, const DevKept &kept)
{
    journal({ { QStringLiteral("keep"), keptJson(ekid, kept) } });
    m_kept[ekid].append(kept);
}

void DevState::dropKeptForAccount(quint32 ekid)
{
    // The line is written only if something was removed, so log-ins with nothing waiting do not
    // make the journal grow.
    if (m_kept.remove(ekid) > 0)
        journal({ { QStringLiteral("taken"), double(ekid) } });
}

// Only the journal learns of the packet; m_untakenHeld is filled by replay() alone. The first id
// of a run is 1.
quint64 DevState::noteHeld(quint32 ekid, const QByteArray &payload)
{
    const quint64 id = ++m_lastHeldId;
    journal({ { QStringLiteral("held"),
        QJsonObject { { QStringLiteral("id"), double(id) }, { QStringLiteral("ekid"), double(ekid) },
            { QStringLiteral("payload"), Journal::bytesText(payload) } } } });
    return id;
}

void DevState::noteHeldTaken(quint64 id)
{
    journal({ { QStringLiteral("heldTaken"), double(id) } });
}

bool DevState::addMessage(const DevChatMessage &message)
{
    // The sender is part of the identity: two senders may use the same uuid. A repeated message
    // changes neither the journal nor the list.
    if (findMessage(message.from, message.uuid))
        return false;
    journal({ { QStringLiteral("message"), messageJson(message) } });
    storeMessage(message);
    return true;
}

void DevState::storeMessage(const DevChatMessage &message)
{
    // The index entry must come before the append, while size() is still the new message's place:
    // with three messages stored, the fourth gets place 3.
    m_messageIndex.insert({ message.from, message.uuid }, m_messages.size());
    m_messages.append(message);
}

bool DevState::addFeedback(const DevChatMessage &message)
{
    // Feedback is kept apart from m_messages, so it has no index entry and does not show up in
    // conversation().
    for (const DevChatMessage &kept : qAsConst(m_feedback)) {
        if (kept.from == message.from && kept.uuid == message.uuid)
            return false;
    }
    journal({ { QStringLiteral("feedback"), messageJson(message) } });
    m_feedback.append(message);
    return true;
}

const DevChatMessage *DevState::findMessage(quint32 from, const QUuid &uuid) const
{
    // The default is -1 because 0 is the place of the first message.
    const int place = m_messageIndex.value({ from, uuid }, -1);
    return place < 0 ? nullptr : &m_messages.at(place);
}

void DevState::noteRelayed(int sessionId, quint32 from, const QUuid &uuid)
{
    const int place = m_messageIndex.value({ from, uuid }, -1);
    if (place >= 0)
        m_relayed[sessionId].append(place);
}

QList<DevChatMessage> DevState::takeUnconfirmed(int sessionId)
{
    QList<DevChatMessage> found;
    // A message passed on to the connection again (its sender resent it) counts once.
    QSet<int> seen;
    // take() also removes the session's entry, so a second call returns nothing. The status is
    // read now, not when the message was passed on: places 4, 7, 4 with 7 since delivered give
    // message 4 once.
    for (int place : m_relayed.take(sessionId)) {
        if (m_messages.at(place).status < DevChatMessage::Delivered && !seen.contains(place)) {
            seen.insert(place);
            found.append(m_messages.at(place));
        }
    }
    return found;
}

bool DevState::raiseMessageStatus(quint32 from, quint32 to, const QUuid &uuid, int status)
{
    const int place = m_messageIndex.value({ from, uuid }, -1);
    if (place < 0 || m_messages.at(place).to != to)
        return false;
    DevChatMessage &message = m_messages[place];
    // A late or repeated receipt changes nothing but still returns true: Delivered (2) after Read
    // (3) leaves 3 and writes no line.
    if (status > message.status) {
        message.status = status;
        journal({ { QStringLiteral("status"),
            QJsonObject { { QStringLiteral("from"), double(from) }, { QStringLiteral("uuid"), uuid.toString() },
                { QStringLiteral("status"), status } } } });
    }
    return true;
}

QList<DevChatMessage> DevState::conversation(quint32 account, quint32 peer) const
{
    QList<DevChatMessage> found;
    for (const DevChatMessage &message : m_messages) {
        const bool sent = message.from == account && (peer == 0 || message.to == peer);
        const bool received = message.to == account && (peer == 0 || message.from == peer);
        // A message an account sent to itself meets both conditions and is still listed once.
        if (sent || received)
            found.append(message);
    }
    return found;
}

void DevState::addBackup(quint32 ekid, const DevContactBackup &backup)
{
    m_backups[ekid].append(backup);
}

const DevContactBackup *DevState::findBackup(quint32 ekid, int id) const
{
    const auto found = m_backups.constFind(ekid);
    if (found == m_backups.constEnd() || found->isEmpty())
        return nullptr;
    // Backups are appended as they arrive, so the last one is the newest.
    if (id == 0)
        return &found->last();
    for (const DevContactBackup &backup : *found) {
        if (backup.id == id)
            return &backup;
    }
    return nullptr;
}

// Creates an empty card on first use; findCard() looks without creating one.
DevCard &DevState::card(quint32 ekid)
{
    return m_cards[ekid];
}

const DevCard *DevState::findCard(quint32 ekid) const
{
    const auto found = m_cards.constFind(ekid);
    return found == m_cards.constEnd() ? nullptr : &*found;
}

DevPicture &DevState::picture(quint32 ekid)
{
    return m_pictures[ekid];
}

const DevPicture *DevState::findPicture(quint32 ekid) const
{
    const auto found = m_pictures.constFind(ekid);
    return found == m_pictures.constEnd() ? nullptr : &*found;
}

QList<quint32> DevState::pictureOwners() const
{
    // An account is listed as soon as picture() was called for it, even if nothing was stored in
    // the entry yet. Sorting makes the hash's order predictable.
    QList<quint32> owners = m_pictures.keys();
    std::sort(owners.begin(), owners.end());
    return owners;
}
