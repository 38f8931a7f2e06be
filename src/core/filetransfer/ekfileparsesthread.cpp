/*
 * Carries one transfer from start to end: it prepares the item, logs in, passes arriving messages
 * to the handler of their action and reports the record as it changes. onFileAction is the way in;
 * it drops what a stopped or ended session must not see, then stops both watch timers and leaves
 * it to the handlers to arm them again. onStatus and onFinished are the ways out, closing the file
 * and retiring the timers before the last report. The working record m_item is used without a
 * lock, so other threads get m_snapshot, renewed under its lock. stop() takes down file, driver
 * and timers.
 */
#include "ekfileparsesthread.h"

#include "ekenterprise.h"
#include "ekfilechunkwriter.h"
#include "ekfilemessage.h"
#include "ekheldfilewriter.h"
#include "eklog.h"
#include "ekloggermanager.h"
#include "ektimings.h"
#include "filetcpsocket.h"
#include "protocol_fileparses.h"
#include "sdkdatamanager.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

EKSDK_BEGIN_NAMESPACE

EkFileParsesThread::EkFileParsesThread(const EkFileTransItem &item)
    : m_item(item)
{
    // Cleared before the snapshot is copied, so neither item() nor a report hands out the
    // password.
    m_item.password.clear();
    m_snapshot = m_item;
    EkLoggerManager::getInstance()->addDestination(
        QStringLiteral("eksdk.log"), { QStringLiteral("EKSDK_NAMESPACE::EkFileParsesThread") }, Trace);
    // Arrives queued once the session lives on its own thread.
    connect(EkEnterprise::getInstance(), &EkEnterprise::HeartStat, this, &EkFileParsesThread::slot_HeartStat);
}

EkFileParsesThread::~EkFileParsesThread()
{
    // stop() leaves null pointers behind, so an earlier stop() does not make this one free
    // anything twice.
    stop();
}

EkFileTransItem EkFileParsesThread::item() const
{
    // The copy is the record as last reported: progress that onBytesPorgress() has noted since
    // then is not in it yet.
    QMutexLocker locker(&m_snapshotLock);
    return m_snapshot;
}

QString EkFileParsesThread::orgId() const
{
    return DataManager::getInstance()->orgIdText.get();
}

bool EkFileParsesThread::isFinal() const
{
    return isFinalStatus(m_item.status);
}

QJsonObject EkFileParsesThread::baseReply() const
{
    return QJsonObject { { QStringLiteral("cid"), m_item.cid }, { QStringLiteral("filetrantype"), m_item.transType } };
}

void EkFileParsesThread::run()
{
    _init();
    // An empty remote name means the item still has to be prepared: a folder takes its local name
    // and is listed, a file goes through getFileInfo(). An item that already has a name only has
    // its content checked.
    if (m_item.remoteName.isEmpty()) {
        const QFileInfo local(m_item.localPath);
        if (local.isDir()) {
            m_item.remoteName = local.fileName();
            m_item.isFolder = true;
            m_item.fileKind = WholeFolder;
            getDirInfo(m_item.localPath);
        } else {
            getFileInfo();
        }
    } else if (!contentHasItsName() && keepRunning()) {
        // Reached only while the session is still wanted. A check that comes back false after a
        // cancel falls through to the test below and is not reported as a mismatch.
        onStatus(StatusFailed, ResultContentMismatch);
        return;
    }
    // A cancel may have come while the folder was listed or the file checked, so the flag is read
    // again before the log-in.
    if (!keepRunning())
        return;
    setStatusAndReport(StatusLoggingIn);
    startLogin();
}

