#pragma once

#include <QString>

class DevRequest;
class DevState;
struct DevAccount;
struct DevOrganisation;

// Who acts in an organisation request: the account logged in on the request's connection, as a
// listed employee of its organisation. Never an account or organisation the packet names. Keeps
// numbers, not pointers, so that it stays good while the handler changes the state.
class DevOrgCaller
{
public:
    // The caller of the request; invalid (after the log line "<what> from a client not logged in,
    // dropped" or "... from an account not in the directory, dropped") when there is none.
    static DevOrgCaller of(const DevRequest &request, const QString &what);

    bool isValid() const { return m_ekid != 0; }
    quint32 ekid() const { return m_ekid; }
    quint32 orgId() const { return m_orgId; }
    bool isAdministrator() const { return m_administrator; }
    const DevAccount &account() const;
    DevOrganisation &organisation() const;
    // Whether the organisation the packet names is the caller's own.
    bool belongsTo(qint32 orgId) const { return isValid() && orgId > 0 && quint32(orgId) == m_orgId; }

private:
    DevState *m_state = nullptr;
    quint32 m_ekid = 0;
    quint32 m_orgId = 0;
    bool m_administrator = false;
};
