#pragma once

#include "eksdk_global.h"

#include <QObject>

EKSDK_BEGIN_NAMESPACE

// Whether the machine is on line, for the whole process: one object on the application's thread,
// child of the application, whose onlineStateChanged any thread may connect to (queued to its
// receivers). The program reports what the system's network watch tells it (report()); the
// library keeps no system watch of its own, whose thread would outlive the application.
class EKSDK_PRIVATE_EXPORT EkNetworkWatch : public QObject
{
    Q_OBJECT
public:
    // Null before the application exists and after it is gone.
    static EkNetworkWatch *instance();

    void report(bool online);

signals:
    void onlineStateChanged(bool online);

private:
    explicit EkNetworkWatch(QObject *parent);
};

EKSDK_END_NAMESPACE
