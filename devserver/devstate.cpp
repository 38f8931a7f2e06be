#include "devstate.h"

#include <algorithm>

DevState::DevState(const QString &dataFolder, int employees)
    : m_dataFolder(dataFolder)
    , m_employees(employees)
{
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
    std::sort(all.begin(), all.end(), [](const DevAccount &a, const DevAccount &b) {
        return a.orgId != b.orgId ? a.orgId < b.orgId : a.ekid < b.ekid;
    });
    return all;
}

void DevState::keepForAccount(quint32 ekid, const QByteArray &payload)
{
    m_kept[ekid].append(payload);
}

QList<QByteArray> DevState::takeKeptForAccount(quint32 ekid)
{
    return m_kept.take(ekid);
}

bool DevState::addMessage(const DevChatMessage &message)
{
    if (findMessage(message.from, message.uuid))
        return false;
    m_messageIndex.insert({ message.from, message.uuid }, m_messages.size());
    m_messages.append(message);
    return true;
}

bool DevState::addFeedback(const DevChatMessage &message)
{
    for (const DevChatMessage &kept : qAsConst(m_feedback)) {
        if (kept.from == message.from && kept.uuid == message.uuid)
            return false;
    }
    m_feedback.append(message);
    return true;
}

const DevChatMessage *DevState::findMessage(quint32 from, const QUuid &uuid) const
{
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
    for (int place : m_relayed.take(sessionId)) {
        if (m_messages.at(place).status < DevChatMessage::Delivered)
            found.append(m_messages.at(place));
    }
    return found;
}

bool DevState::raiseMessageStatus(quint32 from, quint32 to, const QUuid &uuid, int status)
{
    const int place = m_messageIndex.value({ from, uuid }, -1);
    if (place < 0 || m_messages.at(place).to != to)
        return false;
    DevChatMessage &message = m_messages[place];
    message.status = std::max(message.status, status);
    return true;
}

QList<DevChatMessage> DevState::conversation(quint32 account, quint32 peer) const
{
    QList<DevChatMessage> found;
    for (const DevChatMessage &message : m_messages) {
        const bool sent = message.from == account && (peer == 0 || message.to == peer);
        const bool received = message.to == account && (peer == 0 || message.from == peer);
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
    if (id == 0)
        return &found->last();
    for (const DevContactBackup &backup : *found) {
        if (backup.id == id)
            return &backup;
    }
    return nullptr;
}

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
    QList<quint32> owners = m_pictures.keys();
    std::sort(owners.begin(), owners.end());
    return owners;
}
