/*
 * Runs one file or folder transfer at a time, from log-in to a final status, as a chain of
 * protocol answers. setBusy has to come first, then onRunFileTransfer takes the job and sends the
 * log-in; after that _onFileAction hands each message to a handler, which updates m_transferItem
 * and sends the next request. Outgoing data is read and sent by _sendFileBytes, incoming data
 * passes through _writeReceived into the target or its interim file. m_transferItem is the state
 * the handlers share and is published by signal, while m_bIdle decides whether messages still
 * count. _transferFinish closes the file and the connections and sets the worker idle again.
 */
#include "filetransferthread.h"

#include "ekdownloadresume.h"
#include "ekfilemessage.h"
#include "ekjsonnumber.h"
#include "eklog.h"
#include "ekloggermanager.h"
#include "ekofferedsize.h"
#include "ektimings.h"
#include "ekutils.h"
#include "filetransferio.h"
#include "protocol_file_intreface.h"
#include "sdkdatamanager.h"

#include <QMutexLocker>
#include <QTimer>

EKSDK_BEGIN_NAMESPACE

namespace {
const QString kModule = QStringLiteral("eksdk");
const quint64 kChunkSize = EkFileMessage::ChunkSize;
// Upper limit for one _sendFileBytes call on an online transfer, where no answer is awaited
// between the chunks.
const int kOnlineChunksPerRequest = 20;
// Data messages passed over between two writes of the resume record: after a write the next 300
// only count down, and the one after them writes again.
const quint16 kInterimSkip = 300;

void logError(const QString &text)
{
    EkLog_Error(kModule, text);
}
} // namespace

FileTransferThread::FileTransferThread(quint8 threadId, QObject *parent)
    : QObject(parent)
    , m_pTransferIO(new FileTransferIO(this))
    , m_pTimer(new QTimer(this))
    , m_nThreadId(threadId)
{
    EkLoggerManager::getInstance()->addDestination(
        QStringLiteral("eksdk.log"), { QStringLiteral("FileTransferThread") }, Trace);
    m_pTimer->setInterval(EkTimings::ms(EkTimings::TransferProgressTick));
    connect(m_pTimer, &QTimer::timeout, this, &FileTransferThread::_onTransferringTimer);
}

FileTransferThread::~FileTransferThread() = default;

// Claims the worker before the job arrives. While it is idle, _onFileAction, isMine and
// _transferFinish turn everything away, so a job started without this call would ignore its own
// answers.
void FileTransferThread::setBusy()
{
    QMutexLocker locker(&m_mutex);
    m_bIdle.store(false);
}

QString FileTransferThread::orgId() const
{
    return DataManager::getInstance()->orgIdText.get();
}

QString FileTransferThread::ekidText() const
{
    return QString::number(DataManager::getInstance()->user.get().getEkid());
}

// The item of an ended job stays in m_transferItem, so its id would still match afterwards; the
// idle flag rules that out.
bool FileTransferThread::isMine(quint32 transferId) const
{
    return !m_bIdle.load() && transferId == m_transferItem.nTransferId;
}

// The signal carries the whole item, so whatever a listener should see has to be set in
// m_transferItem beforehand.
void FileTransferThread::_publish()
{
    emit sigTranferDataChanged(m_transferItem);
}

void FileTransferThread::_setStatus(EkFileTransferStatus status)
{
    m_transferItem.eStatus = status;
    _publish();
}

// Sets the status without publishing it; the next timer tick does that. A timer already running is
// left alone, so that a repeated call does not push the tick back.
void FileTransferThread::_startProgress()
{
    m_transferItem.eStatus = StatusTransferring;
    if (!m_pTimer->isActive())
        m_pTimer->start();
}

// The protocol object and its connections are made once and kept for later jobs, since connecting
// again would deliver each message twice. The user's parameters are set anew for each job.
void FileTransferThread::_initProtocol()
{
    if (!m_pProtocol) {
        m_pProtocol = new Protocol_File_Intreface(this);
        connect(m_pProtocol, &Protocol_File_Intreface::sigFileAction, this, &FileTransferThread::_onFileAction);
        connect(m_pProtocol, &Protocol_File_Intreface::sigP2pConnected, this, &FileTransferThread::_onP2pConnected);
        connect(m_pProtocol, &Protocol_File_Intreface::sigNetworkTimeOut, this, &FileTransferThread::_onNetworkTimeout);
        connect(
            this, &FileTransferThread::sigStartP2pConnect, m_pProtocol, &Protocol_File_Intreface::_onStartP2pConnect);
    }
    m_pProtocol->initUserParameter();
}

