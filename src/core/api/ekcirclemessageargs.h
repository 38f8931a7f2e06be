#pragma once

#include "eksdk_global.h"

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QStringList>

EKSDK_BEGIN_NAMESPACE

// One circle message, a plain record copied member by member. Signals carry it under the name
// EkCircleMessageArgs.
struct EKSDK_EXPORT STR_CIRCLE_MESSAGE_ARGS
{
    STR_CIRCLE_MESSAGE_ARGS();

    int circleid = -1;
    // Message number within the circle.
    int msgid = -1;
    // Text form of the message's QUuid, braces included.
    QString uuid;
    QString msg;
    uchar type = 0;
    // 0 as built; 2 sent (result 0), 3 refused by the service, 6 not sent (not logged in).
    int status = 0;
    int senderEkid = -1;
    // Sending time; the moment of construction until set.
    QDateTime time;
    QStringList extraList;
};

typedef STR_CIRCLE_MESSAGE_ARGS EkCircleMessageArgs;

EKSDK_END_NAMESPACE

Q_DECLARE_METATYPE(EKSDK_NAMESPACE::STR_CIRCLE_MESSAGE_ARGS)
