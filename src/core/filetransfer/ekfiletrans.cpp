/*
 * Gives each file transfer a session object on a QThread of its own and keeps a list of the local
 * paths in transfer. A start call checks the login and that list, builds the record and lets the
 * private half create the session under a new id. Later requests go to the session as signals,
 * queued so that they run on its thread, and its reports come back queued and pass only while the
 * id is still known. A removed session waits in m_retiring until its thread has ended, and only
 * then is it deleted.
 */
#include "ekfiletrans.h"

#include "ek_file_thransfer_item.h"
#include "ekfileparsesthread.h"
#include "ekfiletrans_p.h"
#include "eklog.h"
#include "ekmetatypes.h"
#include "ektransferpath.h"
#include "sdkdatamanager.h"

#include <QDeadlineTimer>
#include <QThread>

EKSDK_BEGIN_NAMESPACE

namespace {
const int kStopWaitMs = 5000;

DataManager *session()
{
    return DataManager::getInstance();
}

bool loggedIn()
{
    return session()->loginState.load() == 1;
}
} // namespace

EkFileTransPrivate::EkFileTransPrivate(EkFileTrans *q)
    : q(q)
{
}

EkFileTransPrivate::~EkFileTransPrivate()
{
    // After an earlier endTransfers() the maps are empty unless new transfers were started since,
    // so this pass has nothing to wait for.
    endSessions();
}

// Works in two passes: first every session is told to stop, then all threads are waited for, so
// that they wind down side by side. Sessions that remove() retired earlier are still in m_retiring
// and are waited for here too.
void EkFileTransPrivate::endSessions()
{
    {
        QMutexLocker locker(&m_mutex);
        for (auto it = m_sessions.begin(); it != m_sessions.end(); ++it) {
            disconnect(it.value(), nullptr, this, nullptr);
            // Set directly from this thread, because a queued call would have to wait until the
            // session's thread gets back to its events.
            it.value()->setKeepRunning(false);
            emit it.value()->finished();
            m_retiring.insert(m_threads.value(it.key()), it.value());
        }
        m_sessions.clear();
        m_threads.clear();
        listedBy.clear();
    }
    // One bound for all: a session stuck in a blocking call is left behind, not waited for in turn.
    QDeadlineTimer deadline(kStopWaitMs);
    for (auto it = m_retiring.begin(); it != m_retiring.end(); ++it) {
        QThread *thread = it.key();
        // Cuts off the handler made in createSession(), which would otherwise delete the same
        // session and thread a second time.
        disconnect(thread, &QThread::finished, nullptr, nullptr);
        // The 5000 ms are shared: if the first thread takes 3000, the second has 2000 left. Once
        // they are used up, a thread that has already ended still passes, one that runs does not.
        if (thread->wait(deadline)) {
            delete it.value();
            delete thread;
        } else {
            // Deleting a QThread that still runs aborts the program, so the session and its thread
            // stay allocated.
            EkLog_Error(QStringLiteral("eksdk"), QStringLiteral("EkFileTrans: a transfer thread did not stop"));
        }
    }
    // A finished notification already queued to this object finds no entry afterwards and returns
    // without touching the deleted pointers.
    m_retiring.clear();
}