// A job addressed to another thread id is ignored, so one signal can serve several workers.
void FileTransferThread::onRunFileTransfer(EKFileTransferItem item, int nThreadId)
{
    if (nThreadId != m_nThreadId)
        return;
    m_transferItem = item;
    // What an earlier job left has to go before the first answer can arrive. A leftover
    // m_strOpenedTarget, for one, would make _openTarget skip the cut of an older file's tail.
    m_nLastTransferredSize = 0;
    m_nPackId = 0;
    m_nInterimCountdown = 0;
    m_bEntryAnnounced = false;
    m_bEntryUnanswered = false;
    m_bEntriesChecked = false;
    m_bAnnounced = false;
    m_bAskUnanswered = false;
    m_strAnnouncedEntry.clear();
    m_strOpenedTarget.clear();
    _initProtocol();
    // When the preparation fails it has ended the job already, and a log-in sent after that would
    // belong to an idle worker. A download needs no local work before the log-in.
    if (m_transferItem.eMode == ModeUpload && !_prepareUpload())
        return;
    _setStatus(StatusLoggingIn);
    m_pProtocol->sendData(ActionLogin, m_transferItem);
}

bool FileTransferThread::_prepareUpload()
{
    // Published before the work starts, because naming a single file means reading it to the end
    // for its MD5, which takes time for a large one.
    _setStatus(StatusPreparing);
    if (!m_pTransferIO->initReadFile(m_transferItem.strLocalPath)) {
        _transferFinish(StatusFailed, ResultReadFailed);
        return false;
    }
    const bool folder = m_pTransferIO->isFolder();
    if (folder && m_transferItem.eTransferType == TransferOffline) {
        // A folder travels only online: through the file server its entries would be stored as one
        // file under the folder's name.
        logError(QStringLiteral("FileTransferThread::onRunFileTransfer: a folder cannot go through the file server"));
        _transferFinish(StatusFailed, ResultReadFailed);
        return false;
    }
    // The clamp comes before the cast: a negative size turned into quint64 would become an
    // enormous total. The positions and sizes read from answers below are treated the same way.
    m_transferItem.nTotalSize = quint64(qMax<qint64>(0, m_pTransferIO->totalSize()));
    m_transferItem.strRemoteName = m_pTransferIO->getRemoteName();
    m_transferItem.eFileType = folder ? WholeFolder : SingleFile;
    m_transferItem.bHasNextItem = folder && m_pTransferIO->subFileCount() > 0;
    // The name is empty when the file could not be hashed or the folder has gone since it was
    // listed.
    if (m_transferItem.strRemoteName.isEmpty()) {
        _transferFinish(StatusFailed, ResultNoRemoteName);
        return false;
    }
    return true;
}

// Ends the job once: the first call decides status and result, and later ones, say from a timeout
// after a cancel, stop at the idle test.
void FileTransferThread::_transferFinish(EkFileTransferStatus status, EkFileTransferResults result)
{
    if (m_bIdle.load())
        return;
    // Only logged: the job ends with the given status all the same.
    if (!isFinalStatus(status))
        logError(QStringLiteral("FileTransferThread::transferFinish: status is error!  status -- %1").arg(int(status)));
    m_pTimer->stop();
    // Worked out before closeFile(true), which empties the table that a folder entry's paths come
    // from, and used after it, when the data file is closed and its lock released.
    const EkDownloadResume interim = _interimFiles();
    m_pTransferIO->closeFile(true);
    _leaveInterimFiles(interim, status);
    if (m_pProtocol) {
        m_pProtocol->closeOnlineConnect();
        m_pProtocol->closeMainConnect();
    }
    m_nLastTransferredSize = 0;
    m_nPackId = 0;
    m_nInterimCountdown = 0;
    m_bEntryAnnounced = false;
    m_strOpenedTarget.clear();
    m_transferItem.eStatus = status;
    m_transferItem.eResult = result;
    // Set before publishing, so that whoever receives the final status finds the worker free.
    m_bIdle.store(true);
    _publish();
}

