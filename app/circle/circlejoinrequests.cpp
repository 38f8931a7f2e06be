/*
 * Holds back pushed join requests until stored data shows whether the user administers the circle.
 * A push enters through take, which stores it or queues it by circle and asks for members, or for
 * circles first; circlesMerged then turns the awaited circles into member requests, and
 * membersStored settles the queue. The owner must therefore call the last two when those answers
 * are stored.
 */
#include "circlejoinrequests.h"

#include "cdatabase.h"
#include "circlesync.h"
#include "circletablemodel.h"
#include "datamanager.h"
#include "eklog.h"

#include <utility>

namespace {

bool circleStored(const QString &circleid)
{
    auto *circles = static_cast<CircleTableModel *>(CDatabase::getInstance()->getModel(QStringLiteral("circle")));
    return circles && !circles->getCircleFromLocal(circleid).isEmpty();
}

} // namespace

CircleJoinRequests::CircleJoinRequests(Asks asks)
    : m_asks(std::move(asks))
{
}

void CircleJoinRequests::take(const QVariantMap &push)
{
    const QString circleid = push.value(QStringLiteral("circleid")).toString();
    if (CircleSync::isRecommendation(push) || CircleSync::administers(circleid)) {
        CircleSync::storeJoinRequest(push);
        CircleSync::blinkTray();
        return;
    }
    // Queued before asking, so an answer arriving during the call already finds it.
    m_waiting[circleid].append({ DataManager::getInstance()->myselfText(), push });
    if (circleStored(circleid)) {
        m_asks.members(circleid);
    } else {
        m_circlesAwaited.insert(circleid);
        m_asks.circles(DataManager::getInstance()->orgId());
    }
}

void CircleJoinRequests::circlesMerged()
{
    // The set is emptied before the calls, so one that leads back to take cannot disturb this
    // loop.
    const QSet<QString> awaited = std::exchange(m_circlesAwaited, {});
    for (const QString &circleid : awaited)
        m_asks.members(circleid);
}

void CircleJoinRequests::membersStored(const QString &circleid)
{
    const auto found = m_waiting.find(circleid);
    if (found == m_waiting.end())
        return;
    const QList<Waiting> waiting = *found;
    m_waiting.erase(found);
    m_circlesAwaited.remove(circleid);
    const QString account = DataManager::getInstance()->myselfText();
    if (!CircleSync::administers(circleid)) {
        EkLog_Warning(QStringLiteral("CircleJoinRequests"),
            QStringLiteral("%1 join request(s) for circle %2 dropped: the service names another administrator")
                .arg(waiting.size())
                .arg(circleid));
        return;
    }
    bool stored = false;
    for (const Waiting &request : waiting) {
        // A request queued under another account is skipped, not kept for later.
        if (request.account != account)
            continue;
        CircleSync::storeJoinRequest(request.push);
        stored = true;
    }
    if (stored)
        CircleSync::blinkTray();
}
