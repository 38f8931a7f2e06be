#pragma once

#include "eksdk_global.h"

#include <QObject>

EKSDK_BEGIN_NAMESPACE

class EkNotification;

// The private half of EkNotification.
class EkNotificationPrivate : public QObject
{
    Q_OBJECT
public:
    explicit EkNotificationPrivate(EkNotification *q);

private:
    EkNotification *q;
};

EKSDK_END_NAMESPACE
