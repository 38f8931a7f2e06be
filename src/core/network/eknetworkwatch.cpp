#include "eknetworkwatch.h"

#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QNetworkConfigurationManager>
#include <QPointer>

EKSDK_BEGIN_NAMESPACE

namespace {
QMutex watchMutex;
QPointer<EkNetworkWatch> watch;
} // namespace

EkNetworkWatch::EkNetworkWatch(QObject *parent)
    : QObject(parent)
{
}

EkNetworkWatch *EkNetworkWatch::instance()
{
    QMutexLocker locker(&watchMutex);
    QCoreApplication *application = QCoreApplication::instance();
    if (!watch && application) {
        watch = new EkNetworkWatch(nullptr);
        watch->moveToThread(application->thread());
        watch->setParent(application);
        // The system's watch belongs to the application's thread too.
        QMetaObject::invokeMethod(watch, &EkNetworkWatch::startWatching, Qt::QueuedConnection);
    }
    return watch;
}

void EkNetworkWatch::report(bool online)
{
    emit onlineStateChanged(online);
}

// Qt 5.15's reachability notice is deprecated there, without a successor before Qt 6.1.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
void EkNetworkWatch::startWatching()
{
    if (m_system)
        return;
    m_system = new QNetworkConfigurationManager(this);
    connect(m_system, &QNetworkConfigurationManager::onlineStateChanged, this, &EkNetworkWatch::report);
}
QT_WARNING_POP

EKSDK_END_NAMESPACE
