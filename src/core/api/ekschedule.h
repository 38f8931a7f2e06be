#pragma once

#include "ekobject.h"
#include "eksingleton.h"

#include <QObject>
#include <QVariant>

EKSDK_BEGIN_NAMESPACE

class EkSchedulePrivate;

// Schedules with reminders and replies (command 125). Answers arrive as signals on the main
// thread, each with the service's reply map; each request goes to the handler the core has
// registered for the command.
class EKSDK_EXPORT EkSchedule : public QObject, public EkObject, public EkSingleton<EkSchedule>
{
    Q_OBJECT
    friend class EkSingleton<EkSchedule>;

public:
    ~EkSchedule() override;

    // Each takes the request map keyed by the wire field names; the answers are, in order,
    // manageResult, recvSchedules, recvDetails, referResult and readResult.
    Q_INVOKABLE void manageSchedules(QVariant variant);
    Q_INVOKABLE void getSchedules(QVariant variant);
    Q_INVOKABLE void referDetails(QVariant variant);
    Q_INVOKABLE void referSchedule(QVariant variant);
    Q_INVOKABLE void readSchedule(QVariant variant);

signals:
    void manageResult(QVariant variant);
    void recvSchedules(QVariant variant);
    void recvDetails(QVariant variant);
    void referResult(QVariant variant);
    void readResult(QVariant variant);

private:
    EkSchedule();

    EkSchedulePrivate *d;
};

EKSDK_END_NAMESPACE