// Messages that arrive after the end of a job are dropped here, so the handlers can count on a
// running one. The raw bytes matter only to the two data actions.
void FileTransferThread::_onFileAction(const QJsonObject &jsonResult, const QByteArray &byte)
{
    if (m_bIdle.load())
        return;
    switch (EkFileMessage(jsonResult).action()) {
    case ActionLogin:
        _onLoginAction(jsonResult);
        break;
    case ActionLogout:
        _onLogoutAction(jsonResult);
        break;
    case ActionAsk:
        _onAskAction(jsonResult);
        break;
    case ActionUpload:
        _onUploadAction(jsonResult);
        break;
    case ActionUploadData:
        _onUploadDataAction(jsonResult);
        break;
    case ActionDownload:
        _onDownloadAction(jsonResult);
        break;
    case ActionDownloadData:
        _onDownloadDataActon(jsonResult, byte);
        break;
    case ActionOnlineConnect:
        _onOnlineConnectAction(jsonResult);
        break;
    case ActionOnlineTransfer:
        _onOnlineTransferAction(jsonResult);
        break;
    case ActionOnlineData:
        _onOnlineDataAction(jsonResult, byte);
        break;
    case ActionOnlineLogout:
        _onOnlineLogoutAction(jsonResult);
        break;
    case ActionCancel:
        // The user's own cancel ended the transfer when it was sent (the thread is idle since):
        // this one is the file server's, which ends it there. Waiting for the link to fall
        // silent left it "transferring" until then.
        _transferFinish(StatusFailed, m_transferItem.eMode == ModeUpload ? ResultUploadRefused : ResultDownloadRefused);
        break;
    case ActionDirectLink:
        // Only a transfer that allows the direct link sets one up.
        if (m_transferItem.eTransferType == TransferOnline)
            emit sigStartP2pConnect(m_transferItem.eMode == ModeUpload, jsonResult);
        break;
    default:
        break;
    }
}

// Through the file server both directions first ask whether the file is there: an upload may then
// be spared, and a download can fail before any data is requested.
void FileTransferThread::_onLoginAction(const QJsonObject &json)
{
    if (EkFileMessage(json).number(QStringLiteral("error")) != 0) {
        _transferFinish(StatusFailed, ResultLoginRefused);
        return;
    }
    if (m_transferItem.eTransferType == TransferOffline) {
        m_transferItem.eStatus = StatusConnecting;
        m_pProtocol->sendData(ActionAsk, m_transferItem);
    } else {
        // Until the receiver accepts (or the sender starts) only heartbeats pass.
        m_transferItem.eStatus = StatusOnlineLoggedIn;
        m_pProtocol->waitForPeer();
    }
    _publish();
}

// An error of 0 means that the server holds the file, which leads opposite ways: it ends an upload
// and starts a download, while any other value starts the upload and ends the download.
void FileTransferThread::_onAskAction(const QJsonObject &json)
{
    const bool held = EkFileMessage(json).number(QStringLiteral("error")) == 0;
    if (m_transferItem.eMode == ModeUpload) {
        if (held) {
            // The server has the file already: the job ends on the log-out answer, no data sent.
            m_transferItem.nTransferredSize = m_transferItem.nTotalSize;
            m_transferItem.dSpeed = double(m_transferItem.nTotalSize);
            // The transferred size has to equal the total before this goes out, because
            // _onLogoutAction accepts a refused log-out as done only when the two match.
            m_pProtocol->sendData(ActionLogout, m_transferItem);
        } else {
            m_pProtocol->sendData(ActionUpload, m_transferItem);
        }
        return;
    }
    if (held)
        m_pProtocol->sendData(ActionDownload, m_transferItem);
    else
        _transferFinish(StatusFailed, ResultNotOnServer);
}

void FileTransferThread::_onUploadAction(const QJsonObject &json)
{
    const EkFileMessage answer(json);
    if (answer.number(QStringLiteral("error")) != 0) {
        _transferFinish(StatusFailed, ResultUploadRefused);
        return;
    }
    if (answer.text(QStringLiteral("cid")).isEmpty()) {
        logError(
            QStringLiteral(" FileTransferThread::_onUploadAction: client missing the UUID connected with server."));
        _transferFinish(StatusFailed, ResultNoUploadId);
        return;
    }
    _startProgress();
    // The server decides where to begin: with a startPos of 4000 in a file of 10000 bytes, the
    // first 4000 are not read and sending continues at 4000.
    m_transferItem.nTransferredSize = quint64(qMax<qint64>(0, answer.decimal(QStringLiteral("startPos"))));
    // A resumed upload is no error: the server holds the start of the file already.
    EkLog_Info(kModule,
        QStringLiteral("Receive Server Start Position is: %1; total size is: %2")
            .arg(m_transferItem.nTransferredSize)
            .arg(m_transferItem.nTotalSize));
    _sendFileBytes(m_transferItem.nTransferredSize);
}

