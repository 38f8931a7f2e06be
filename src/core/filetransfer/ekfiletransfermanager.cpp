/*
 * Runs file transfers on a fixed pool of worker threads and keeps those that find no idle worker
 * in a waiting map. Requests go out as signals that reach every worker, so they carry a thread id
 * or a transfer id to say whose they are. Each worker report comes back through
 * _onTranferDataChanged(), which updates the maps, hands a waiting transfer to an idle worker and
 * passes the report on. The pool is stopped by its destructor or, if that comes later, when the
 * application object goes.
 */
#include "ekfiletransfermanager.h"

#include "ekfiletransfermanager_p.h"
#include "eklog.h"
#include "ektimings.h"
#include "filetransferthread.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSet>

EKSDK_BEGIN_NAMESPACE

namespace {
const QString kModule = QStringLiteral("eksdk");

// Tells when a worker lets go of a transfer id. It differs from leavesTheMaps() only for
// StatusSwitched: an offline one leaves the maps but keeps its id reserved, while one of another
// type gives up that reservation but keeps its record.
bool endsTheJob(const EK_FILE_THRANSFER_ITEM &item)
{
    switch (item.eStatus) {
    case StatusFinished:
    case StatusCancelled:
    case StatusFailed:
        return true;
    case StatusSwitched:
        return item.eTransferType != TransferOffline; // the switched sender goes on
    default:
        return false;
    }
}

bool leavesTheMaps(const EK_FILE_THRANSFER_ITEM &item)
{
    return item.eStatus == StatusFinished || item.eStatus == StatusCancelled || item.eStatus == StatusFailed
        || (item.eStatus == StatusSwitched && item.eTransferType == TransferOffline);
}

// The pools whose workers end with the application object. A worker thread that reaches its event
// loop only after the application object has gone warns from there while the process exits, and
// a singleton pool would otherwise stop its workers only then.
Q_GLOBAL_STATIC(QSet<EKFileTransferManagerPrivate *>, livePools)

void stopLivePools()
{
    const QSet<EKFileTransferManagerPrivate *> pools = *livePools;
    // Emptied before the pools are stopped, so that the destructor of a pool later finds itself
    // gone in forgetPool() and leaves the post routine alone.
    livePools->clear();
    for (EKFileTransferManagerPrivate *pool : pools)
        pool->_releaseFileThreads();
}

void watchPool(EKFileTransferManagerPrivate *pool)
{
    // Without an application object there is no exit routine to hook into, and the pool is then
    // stopped by its destructor alone.
    if (!QCoreApplication::instance())
        return;
    // Only the first pool registers the routine, which serves all pools in the set; a second
    // registration would run it twice.
    if (livePools->isEmpty())
        qAddPostRoutine(&stopLivePools);
    livePools->insert(pool);
}

void forgetPool(EKFileTransferManagerPrivate *pool)
{
    // The order of the tests matters: the set must still exist before it is touched, and the
    // removal must happen before the set is asked whether it is empty. With two pools, the first
    // to go leaves the routine registered for the other.
    if (livePools.isDestroyed() || !livePools->remove(pool) || !livePools->isEmpty())
        return;
    if (QCoreApplication::instance())
        qRemovePostRoutine(&stopLivePools);
}
} // namespace

EKFileTransferManagerPrivate::EKFileTransferManagerPrivate(EKFileTransferManager *q)
    : q_ptr(q)
{
    // Comes before the workers start, because their reports are copied into queued events and need
    // a registered type.
    qRegisterMetaType<EK_FILE_THRANSFER_ITEM>("EKFileTransferItem");
    _initFileThreads();
    watchPool(this);
}

EKFileTransferManagerPrivate::~EKFileTransferManagerPrivate()
{
    // Leaves the watched set first, so that the exit routine cannot call into a pool that is being
    // destroyed.
    forgetPool(this);
    _releaseFileThreads();
}

