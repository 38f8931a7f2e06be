#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <functional>

// Join requests the service pushes to this user as a circle's administrator. One for a circle
// whose stored members name the user its administrator is stored at once; one for a circle made
// elsewhere in the session (on another device), or whose members are not stored yet, waits for the
// service's member list of the circle (after the organisation's circles when the circle itself is
// not stored, so that its row names it) and is stored once that list names the user the
// administrator, dropped otherwise. A stored request blinks the tray icon.
class CircleJoinRequests
{
public:
    struct Asks
    {
        // Asks the service for a circle's members.
        std::function<void(const QString &circleid)> members;
        // Asks the service for an organisation's circles.
        std::function<void(const QString &orgid)> circles;
    };

    explicit CircleJoinRequests(Asks asks);

    // Stores the push now, or keeps it waiting.
    void take(const QVariantMap &push);
    // The organisation's circles were merged: the members of the circles waited for are asked.
    void circlesMerged();
    // A circle's members from the service were stored: what waited for it is stored when they name
    // the user its administrator.
    void membersStored(const QString &circleid);

private:
    struct Waiting
    {
        QString account;
        QVariantMap push;
    };

    QHash<QString, QList<Waiting>> m_waiting;
    // Circles not stored when their request came: their members are asked once the circles are.
    QSet<QString> m_circlesAwaited;
    Asks m_asks;
};