// Each answer asks for the next chunk by naming its start. The count is taken from the server and
// not from what was sent, so an earlier position simply makes those bytes go out again.
void FileTransferThread::_onUploadDataAction(const QJsonObject &json)
{
    const EkFileMessage answer(json);
    if (answer.number(QStringLiteral("error")) != 0) {
        _transferFinish(StatusFailed, ResultUploadDataRefused);
        return;
    }
    m_transferItem.nTransferredSize = quint64(qMax<qint64>(0, answer.decimal(QStringLiteral("startPos"))));
    _sendFileBytes(m_transferItem.nTransferredSize);
}

// Asked before any data is requested, so a size that the offer does not admit ends the download
// with nothing written.
bool FileTransferThread::_admitsOfferedSize(qint64 size) const
{
    if (EkOfferedSize::admits(m_transferItem.strOfferedSize, size))
        return true;
    logError(QStringLiteral("FileTransferThread: %1 holds %2 bytes, its offer said %3: refused")
                 .arg(m_transferItem.strRemoteName)
                 .arg(size)
                 .arg(m_transferItem.strOfferedSize));
    return false;
}

void FileTransferThread::_onDownloadAction(const QJsonObject &json)
{
    const EkFileMessage answer(json);
    if (answer.number(QStringLiteral("error")) != 0) {
        _transferFinish(StatusFailed, ResultDownloadRefused);
        return;
    }
    if (answer.text(QStringLiteral("cid")).isEmpty()) {
        logError(
            QStringLiteral(" FileTransferThread::_onUploadAction: client missing the UUID connected with server."));
        _transferFinish(StatusFailed, ResultNoUploadId);
        return;
    }
    const qint64 size = qMax<qint64>(0, answer.decimal(QStringLiteral("totalSize")));
    if (!_admitsOfferedSize(size)) {
        _transferFinish(StatusFailed, ResultSizeMismatch);
        return;
    }
    m_transferItem.nTotalSize = quint64(size);
    // Depends on nTotalSize being set just before, since the resume record is tested against it.
    // The request that follows hands over the item with both values.
    m_transferItem.nTransferredSize = _checkNativeDownloadedFile();
    m_pProtocol->sendData(ActionDownloadData, m_transferItem);
    _startProgress();
}

void FileTransferThread::_onDownloadDataActon(const QJsonObject &json, const QByteArray &data)
{
    // Data of another session is dropped without ending the job.
    if (EkFileMessage(json).text(QStringLiteral("cid")) != m_transferItem.strUuid) {
        logError(QStringLiteral("FileTransferThread::_onDownloadDataActon: session id error"));
        return;
    }
    // With resume the bytes collect in the interim data file, which gets the final name only in
    // _onDownloadFinish; without it they go straight to the target. An unusable interim name gives
    // an empty path, which _openTarget refuses.
    const QString target = m_transferItem.bResume ? _getResumeInterimPath(InterimData) : m_transferItem.strLocalPath;
    qint64 written = 0;
    if (!_writeReceived(json, data, target, m_transferItem.nTransferredSize, &written))
        return;
    m_transferItem.nTransferredSize += quint64(written);
    // More data than announced fails the job: at 990 of 1000 bytes, a chunk of 20 leads to 1010.
    if (m_transferItem.nTransferredSize > m_transferItem.nTotalSize) {
        _transferFinish(StatusFailed, ResultWriteFailed);
        return;
    }
    // A value of 0 marks the last chunk; any other is stored with the resume record.
    const qint64 finish = EkFileMessage(json).number(QStringLiteral("finish"));
    if (finish == 0)
        _onDownloadFinish();
    else if (m_transferItem.bResume)
        _setInterimFileInfomation(int(finish));
}

