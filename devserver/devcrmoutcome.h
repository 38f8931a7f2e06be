#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

// A work notice the service pushes to one account (sub-command 58): {"type", "data": [notice]}.
struct DevCrmNotice
{
    quint32 ekid = 0;
    QJsonObject json;
};

// What the stand-in makes of one customer-register or calendar request: the reply's document,
// or the reason it was refused (for the log), and the notices it causes.
struct DevCrmOutcome
{
    QString refusal;
    QJsonObject document;
    QList<DevCrmNotice> notices;

    bool accepted() const { return refusal.isEmpty(); }
    static DevCrmOutcome refused(const QString &why)
    {
        DevCrmOutcome outcome;
        outcome.refusal = why;
        return outcome;
    }
    static DevCrmOutcome reply(const QJsonObject &document)
    {
        DevCrmOutcome outcome;
        outcome.document = document;
        return outcome;
    }
};
