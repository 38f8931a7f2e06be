#pragma once

#include "eksdk_global.h"

#include <QObject>

class QNetworkConfigurationManager;

EKSDK_BEGIN_NAMESPACE

// Whether the machine is on line, for the whole process: one watch on the application's thread,
// child of the application, whose onlineStateChanged any thread may connect to (queued to its
// receivers). The system's watch (Qt's reachability notice) starts with the first call of
// instance(); report() tells the same to every receiver, as the system's watch does.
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
    void startWatching();

    QNetworkConfigurationManager *m_system = nullptr;
};

EKSDK_END_NAMESPACE