int EkFileTransPrivate::createSession(EkFileTransItem item)
{
    QMutexLocker locker(&m_mutex);
    const int id = m_nextId;
    // The id travels in the record, since slot_onTransStatusChanged() finds the session of a
    // report by it.
    item.transId = id;
    auto *transfer = new EkFileParsesThread(item);
    auto *thread = new QThread;
    // Possible only because the session has no parent; Qt refuses to move an object that has one.
    transfer->moveToThread(thread);
    m_sessions.insert(id, transfer);
    m_threads.insert(id, thread);
    ++m_nextId;

    // started is emitted on the new thread before its event loop begins, so run() works there, and
    // the queued requests below wait until it returns or handles events itself.
    connect(thread, &QThread::started, transfer, &EkFileParsesThread::run, Qt::DirectConnection);
    // stop() runs on the session's thread and ends that thread's event loop.
    connect(transfer, &EkFileParsesThread::finished, transfer, qOverload<>(&EkFileParsesThread::stop),
        Qt::QueuedConnection);
    connect(transfer, &EkFileParsesThread::canceled, transfer, &EkFileParsesThread::cancel, Qt::QueuedConnection);
    if (item.mode == ModeUpload)
        connect(transfer, &EkFileParsesThread::onChangeFileTransType, transfer,
            &EkFileParsesThread::slot_onChangeFileTransType, Qt::QueuedConnection);
    if (item.mode == ModeDownload && item.transType != TransferOffline)
        connect(transfer, &EkFileParsesThread::startOnLined, transfer, &EkFileParsesThread::slot_onStartOnLine,
            Qt::QueuedConnection);
    connect(transfer, &EkFileParsesThread::onTransStatusChanged, this, &EkFileTransPrivate::slot_onTransStatusChanged,
        Qt::QueuedConnection);
    // A removed session and its thread go once the thread has ended.
    connect(thread, &QThread::finished, this, [this, transfer, thread] {
        // Ended already by endSessions().
        if (!m_retiring.contains(thread))
            return;
        // finished is emitted while the thread is still winding down, so its real end is awaited
        // before the session that lived on it is deleted from here.
        thread->wait();
        m_retiring.remove(thread);
        delete transfer;
        thread->deleteLater();
    });
    // Started last, with every connection in place, so that no early report is lost.
    thread->start(QThread::InheritPriority);
    return id;
}

int EkFileTransPrivate::uploadFile(EkFileTransItem item)
{
    return createSession(item);
}

int EkFileTransPrivate::downloadFile(EkFileTransItem item)
{
    return createSession(item);
}

int EkFileTransPrivate::startOnline(int id, QString filepath, bool iswait)
{
    EkFileParsesThread *transfer = session(id);
    if (!transfer)
        return -1;
    // The result 1 says only that the request was posted; the session takes it up later on its own
    // thread.
    emit transfer->startOnLined(filepath, iswait);
    return 1;
}

int EkFileTransPrivate::cancel(int id)
{
    EkFileParsesThread *transfer = session(id);
    if (!transfer)
        return -1;
    // The flag comes first and takes effect at once, while the canceled() signal waits in the
    // session's event queue.
    transfer->setKeepRunning(false);
    emit transfer->canceled();
    return 1;
}

int EkFileTransPrivate::remove(int id)
{
    EkFileParsesThread *transfer = session(id);
    if (!transfer)
        return -1;
    disconnect(
        transfer, &EkFileParsesThread::onTransStatusChanged, this, &EkFileTransPrivate::slot_onTransStatusChanged);
    emit transfer->finished();
    // The finished handler acts only on threads listed here. It runs from this object's event
    // loop, so when remove() is called on that same thread the entry is in place before the
    // handler can look for it.
    m_retiring.insert(m_threads.value(id), transfer);
    m_sessions.remove(id);
    m_threads.remove(id);
    listedBy.remove(id);
    return 1;
}

int EkFileTransPrivate::changeFileTransType(int id, bool offline)
{
    EkFileParsesThread *transfer = session(id);
    if (!transfer)
        return -1;
    transfer->setKeepRunning(false);
    emit transfer->onChangeFileTransType(offline);
    return 1;
}

EkFileTransItem EkFileTransPrivate::value(int id) const
{
    EkFileParsesThread *transfer = session(id);
    return transfer ? transfer->item() : EkFileTransItem();
}

void EkFileTransPrivate::slot_onTransStatusChanged(EkFileTransItem item)
{
    // A report already under way when the transfer was removed is dropped as well.
    if (m_sessions.contains(item.transId))
        emit q->onTransStatusChanged(item);
}

EkFileTrans::EkFileTrans()
    : d(new EkFileTransPrivate(this))
{
    // Reports cross threads queued; the records must be known before the first one.
    ekRegisterMetaType<EkFileTransItem>("EkFileTransItem");
    qRegisterMetaType<EK_FILE_THRANSFER_ITEM>("EKFileTransferItem");
}

EkFileTrans::~EkFileTrans()
{
    delete d;
}

