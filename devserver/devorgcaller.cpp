/*
 * Resolves who a request acts for and keeps the state with the account's numbers and role, so that
 * account() and organisation() look the records up anew when called.
 */
#include "devorgcaller.h"

#include "devdirectory.h"
#include "devlog.h"
#include "devrequest.h"
#include "devstate.h"

DevOrgCaller DevOrgCaller::of(const DevRequest &request, const QString &what)
{
    DevOrgCaller caller;
    const quint32 ekid = request.actingAccount(what);
    if (ekid == 0)
        return caller;
    const DevAccount *account = request.state().findAccount(ekid);
    if (!account || !DevDirectory::isListed(*account)) {
        DevLog::write(QStringLiteral("%1 from an account not in the directory, dropped").arg(what));
        return caller;
    }
    caller.m_state = &request.state();
    caller.m_ekid = ekid;
    caller.m_orgId = account->orgId;
    caller.m_administrator = account->administrator;
    return caller;
}

const DevAccount &DevOrgCaller::account() const
{
    // Needs a caller that of() filled in; for a dropped request no state was set to look in.
    return *m_state->findAccount(m_ekid);
}

DevOrganisation &DevOrgCaller::organisation() const
{
    return m_state->organisation(m_orgId);
}