// Ends a transfer through the file server. Online a refused log-out is ignored, and an accepted
// one only sets the time and closes the main connection, leaving the job running.
void FileTransferThread::_onLogoutAction(const QJsonObject &json)
{
    const EkFileMessage answer(json);
    const bool refused = answer.number(QStringLiteral("error")) != 0;
    const bool offline = m_transferItem.eTransferType == TransferOffline;
    if (refused && !offline)
        return;
    const bool upload = m_transferItem.eMode == ModeUpload;
    // Taken over before _transferFinish, so that the final publishing already carries the server's
    // time.
    if (!refused)
        m_transferItem.dtTime = EkUtils::formatStr2DateTime(answer.text(QStringLiteral("servertime")));
    // A refused log-out still ends the transfer: done when every byte was confirmed.
    if (offline && (!refused || m_transferItem.nTransferredSize == m_transferItem.nTotalSize))
        _transferFinish(StatusFinished, upload ? ResultUploadDone : ResultDownloadDone);
    else if (offline)
        _transferFinish(StatusFailed, upload ? ResultUploadDataRefused : ResultDownloadRefused);
    m_pProtocol->closeMainConnect();
}

// Works at two paces: through the file server one chunk per call, online up to
// kOnlineChunksPerRequest. For a folder, startPos and end are offsets within the current entry,
// while nTransferredSize counts over the whole folder; a call does not run on into the next entry.
void FileTransferThread::_sendFileBytes(quint64 startPos)
{
    EK_FILE_THRANSFER_ITEM &item = m_transferItem;
    // Also the normal stop of an upload, when the server's answer confirms the last byte.
    if (item.nTransferredSize == item.nTotalSize || m_bIdle.load())
        return;
    const bool folder = item.eFileType != SingleFile;
    const quint32 index = m_pTransferIO->currentIndex();
    EK_FOLDER_SUB_FILE_INFO entry;
    quint64 end = item.nTotalSize;
    if (folder) {
        // An entry is opened with its first chunk and stays open between calls. Once it is closed
        // at its end, the next call finds nothing open and opens the entry at the new index.
        if (!m_pTransferIO->isOpenLockFile() && !m_pTransferIO->initReadFolderFile(index)) {
            _failSending();
            return;
        }
        entry = m_pTransferIO->getSubFileInfo(index);
        end = entry.nTotalSize;
    }
    const bool offline = item.eTransferType == TransferOffline;
    const int chunks = offline ? 1 : kOnlineChunksPerRequest;
    quint64 position = startPos;
    for (int i = 0; i < chunks && position < end; ++i) {
        // The last chunk is shorter when the size is no multiple of kChunkSize: two and a half
        // chunks go out as one, one and a half.
        const quint64 length = qMin(kChunkSize, end - position);
        QByteArray bytes;
        if (!m_pTransferIO->readFile(position, length, bytes)) {
            logError(QStringLiteral("FileTransferThread::_sendFileBytes: read file failed!"));
            _failSending();
            return;
        }
        // Written to while it was sent, a folder entry would arrive part old and part new, or cut.
        if (folder && position + length == end && !m_pTransferIO->openEntryUnchanged(index)) {
            logError(QStringLiteral("FileTransferThread::_sendFileBytes: an entry of the folder changed while it was sent"));
            _failSending();
            return;
        }
        m_pProtocol->uploadData(item, ++m_nPackId, position, end, bytes);
        position += length;
        if (offline) {
            // The log-out follows directly behind the last chunk, without waiting for its answer.
            // nTransferredSize stays as it is here, because the server's next startPos sets it.
            if (position == item.nTotalSize)
                m_pProtocol->sendData(ActionLogout, item);
            return; // the next chunk follows the server's answer
        }
        // Online the bytes count as soon as they are handed to the protocol.
        item.nTransferredSize += length;
        if (folder) {
            entry.nTransferredSize = position;
            m_pTransferIO->updateFolderFileInfo(index, entry);
            // The entry is complete. Closing without reset keeps the table, and the cleared flag
            // marks the next entry as not yet announced, so the call ends even if the batch has
            // room left.
            if (position == end) {
                m_pTransferIO->closeFile(false);
                m_pTransferIO->setCurrentIndex(index + 1);
                m_bEntryAnnounced = false;
                return;
            }
        }
        if (item.nTransferredSize == item.nTotalSize)
            return;
    }
}

// The source cannot be read any more: the job ends, and the other end hears of it.
void FileTransferThread::_failSending()
{
    m_pProtocol->sendData(ActionCancel, m_transferItem);
    _transferFinish(StatusFailed, ResultReadFailed);
}