void EKFileTransferManagerPrivate::_initFileThreads()
{
    for (int i = 0; i < kWorkerCount; ++i) {
        auto *thread = new QThread;
        thread->setObjectName(QString::fromLatin1(kWorkerThreadName));
        auto *worker = new FileTransferThread(quint8(i));
        connect(
            this, &EKFileTransferManagerPrivate::sigRunFileTransfer, worker, &FileTransferThread::onRunFileTransfer);
        connect(this, &EKFileTransferManagerPrivate::sigStartOnlineTransfer, worker,
            &FileTransferThread::_onStartOnlineTransfer);
        connect(this, &EKFileTransferManagerPrivate::sigSwitchOffline, worker, &FileTransferThread::_onSwitchOffline);
        connect(this, &EKFileTransferManagerPrivate::sigCancelTransfer, worker, &FileTransferThread::_onCancel);
        connect(worker, &FileTransferThread::sigTranferDataChanged, this,
            &EKFileTransferManagerPrivate::_onTranferDataChanged);
        // The worker and its connections go with its thread, on that thread.
        connect(thread, &QThread::finished, worker, &QObject::deleteLater);
        // The connections made above still suit the moved worker: Qt chooses between a direct and
        // a queued call at each emit, so signals from the pool's thread now run on the worker's.
        worker->moveToThread(thread);
        m_threads.append(thread);
        m_listFileThreads.append(worker);
        thread->start(QThread::InheritPriority);
    }
}

void EKFileTransferManagerPrivate::_releaseFileThreads()
{
    // All threads are asked to quit before the first wait, so they end side by side within the
    // shared time.
    for (const QPointer<QThread> &thread : qAsConst(m_threads)) {
        if (thread)
            thread->quit();
    }
    // One bound for the whole pool: a worker stuck in a blocking call is left behind, not waited
    // for without end.
    QDeadlineTimer deadline(EkTimings::ms(EkTimings::TransferPoolQuitWait));
    for (const QPointer<QThread> &thread : qAsConst(m_threads)) {
        if (!thread)
            continue;
        if (thread->wait(deadline)) {
            delete thread;
            continue;
        }
        EkLog_Error(
            kModule, QStringLiteral("EKFileTransferManagerPrivate::_releaseFileThreads: a worker did not stop"));
    }
    // With both lists empty _getTransferThread() finds nobody, so a transfer started after this
    // only joins the waiting map. The worker pointers must go too, since the workers are deleted
    // along with their threads.
    m_threads.clear();
    m_listFileThreads.clear();
}

FileTransferThread *EKFileTransferManagerPrivate::_getTransferThread() const
{
    for (FileTransferThread *worker : m_listFileThreads) {
        if (worker->isIdle())
            return worker;
    }
    // No idle worker; callers leave the transfer in the waiting map.
    return nullptr;
}

uint EKFileTransferManagerPrivate::_nextTransferId() const
{
    // Takes the lowest free number: with 1 and 2 running and 4 waiting it gives 3. It starts at 1
    // because uploadFile() and downloadFile() return 0 for a refusal. The carried ids count as
    // well, since a switched sender has left the maps while its worker still reports under its id.
    uint id = 1;
    while (m_mapRunningItems.contains(id) || m_mapWaitingItems.contains(id) || m_setCarriedIds.contains(id))
        ++id;
    return id;
}

bool EKFileTransferManagerPrivate::_isContainFile(const QString &path, uint except) const
{
    // Paths are compared as exact text. The id in except is passed over, so that a transfer is not
    // blocked by its own record.
    for (auto it = m_mapRunningItems.cbegin(); it != m_mapRunningItems.cend(); ++it) {
        if (it.key() != except && it->strLocalPath == path)
            return true;
    }
    for (auto it = m_mapWaitingItems.cbegin(); it != m_mapWaitingItems.cend(); ++it) {
        if (it.key() != except && it->strLocalPath == path)
            return true;
    }
    return false;
}

void EKFileTransferManagerPrivate::_handOut(EK_FILE_THRANSFER_ITEM item, FileTransferThread *worker)
{
    item.eStatus = StatusLoggingIn;
    m_mapRunningItems.insert(item.nTransferId, item);
    m_setCarriedIds.insert(item.nTransferId);
    // Marked here and not by the worker, which gets the signal only later; until then the next
    // startTransfer() would take it for idle and give it a second job.
    worker->setBusy();
    emit sigRunFileTransfer(item, worker->threadId());
}

