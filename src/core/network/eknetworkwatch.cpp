/*
 * Creates the single watch object on first request, from whichever thread asks, and passes
 * reported states on as a signal.
 */
#include "eknetworkwatch.h"

#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>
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
        // Qt does not move an object that has a parent, nor accept a parent from another thread,
        // so the move comes first and the parent second.
        watch->moveToThread(application->thread());
        watch->setParent(application);
    }
    return watch;
}

void EkNetworkWatch::report(bool online)
{
    emit onlineStateChanged(online);
}

EKSDK_END_NAMESPACE
