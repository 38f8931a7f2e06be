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
