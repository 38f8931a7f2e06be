#pragma once

#include "eksdk_global.h"

#include <QObject>
#include <QVariant>

EKSDK_BEGIN_NAMESPACE

class EkSchedule;

// The private half of EkSchedule.
class EkSchedulePrivate : public QObject
{
    Q_OBJECT
public:
    explicit EkSchedulePrivate(EkSchedule *q);

    // Hand the argument to the command's handler when the core has one.
    void manageSchedules(QVariant variant);
    void getSchedules(QVariant variant);
    void referDetails(QVariant variant);
    void referSchedule(QVariant variant);
    void readSchedule(QVariant variant);

private:
    EkSchedule *q;
};

EKSDK_END_NAMESPACE
