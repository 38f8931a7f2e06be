#pragma once

#include <QAbstractNativeEventFilter>

// Native event filter installed on the application; every event goes on to normal processing.
class ExitEventProcesser : public QAbstractNativeEventFilter
{
public:
    ~ExitEventProcesser() override;
    bool nativeEventFilter(const QByteArray &eventType, void *message, long *result) override;
};