void EkFileParsesThread::_init()
{
    // Created on the thread that executes run(), since a QTimer has to be started and stopped from
    // the thread it lives in. The guards here and below let a repeated call keep what exists.
    if (!m_connectTimer) {
        m_onlineTimer = new QTimer(this);
        m_onlineTimer->setInterval(EkTimings::ms(EkTimings::FileOnlineTimer));
        connect(m_onlineTimer, &QTimer::timeout, this, &EkFileParsesThread::_onOnlineTimeOut);
        m_connectTimer = new QTimer(this);
        m_connectTimer->setInterval(EkTimings::ms(EkTimings::FileConnectTimer));
        connect(m_connectTimer, &QTimer::timeout, this, &EkFileParsesThread::_onConnectTimeOut);
    }
    if (!m_driver) {
        m_driver = new Protocol_FileParses(this);
        connect(m_driver, &Protocol_FileParses::signal_writeBufferIsEmpty, this,
            &EkFileParsesThread::slot_onWriteBufferIsEmpty);
        connect(m_driver, &Protocol_FileParses::signal_p2pConnected, this, &EkFileParsesThread::slot_p2pConnected);
        // These four serve both kinds of transfer. The others are chosen by the transfer type as
        // it stands when the driver is created.
        QList<int> actions { ActionLogin, ActionLogout, ActionLocalError, ActionCancel };
        if (m_item.transType == TransferOffline)
            actions << ActionUpload << ActionUploadData << ActionDownload << ActionDownloadData << ActionAsk;
        else
            actions << ActionOnlineConnect << ActionOnlineTransfer << ActionOnlineData << ActionOnlineLogout
                    << ActionDirectLink;
        m_driver->addFileListeners(actions, this);
    }
}

void EkFileParsesThread::onFileAction(int action, FileEvent &event)
{
    // Once the session is told to stop, only a cancel message gets past this point, so a chunk
    // still under way is no longer written.
    if (action != ActionCancel && !keepRunning()) {
        // A cancel sent on a dead link is never answered: the link's own trouble ends it.
        if (action == ActionLocalError && m_cancelSent)
            onStatus(StatusCancelled, ResultCancelled);
        return;
    }
    const EkFileMessage message(event.json);
    if (isFinal()) {
        // An ended transfer stays ended; a late answer only leaves its server time.
        if ((action == ActionLogout || action == ActionCancel) && message.contains(QStringLiteral("servertime"))) {
            m_item.serverTime = message.text(QStringLiteral("servertime"));
            m_item.serverTimeDate = QDateTime::currentDateTime();
            QMutexLocker locker(&m_snapshotLock);
            m_snapshot = m_item;
        }
        return;
    }
    // Whatever gets this far is a sign of life, so both waits end here. A handler that expects
    // more must start its timer again, which then counts from zero.
    stopTimer(m_onlineTimer);
    stopTimer(m_connectTimer);
    switch (action) {
    case ActionLogin:
        _onLoginAction(event);
        break;
    case ActionLogout:
        // Online sessions hear a log-out answer only after moving to the direct link.
        if (m_item.transType != TransferOffline)
            break;
        if (message.number(QStringLiteral("error")) == 0) {
            m_item.serverTime = message.text(QStringLiteral("servertime"));
            m_item.serverTimeDate = QDateTime::currentDateTime();
        }
        // A refused log-out still ends the transfer: done when the data was confirmed.
        if (message.number(QStringLiteral("error")) == 0 || m_dataConfirmed)
            onFinished();
        else
            onStatus(StatusFailed, m_item.mode == ModeUpload ? ResultUploadDataRefused : ResultDownloadRefused);
        break;
    case ActionAsk:
        _onAskAction(event);
        break;
    case ActionUpload:
        _onUploadAction(event);
        break;
    case ActionUploadData:
        _onUploadDataAction(event);
        break;
    case ActionDownload:
        _onDownloadAction(event);
        break;
    case ActionDownloadData:
        // Armed before the write, to bound the wait for the next chunk. If this chunk ends the
        // transfer, retireTimers() stops it again.
        startTimer(m_connectTimer);
        writeFile(event);
        break;
    case ActionCancel:
        m_item.serverTime = message.text(QStringLiteral("servertime"));
        m_item.serverTimeDate = QDateTime::currentDateTime();
        onStatus(StatusCancelled, ResultCancelled);
        break;
    case ActionLocalError:
        _onErrorAction(event);
        break;
    case ActionOnlineConnect:
        _onOnlineConnectAction(event);
        break;
    case ActionOnlineTransfer:
        _onOnlineTransmitAction(event);
        break;
    case ActionOnlineData:
        _onOnlineTransmitDataAction(event);
        break;
    case ActionOnlineLogout:
        _onOnlineLogoutAction(event);
        break;
    case ActionDirectLink:
        _onP2pConnectAction(event);
        break;
    default:
        break;
    }
}

void EkFileParsesThread::report()
{
    {
        // The lock is released before the signal goes out: a directly connected slot may call
        // item(), which takes this same non-recursive mutex.
        QMutexLocker locker(&m_snapshotLock);
        m_snapshot = m_item;
    }
    emit onTransStatusChanged(m_item);
}

