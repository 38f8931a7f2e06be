/*
 * Matches results to join requests through a first-in, first-out list of row ids per circle.
 * record() writes the new state and appends the id; settle() takes the circle's oldest id, then
 * restores the state on failure or reads it back on success. A result with no recorded id changes
 * nothing.
 */
#include "circlereplyqueue.h"

#include "authmsgtablemodel.h"
#include "cdatabase.h"
#include "circlesync.h"
#include "datamanager.h"

namespace {

AuthMsgTableModel *requests()
{
    return static_cast<AuthMsgTableModel *>(CDatabase::getInstance()->getModel(QStringLiteral("authmsg")));
}

} // namespace

void CircleReplyQueue::record(const QVariantMap &reply)
{
    const int id = reply.value(QStringLiteral("id")).toInt();
    AuthMsgTableModel *table = requests();
    // Reply 0 is stored as state 1 and reply 1 as state 2; an id is queued only if that update
    // succeeded.
    if (table && table->setAuthState(id, reply.value(QStringLiteral("reply")).toInt() + 1))
        m_pending[reply.value(QStringLiteral("circleid")).toString()].append(id);
}

bool CircleReplyQueue::settle(const QVariantMap &result)
{
    const QString circleid = result.value(QStringLiteral("circleid")).toString();
    QList<int> &pending = m_pending[circleid];
    const int id = pending.isEmpty() ? -1 : pending.takeFirst();
    // The lookup above creates an entry even for an unknown circle, so empty lists are removed
    // here; the reference is invalid afterwards.
    if (pending.isEmpty())
        m_pending.remove(circleid);
    AuthMsgTableModel *table = requests();
    if (id <= 0 || !table)
        return false;
    if (!CircleSync::succeeded(result)) {
        table->setAuthState(id, AuthMsgTableModel::Waiting);
        return false;
    }
    const auto row = table->selectOneRow({ AuthMsgTableModel::AuthStateRole },
        { { AuthMsgTableModel::IdRole, id },
            { AuthMsgTableModel::LoginEkidRole, DataManager::getInstance()->myselfText() } });
    return row.value(AuthMsgTableModel::AuthStateRole).toInt() == AuthMsgTableModel::Agreed;
}