int EkFileTrans::uploadFile(const QString &localPath, const QString &remoteName, const QString &cid, int type)
{
    if (!loggedIn())
        return -2;
    const QString listed = EkTransferPath::listForm(localPath);
    // Only an upload through the file server claims its path. With a path already listed, type 2
    // gives -3 while an online upload of the same file still starts.
    if (type == TransferOffline) {
        if (m_paths.contains(listed))
            return -3;
        m_paths.append(listed);
    }
    EkFileTransItem item(nullptr, localPath,
        QStringLiteral("ftp://") + session()->subServerHost.get() + QLatin1Char('/') + remoteName, remoteName,
        QString::number(session()->user.get().getEkid()), QString(), ModeUpload, cid, type);
    const int id = d->uploadFile(item);
    // Remembers the listed form under the id, so that the entry can be taken back later without
    // working it out from the record.
    if (type == TransferOffline)
        d->listedBy.insert(id, listed);
    return id;
}

int EkFileTrans::downloadFile(bool resume, const QString &remoteName, const QString &localPath, const QString &cid,
    int type, const QString &offeredSize)
{
    if (!loggedIn())
        return -2;
    const QString listed = EkTransferPath::listForm(localPath);
    // Checked for every type, but only an offline download claims the path here; an online receive
    // does so in startOnline(), once its target is known.
    if (m_paths.contains(listed))
        return -3;
    if (type == TransferOffline)
        m_paths.append(listed);
    EkFileTransItem item(nullptr, localPath,
        QStringLiteral("ftp://") + session()->subServerHost.get() + QLatin1Char('/') + remoteName, remoteName,
        QString::number(session()->user.get().getEkid()), QString(), ModeDownload, cid, type);
    item.resumable = resume;
    item.offeredSize = offeredSize;
    const int id = d->downloadFile(item);
    if (type == TransferOffline)
        d->listedBy.insert(id, listed);
    return id;
}

int EkFileTrans::startOnline(int id, const QString &filepath, bool iswait)
{
    const QString listed = EkTransferPath::listForm(filepath);
    // The transfer's own earlier call (a queued receive) does not block its start.
    const bool ownPath = d->listedBy.value(id) == listed && d->session(id);
    if (m_paths.contains(listed) && !ownPath)
        return -3;
    // The path is judged first, so an unknown id together with a listed path gives -3, not -1.
    if (!d->session(id))
        return -1;
    if (!ownPath) {
        m_paths.append(listed);
        d->listedBy.insert(id, listed);
    }
    return d->startOnline(id, filepath, iswait);
}

int EkFileTrans::switchOnlineToOffline(int id)
{
    const QString listed = EkTransferPath::listForm(d->value(id).localPath);
    if (m_paths.contains(listed))
        return -3;
    if (!d->session(id))
        return -1;
    // An online upload was not listed when it started, so it claims its path now that it turns
    // into an offline one.
    m_paths.append(listed);
    d->listedBy.insert(id, listed);
    return d->changeFileTransType(id, true);
}

int EkFileTrans::cancel(int id)
{
    // The path is free at once, before the session has acted on the request. The session itself
    // stays known, so its reports still arrive until remove().
    removeFileFromList(id);
    return d->cancel(id);
}

void EkFileTrans::endTransfers()
{
    d->endSessions();
    // Goes with the listedBy entries that endSessions() dropped. The id counter is not reset, so
    // later transfers get fresh ids.
    m_paths.clear();
}

int EkFileTrans::remove(int id)
{
    // Has to come before the private remove(), which drops both the listedBy entry and the session
    // that the path is looked up from.
    removeFileFromList(id);
    return d->remove(id);
}

void EkFileTrans::removeFileFromList(int id)
{
    QString listed = d->listedBy.value(id);
    if (listed.isEmpty()) {
        // With neither an entry nor a session there is no path to look up, and the list stays as
        // it is.
        if (!d->session(id))
            return;
        listed = EkTransferPath::listForm(d->value(id).localPath);
    }
    m_paths.removeOne(listed);
    d->listedBy.remove(id);
}

EkFileTransItem EkFileTrans::getItem(int id)
{
    return d->value(id);
}

bool EkFileTrans::isContainsFile(QString path)
{
    // Compares the listed form, as all entries are stored in it. An online upload that was not
    // switched has no entry of its own and is not seen here.
    return m_paths.contains(EkTransferPath::listForm(path));
}

EKSDK_END_NAMESPACE