// The speed is the growth since the last tick in whole units of 1024 bytes: from 3000000 to
// 3500000 it is 500000 / 1024, so 488. A count that went back, as when the server names an earlier
// start, gives 0 instead of wrapping round.
void FileTransferThread::_onTransferringTimer()
{
    if (m_transferItem.eStatus != StatusTransferring || m_bIdle.load())
        return;
    const quint64 done = m_transferItem.nTransferredSize;
    const quint64 delta = done > m_nLastTransferredSize ? done - m_nLastTransferredSize : 0;
    m_transferItem.dSpeed = double(delta / 1024);
    m_nLastTransferredSize = done;
    _publish();
}

// A cancel for another transfer, or for one that has already ended, is ignored.
void FileTransferThread::_onCancel(quint32 nTransferId)
{
    if (!isMine(nTransferId))
        return;
    const EkFileTransferResults result
        = m_transferItem.eMode == ModeUpload ? ResultUploadCancelled : ResultDownloadCancelled;
    // The cancel goes out before the job's end closes the connections.
    m_pProtocol->sendData(ActionCancel, m_transferItem);
    if (m_transferItem.eTransferType == TransferOffline)
        m_pProtocol->closeMainConnect();
    _transferFinish(StatusCancelled, result);
}

// The connection is closed even when the job is already over; only the result needs a running one.
// bNative selects the result for a network that is down, otherwise the transfer type tells which
// link timed out.
void FileTransferThread::_onNetworkTimeout(bool bNative)
{
    if (m_transferItem.eTransferType == TransferOffline)
        m_pProtocol->closeMainConnect();
    else
        m_pProtocol->closeOnlineConnect();
    if (m_bIdle.load())
        return;
    if (bNative)
        _transferFinish(StatusFailed, ResultNetworkDown);
    else
        _transferFinish(
            StatusFailed, m_transferItem.eTransferType == TransferOffline ? ResultTimeout : ResultDirectTimeout);
}

// Resume and interim files.

EkDownloadResume FileTransferThread::_interimFiles() const
{
    QString target = m_transferItem.strLocalPath;
    QString remoteName = m_transferItem.strRemoteName;
    // In a folder each entry has interim files of its own, so the paths follow the entry at the
    // current index instead of the item.
    if (m_transferItem.eFileType != SingleFile) {
        const EK_FOLDER_SUB_FILE_INFO entry = m_pTransferIO->getSubFileInfo(m_pTransferIO->currentIndex());
        target = entry.strLocalPath;
        remoteName = entry.strRemoteName;
    }
    return EkDownloadResume(target, remoteName, orgId(), ekidText());
}

// Only a resumable download that did not finish leaves something to continue from. After a
// finished one the interim data already bears the final name.
void FileTransferThread::_leaveInterimFiles(const EkDownloadResume &files, EkFileTransferStatus status) const
{
    const EK_FILE_THRANSFER_ITEM &item = m_transferItem;
    if (item.eMode != ModeDownload || !item.bResume || status == StatusFinished)
        return;
    files.leaveAfterBreak(item.eTransferType != TransferOffline, status == StatusSwitched, qint64(item.nTotalSize),
        qint64(item.nTransferredSize));
}

QString FileTransferThread::_getResumeInterimPath(InterimPathType type) const
{
    const EkDownloadResume files = _interimFiles();
    if (!files.isUsable())
        return QString(); // a name that would leave the target's folder
    return type == InterimInformation ? files.recordPath() : files.dataPath();
}

// The result becomes nTransferredSize, and with it the place of the first write and the length to
// which _openTarget cuts the file.
quint64 FileTransferThread::_checkNativeDownloadedFile()
{
    if (!m_transferItem.bResume)
        return 0;
    const EkDownloadResume files(m_transferItem.strLocalPath, m_transferItem.strRemoteName, orgId(), ekidText());
    // Only a record of this remote name below the size, with at least that much data kept, is
    // trusted; anything else starts from 0.
    return quint64(qMax<qint64>(0, files.startPosition(qint64(m_transferItem.nTotalSize))));
}