void EkFileParsesThread::setStatusAndReport(EkFileTransStatus status)
{
    m_item.status = status;
    report();
}

void EkFileParsesThread::startTimer(QTimer *timer)
{
    // A running timer keeps its deadline, so repeated calls do not stretch a wait. After
    // retireTimers() a late handler cannot start one again.
    if (timer && !m_timersRetired && !timer->isActive())
        timer->start();
}

void EkFileParsesThread::stopTimer(QTimer *timer)
{
    if (timer && timer->isActive())
        timer->stop();
}

void EkFileParsesThread::retireTimers()
{
    m_timersRetired = true;
    stopTimer(m_onlineTimer);
    stopTimer(m_connectTimer);
}

void EkFileParsesThread::onStatus(EkFileTransStatus status, EkFileTransResults result)
{
    // The first ending wins: a timeout that comes after a cancel changes neither status nor
    // result.
    if (isFinal())
        return;
    // Closing comes first, because it stores the held bytes and may pull m_writePos back after a
    // failed write. leaveResumeFiles() then works from the corrected position.
    closeFile();
    leaveResumeFiles(status);
    m_speedClock.invalidate();
    retireTimers();
    m_item.status = status;
    m_item.result = result;
    report();
}

void EkFileParsesThread::onFinished()
{
    if (isFinal())
        return;
    closeFile();
    m_speedClock.invalidate();
    retireTimers();
    setStatusAndReport(StatusFinished);
}

void EkFileParsesThread::onBytesPorgress(int action, long long done, long long base)
{
    Q_UNUSED(action)
    if (isFinal())
        return;
    // On entering the transfer state the count starts afresh, so that time spent before the first
    // bytes does not lower the speed.
    if (m_item.status != StatusTransferring) {
        if (m_speedClock.isValid())
            m_speedClock.restart();
        m_lastCountedBytes = 0;
        m_lastCountedTime = 0;
    }
    m_item.status = StatusTransferring;
    m_item.doneBytes = done;
    m_item.totalBytes = m_item.isFolder ? m_folderTotal : m_size;
    m_item.directLink = m_driver && m_driver->getP2PSocketConnected() ? 1 : 0;
    // Without a running clock the new figures stay in m_item and no report goes out from here.
    if (!m_speedClock.isValid())
        return;
    const qint64 elapsed = m_speedClock.elapsed();
    // Bytes per millisecond since the last count, leaving out base, the part that was there
    // before. With base 1000000, done 1500000, 200000 bytes counted at 1001 ms and 2201 ms
    // elapsed, 300000 bytes over 1200 ms give 250. The lower bound of 1 avoids a division by zero.
    auto speedNow = [&] {
        return double(done - base - m_lastCountedBytes) / double(qMax<qint64>(1, elapsed - m_lastCountedTime));
    };
    if (elapsed == 100) {
        m_item.speed = speedNow();
        report();
    }
    if (elapsed - m_lastCountedTime > 1000) {
        m_item.speed = speedNow();
        report();
        // The next speed is measured from here, so it shows the latest interval and not the
        // average of the whole transfer.
        m_lastCountedTime = elapsed;
        m_lastCountedBytes = done - base;
    }
}

void EkFileParsesThread::cancel()
{
    // Without a driver nobody can be told, so the transfer just ends here; on a final record
    // onStatus() changes nothing.
    if (!m_driver || isFinal()) {
        onStatus(StatusCancelled, ResultCancelled);
        return;
    }
    QJsonObject json { { QStringLiteral("remoteName"), m_item.remoteName }, { QStringLiteral("cid"), m_item.cid },
        { QStringLiteral("filetrantype"), m_item.transType }, { QStringLiteral("loadType"), int(m_item.mode) } };
    if (m_item.transType == TransferOffline) {
        // Before the log-in no answer is awaited and the transfer ends at once. After it the
        // status stays as it is until onFileAction() gets the server's answer or a local error.
        if (!m_loggedIn) {
            onStatus(StatusCancelled, ResultCancelled);
            return;
        }
        json.insert(QStringLiteral("action"), ActionCancel);
        FileEvent event { json, QByteArray(), nullptr };
        m_driver->SendCancel(event);
        m_cancelSent = true;
        return;
    }
    json.insert(QStringLiteral("action"), ActionOnlineLogout);
    // The code tells the peer which side gave up. Unlike an offline cancel, this one becomes final
    // without waiting for an answer.
    json.insert(QStringLiteral("error"), m_item.mode == ModeUpload ? LogoutSenderCancelled : LogoutReceiverCancelled);
    FileEvent event { json, QByteArray(), nullptr };
    m_driver->SendCancel(event);
    onStatus(StatusCancelled, ResultCancelled);
}