uint EKFileTransferManagerPrivate::startTransfer(EK_FILE_THRANSFER_ITEM item)
{
    // The id, status and result are set here whatever the caller filled in.
    item.nTransferId = _nextTransferId();
    item.eStatus = StatusNew;
    item.eResult = ResultNone;
    if (FileTransferThread *worker = _getTransferThread())
        _handOut(item, worker);
    else
        m_mapWaitingItems.insert(item.nTransferId, item);
    return item.nTransferId;
}

void EKFileTransferManagerPrivate::_onTranferDataChanged(EKFileTransferItem item)
{
    // Makes up for a start requested while the transfer was still waiting: startOnlineTransfer()
    // left the path and the flag in the record, and the worker can be told now that it is logged
    // in.
    if (item.eStatus == StatusOnlineLoggedIn && item.bOnlineStart)
        emit sigStartOnlineTransfer(item.nTransferId, item.strLocalPath);
    if (endsTheJob(item))
        m_setCarriedIds.remove(item.nTransferId);
    if (leavesTheMaps(item)) {
        // An idle worker is searched for, not assumed, because a switched sender leaves the maps
        // while its worker goes on. If none is found, the waiting transfers stay until a later
        // report of this kind.
        FileTransferThread *worker = m_mapWaitingItems.isEmpty() ? nullptr : _getTransferThread();
        if (worker)
            _handOut(m_mapWaitingItems.take(m_mapWaitingItems.firstKey()), worker);
        m_mapRunningItems.remove(item.nTransferId);
    } else {
        // The worker's record replaces the stored one, so status queries and the path check go by
        // its latest report.
        m_mapRunningItems.insert(item.nTransferId, item);
    }
    // Sent last, so that a listener asking for the status or starting another transfer meets maps
    // that are already up to date.
    emit sigTranferDataChanged(item);
}

bool EKFileTransferManagerPrivate::startOnlineTransfer(uint transferId, const QString &localPath)
{
    // False has two causes: another transfer holds the path, or the id is unknown.
    if (_isContainFile(localPath, transferId))
        return false;
    if (m_mapRunningItems.contains(transferId)) {
        emit sigStartOnlineTransfer(transferId, localPath);
        return true;
    }
    const auto waiting = m_mapWaitingItems.find(transferId);
    if (waiting == m_mapWaitingItems.end())
        return false;
    // No worker has this transfer yet, so the request is kept in its record and carried out by
    // _onTranferDataChanged() after the online login.
    waiting->strLocalPath = localPath;
    waiting->bOnlineStart = true;
    return true;
}

void EKFileTransferManagerPrivate::switchOfflineSend(uint transferId)
{
    if (m_mapRunningItems.contains(transferId)) {
        emit sigSwitchOffline(transferId);
        return;
    }
    const auto waiting = m_mapWaitingItems.find(transferId);
    if (waiting == m_mapWaitingItems.end()) {
        EkLog_Error(kModule,
            QStringLiteral("EKFileTransferManagerPrivate::switchOfflineSend: is not contain this transfer Id!"));
        return;
    }
    // The record stays in the waiting map. _handOut() later sets a new status but keeps the
    // transfer type, so the worker receives it as an offline transfer.
    waiting->eStatus = StatusSwitched;
    waiting->eResult = ResultSwitched;
    waiting->eTransferType = TransferOffline;
    emit sigTranferDataChanged(*waiting);
}

bool EKFileTransferManagerPrivate::cancelTransfer(uint transferId)
{
    if (m_mapRunningItems.contains(transferId)) {
        // The record stays in the running map until the worker's own report removes it.
        emit sigCancelTransfer(transferId);
        return true;
    }
    if (!m_mapWaitingItems.contains(transferId)) {
        EkLog_Error(
            kModule, QStringLiteral("EKFileTransferManagerPrivate::cancelTransfer: is not contain this transfer Id!"));
        return false;
    }
    // No worker knows a waiting transfer, so it is taken out and its final report is made up here.
    EK_FILE_THRANSFER_ITEM cancelled = m_mapWaitingItems.take(transferId);
    cancelled.eStatus = StatusCancelled;
    cancelled.eResult = cancelled.eMode == ModeUpload ? ResultUploadCancelled : ResultDownloadCancelled;
    emit sigTranferDataChanged(cancelled);
    return true;
}