// The countdown starts a job at 0, so the first chunk writes the record at once. Between writes
// the record lags behind the data, which is written first; resuming from it may repeat bytes but
// leaves no gap.
void FileTransferThread::_setInterimFileInfomation(int finish)
{
    if (m_nInterimCountdown != 0) {
        --m_nInterimCountdown;
        return;
    }
    m_nInterimCountdown = kInterimSkip;
    const EkDownloadResume files(m_transferItem.strLocalPath, m_transferItem.strRemoteName, orgId(), ekidText());
    if (files.isUsable())
        files.write(qint64(m_transferItem.nTotalSize), qint64(m_transferItem.nTransferredSize), finish);
}

// Called for each chunk, but opens the target only when it is not the open file yet. On failure it
// has ended the job itself, so callers just return.
bool FileTransferThread::_openTarget(const QString &target, quint64 startPosition)
{
    if (m_pTransferIO->openFileName() == target)
        return true;
    // The last test catches a target that is an existing folder, for which initWriteFile returns
    // true without opening anything.
    if (target.isEmpty() || !m_pTransferIO->initWriteFile(target) || !m_pTransferIO->isOpenLockFile()) {
        _transferFinish(StatusFailed, ResultWriteOpenFailed);
        return false;
    }
    // The first opening in a job cuts what lies past the start: bytes of an older, longer file
    // must not survive at the end of this one.
    if (m_strOpenedTarget != target) {
        m_strOpenedTarget = target;
        // A start of 4000 in a file of 9000 bytes removes the last 5000, and a start of 0 empties
        // it. Reopening the same target later in the job leaves its length alone.
        if (!m_pTransferIO->resizeFile(qint64(startPosition))) {
            _transferFinish(StatusFailed, ResultWriteOpenFailed);
            return false;
        }
    }
    return true;
}

// True only when the whole chunk was written. False mostly means that the job has ended, but after
// a chunk for another position it goes on.
bool FileTransferThread::_writeReceived(
    const QJsonObject &json, const QByteArray &data, const QString &target, quint64 position, qint64 *written)
{
    if (!_openTarget(target, position))
        return false;
    // A chunk that names another place than where the receive stands is not written there.
    const std::optional<quint64> chunkPos = EkJsonNumber::toInteger<quint64>(json.value(QStringLiteral("startPos")));
    // A chunk without a readable startPos is taken as the next one. At position 4000, a chunk for
    // 4000 or one naming no place is written, and one for 3000 is dropped.
    if (chunkPos && *chunkPos != position) {
        logError(QStringLiteral("FileTransferThread::_writeReceived: chunk for %1 while at %2, dropped")
                     .arg(*chunkPos)
                     .arg(position));
        *written = 0;
        return false;
    }
    *written = m_pTransferIO->writeFile(position, data);
    if (*written != data.size()) {
        logError(QStringLiteral("FileTransferThread::_writeReceived: write failed"));
        _transferFinish(StatusFailed, ResultWriteOpenFailed);
        return false;
    }
    return true;
}

void FileTransferThread::_onDownloadFinish()
{
    EK_FILE_THRANSFER_ITEM &item = m_transferItem;
    const bool offline = item.eTransferType == TransferOffline;
    // The mark on the last chunk is not enough: the bytes counted and the file's actual size both
    // have to match the total. With 1000 counted and 900 in the file, the download fails.
    const bool complete = item.nTransferredSize == item.nTotalSize
        && quint64(qMax<qint64>(0, m_pTransferIO->totalSize())) == item.nTotalSize;
    if (!complete) {
        logError(QStringLiteral("FileTransferThread::_onDownloadFinish():写入文件的实际大小与文件实际的大小不相等"));
        if (offline)
            _transferFinish(StatusFailed, ResultWriteFailed);
        else
            _endOnline(StatusFailed, ResultWriteFailed);
        return;
    }
    if (offline)
        m_pProtocol->sendData(ActionLogout, item);
    // Only a complete interim file gets the final name, and the resume record is removed only once
    // the rename has worked.
    if (item.bResume) {
        if (!m_pTransferIO->renameFile(item.strLocalPath)) {
            if (offline)
                _transferFinish(StatusFailed, ResultRenameFailed);
            else
                _endOnline(StatusFailed, ResultRenameFailed);
            return;
        }
        const EkDownloadResume files(item.strLocalPath, item.strRemoteName, orgId(), ekidText());
        files.removeRecord();
    }
    if (!offline)
        _endOnline(StatusFinished, ResultOnlineDone);
    // Through the file server the job ends on the log-out answer.
}

EKSDK_END_NAMESPACE