int EkFileParsesThread::stop(EkFileTransStatus status)
{
    Q_UNUSED(status)
    return stop();
}

int EkFileParsesThread::stop()
{
    // Held bytes are stored while the file is still open, and the writer goes before the file it
    // was built on.
    storeReceived();
    m_receiveWriter.reset();
    if (m_file) {
        m_file->close();
        delete m_file;
        m_file = nullptr;
    }
    m_speedClock.invalidate();
    Protocol_FileParses *driver = m_driver;
    // Cleared before the deletion, so that code which runs during it and tests m_driver finds
    // none.
    m_driver = nullptr;
    delete driver;
    retireTimers();
    delete m_onlineTimer;
    m_onlineTimer = nullptr;
    delete m_connectTimer;
    m_connectTimer = nullptr;
    QThread *own = thread();
    QCoreApplication *application = QCoreApplication::instance();
    // Only a thread of the session's own is ended, and only from within; the event loop of the
    // application's main thread keeps running.
    if (own == QThread::currentThread() && application && own != application->thread())
        own->quit();
    return 0;
}

void EkFileParsesThread::slot_HeartStat(int state)
{
    m_sessionAlive.store(state == 0);
}

void EkFileParsesThread::slot_onWriteBufferIsEmpty(FileTcpSocket *fileTcp)
{
    if (m_item.status != StatusTransferring || m_item.transType == TransferOffline)
        return;
    const bool sessionAlive = m_sessionAlive.load() && DataManager::getInstance()->loginState.load() == 1;
    // An empty buffer shows that the link takes data, so the wait is wound back: stopped here and,
    // for a sender, started anew below. With the session down or an entry owed it runs on, and
    // that wait can still time out.
    if (m_onlineTimer && m_onlineTimer->isActive() && sessionAlive && !m_entryOwed)
        stopTimer(m_onlineTimer);
    // A receiver has nothing to send, and a folder's sender whose entry is closed has to wait for
    // the next entry.
    if (m_item.mode != ModeUpload || (m_item.isFolder && m_entryClosed))
        return;
    startTimer(m_onlineTimer);
    FileEvent event { QJsonObject { { QStringLiteral("cid"), m_idText } }, QByteArray(), fileTcp };
    readFile(event);
}

void EkFileParsesThread::_onConnectTimeOut()
{
    sendTimeOutMsg();
    onStatus(StatusFailed, ResultTimeout);
}

void EkFileParsesThread::_onErrorAction(FileEvent &event)
{
    // The number in the message becomes the transfer's result as it is, without a translation.
    const int error = EkFileMessage(event.json).integer(QStringLiteral("error"));
    sendTimeOutMsg();
    onStatus(StatusFailed, EkFileTransResults(error));
}

void EkFileParsesThread::sendTimeOutMsg()
{
    if (!m_driver)
        return;
    FileEvent event { QJsonObject { { QStringLiteral("action"), ActionTimeoutReport },
                          { QStringLiteral("ekid"), m_item.ekid }, { QStringLiteral("error"), 0 },
                          { QStringLiteral("cid"), m_item.cid }, { QStringLiteral("orgid"), orgId() },
                          { QStringLiteral("remoteName"), m_item.remoteName } },
        QByteArray(), nullptr };
    m_driver->SendLogin(event);
}

void EkFileParsesThread::closeFile()
{
    if (!m_file)
        return;
    // Set only when there was a file to close; slot_onWriteBufferIsEmpty() then sends nothing more
    // for this folder entry.
    if (m_item.isFolder)
        m_entryClosed = true;
    storeReceived();
    m_receiveWriter.reset();
    if (m_file->isOpen())
        m_file->close();
    delete m_file;
    m_file = nullptr;
}

void EkFileParsesThread::slot_onCheckM5()
{
    // Only a flag is set here. writeFile() acts on it with the next online chunk that is not the
    // last of its file.
    if (m_md5Worker.md5Result() == m_item.remoteName)
        m_identicalCopy = true;
}

EKSDK_END_NAMESPACE
