#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QVariantMap>

// This user's answers to join requests, waiting for the service's result. The result names the
// circle only, so the answers of one circle are settled in the order they were sent.
class CircleReplyQueue
{
public:
    // Marks the request's row agreed or refused at once and keeps it waiting for the result.
    void record(const QVariantMap &reply);
    // A failed result puts the row back to waiting. True when the row was agreed and the service
    // did it: the circle has a new member.
    bool settle(const QVariantMap &result);

private:
    QHash<QString, QList<int>> m_pending;
};
