#include "devstate.h"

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