EkFileTransferStatus EKFileTransferManagerPrivate::transferStatus(uint transferId) const
{
    if (m_mapRunningItems.contains(transferId))
        return m_mapRunningItems.value(transferId).eStatus;
    if (m_mapWaitingItems.contains(transferId))
        return m_mapWaitingItems.value(transferId).eStatus;
    // Also the answer for a transfer that has ended, as its record is gone by then; the final
    // status is seen only in the signal.
    return EkFileTransferStatus(-1);
}

EK_FILE_THRANSFER_ITEM EKFileTransferManagerPrivate::transferItem(uint transferId) const
{
    if (m_mapRunningItems.contains(transferId))
        return m_mapRunningItems.value(transferId);
    return m_mapWaitingItems.value(transferId, EK_FILE_THRANSFER_ITEM());
}

void EKFileTransferManagerPrivate::removeFileByUuid(const QString &uuid)
{
    for (auto it = m_mapRunningItems.begin(); it != m_mapRunningItems.end(); ++it) {
        if (it->strUuid == uuid) {
            // Only the record is dropped and the worker is not told. An id it still carries stays
            // reserved in m_setCarriedIds until a report ends the job.
            m_mapRunningItems.erase(it);
            return;
        }
    }
    for (auto it = m_mapWaitingItems.begin(); it != m_mapWaitingItems.end(); ++it) {
        if (it->strUuid == uuid) {
            m_mapWaitingItems.erase(it);
            return;
        }
    }
}

EKFileTransferManager::EKFileTransferManager()
    : d(new EKFileTransferManagerPrivate(this))
{
    connect(
        d, &EKFileTransferManagerPrivate::sigTranferDataChanged, this, &EKFileTransferManager::sigTranferDataChanged);
}

EKFileTransferManager::~EKFileTransferManager()
{
    delete d;
}

uint EKFileTransferManager::uploadFile(const QString &localPath, const QString &uuid, quint8 transferType)
{
    // An upload of any type is refused while its path is in either map, and 0 is never a valid id.
    if (d->_isContainFile(localPath))
        return 0;
    EK_FILE_THRANSFER_ITEM item;
    item.strUuid = uuid;
    item.strLocalPath = localPath;
    item.eMode = ModeUpload;
    item.eTransferType = EkFileTransferTypes(transferType);
    item.bResume = true;
    return d->startTransfer(item);
}

uint EKFileTransferManager::downloadFile(const QString &localPath, const QString &uuid, bool resume,
    const QString &remoteName, quint8 transferType, const QString &offeredSize)
{
    // An online receive is not checked here, because startOnlineTransfer() brings its target path
    // and checks it then.
    if (transferType == TransferOffline && d->_isContainFile(localPath))
        return 0;
    EK_FILE_THRANSFER_ITEM item;
    item.strUuid = uuid;
    item.strLocalPath = localPath;
    item.strRemoteName = remoteName;
    item.eMode = ModeDownload;
    item.eTransferType = EkFileTransferTypes(transferType);
    item.bResume = resume;
    item.strOfferedSize = offeredSize;
    return d->startTransfer(item);
}

bool EKFileTransferManager::startOnlineTransfer(uint transferId, const QString &localPath)
{
    return d->startOnlineTransfer(transferId, localPath);
}

void EKFileTransferManager::switchOfflineSend(uint transferId)
{
    d->switchOfflineSend(transferId);
}

bool EKFileTransferManager::cancelTransfer(uint transferId)
{
    return d->cancelTransfer(transferId);
}

EkFileTransferStatus EKFileTransferManager::transferStatus(uint transferId)
{
    return d->transferStatus(transferId);
}

EK_FILE_THRANSFER_ITEM EKFileTransferManager::transferItem(uint transferId)
{
    return d->transferItem(transferId);
}

void EKFileTransferManager::removeFileByUuid(const QString &uuid)
{
    d->removeFileByUuid(uuid);
}

EKSDK_END_NAMESPACE
