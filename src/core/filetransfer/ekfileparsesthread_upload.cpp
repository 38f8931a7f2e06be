/*
 * Logs in, uploads a file to the server for offline delivery, and reads and sends the chunks of
 * both offline and online transfers. An offline upload goes from startLogin through the ask, where
 * the server may turn out to hold the content already, to _onUploadAction, which sets the id and
 * the start position. From there sendChunks sends a batch, and each answer from the server starts
 * the next until m_sendPos reaches m_size. Online cues join at readFile. A folder entry is checked
 * against its listed identity when it is opened and again before its last chunk.
 */
#include "ekfileparsesthread.h"

#include "ekfolderlisting.h"

#include "ekfilechunkwriter.h"
#include "ekfilehashcache.h"
#include "ekfilemessage.h"
#include "eklog.h"
#include "filetcpsocket.h"
#include "protocol_fileparses.h"
#include "sdkdatamanager.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>
#include <QRegularExpression>

EKSDK_BEGIN_NAMESPACE

namespace {
const QString kModule = QStringLiteral("eksdk");
const int kPlatform = 54;
// The most chunks one call of sendChunks sends. After that it returns and waits for the next
// answer or cue.
const int kBatchRounds = 100;
// A batch stops as soon as the socket's queueLength() is above this, so from 20 on, which keeps a
// slow connection from piling up frames in memory.
const int kQueueLimit = 19;

QString fileTime(const QDateTime &time)
{
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

QString creationTime(const QFileInfo &info)
{
    const QDateTime birth = info.birthTime();
    return fileTime(birth.isValid() ? birth : info.lastModified());
}
} // namespace

void EkFileParsesThread::getFileInfo()
{
    setStatusAndReport(StatusPreparing);
    const QString md5 = EkFileHashCache::instance()->md5(m_item.localPath, &m_keepRunning);
    // A stopped or failed hash leaves remoteName as it was.
    if (keepRunning() && !md5.isEmpty())
        m_item.remoteName = md5;
}

// Compares the file's present content with the MD5 it is named by. Whatever the check does not
// apply to counts as matching: downloads, online transfers, names that are not 32 hex digits, and
// paths that are no regular file. An empty hash, as from a stopped run, counts as a mismatch.
bool EkFileParsesThread::contentHasItsName()
{
    static const QRegularExpression md5Name(QStringLiteral("^[0-9a-fA-F]{32}$"));
    if (m_item.mode != ModeUpload || m_item.transType != TransferOffline || !md5Name.match(m_item.remoteName).hasMatch()
        || !QFileInfo(m_item.localPath).isFile())
        return true;
    setStatusAndReport(StatusPreparing);
    const QString content = EkFileHashCache::instance()->md5(m_item.localPath, &m_keepRunning);
    return content.compare(m_item.remoteName, Qt::CaseInsensitive) == 0;
}

QString EkFileParsesThread::getMd5(QString path)
{
    // Hashes the file directly, not through EkFileHashCache as getFileInfo does.
    return EkFileUtils::md5(path, &m_keepRunning);
}

void EkFileParsesThread::startLogin()
{
    DataManager *session = DataManager::getInstance();
    FileEvent event { QJsonObject { { QStringLiteral("action"), ActionLogin }, { QStringLiteral("ekid"), m_item.ekid },
                          { QStringLiteral("password"), session->orgPassword.get() },
                          { QStringLiteral("platform"), kPlatform }, { QStringLiteral("sessionid"), m_item.cid },
                          { QStringLiteral("orgid"), orgId() }, { QStringLiteral("filetrantype"), m_item.transType },
                          { QStringLiteral("loadType"), int(m_item.mode) } },
        QByteArray(), nullptr };
    // Only an offline transfer is timed from the login on. An online one may wait for its peer,
    // and its own timer starts with the acceptance.
    if (m_item.transType == TransferOffline)
        startTimer(m_connectTimer);
    m_driver->SendLogin(event);
}

void EkFileParsesThread::_onLoginAction(FileEvent &event)
{
    const EkFileMessage answer(event.json);
    m_loggedIn = true;
    m_speedClock.start();
    if (answer.number(QStringLiteral("error")) != 0) {
        onStatus(StatusFailed, ResultLoginRefused);
        return;
    }
    // Offline, the server is asked next whether it holds the content under remoteName. Online, the
    // login alone is enough for now, and the next step comes from the peer's messages.
    if (m_item.transType == TransferOffline) {
        m_item.serverTime = answer.text(QStringLiteral("servertime"));
        m_item.serverTimeDate = QDateTime::currentDateTime();
        FileEvent ask { QJsonObject { { QStringLiteral("action"), ActionAsk },
                            { QStringLiteral("remoteName"), m_item.remoteName }, { QStringLiteral("cid"), m_item.cid },
                            { QStringLiteral("loadType"), int(m_item.mode) },
                            { QStringLiteral("filetrantype"), m_item.transType } },
            QByteArray(), event.socket };
        m_driver->SendAsk(ask);
        // Set directly and not through setStatusAndReport, since the report at the end covers both
        // branches.
        m_item.status = StatusConnecting;
    } else {
        m_item.status = StatusOnlineLoggedIn;
    }
    report();
}

qint64 EkFileParsesThread::localFileSize() const
{
    // QFileInfo follows a symbolic link to the file it leads to.
    return QFileInfo(m_item.localPath).size();
}

void EkFileParsesThread::sendOfflineLogout(FileEvent &event, int loadType)
{
    FileEvent logout {
        QJsonObject { { QStringLiteral("action"), ActionLogout }, { QStringLiteral("loadType"), loadType },
            { QStringLiteral("filetrantype"), m_item.transType }, { QStringLiteral("cid"), m_item.cid } },
        QByteArray(), event.socket
    };
    m_driver->SendLogout(logout);
}

void EkFileParsesThread::_onAskAction(FileEvent &event)
{
    // Error 0 means that the server holds the content. A download needs that, while an upload is
    // then done without sending a byte.
    const bool onServer = EkFileMessage(event.json).number(QStringLiteral("error")) == 0;
    if (m_item.mode == ModeDownload) {
        if (!onServer) {
            onStatus(StatusFailed, ResultNotOnServer);
            return;
        }
        FileEvent download { QJsonObject { { QStringLiteral("action"), ActionDownload },
                                 { QStringLiteral("remoteName"), m_item.remoteName },
                                 { QStringLiteral("filetrantype"), m_item.transType },
                                 { QStringLiteral("cid"), m_item.cid } },
            QByteArray(), event.socket };
        m_driver->SendDownLoad(download);
        return;
    }
    if (m_item.mode != ModeUpload)
        return;
    m_size = localFileSize();
    if (onServer) {
        // The whole size is shown as done in one step, since no chunk will follow to move the
        // progress.
        onBytesPorgress(ActionAsk, m_size, 0);
        m_dataConfirmed = true;
        sendOfflineLogout(event, m_item.mode);
        return;
    }
    const QFileInfo info(m_item.localPath);
    FileEvent upload { QJsonObject { { QStringLiteral("action"), ActionUpload },
                           { QStringLiteral("remoteName"), m_item.remoteName }, { QStringLiteral("totalSize"), m_size },
                           { QStringLiteral("packageSize"), EkFileMessage::ChunkSize },
                           { QStringLiteral("createtime"), creationTime(info) },
                           { QStringLiteral("lastmodifiedtime"), fileTime(info.lastModified()) },
                           { QStringLiteral("filename"), info.fileName() }, { QStringLiteral("cid"), m_item.cid },
                           { QStringLiteral("filetrantype"), m_item.transType },
                           { QStringLiteral("ekid"), m_item.ekid }, { QStringLiteral("orgid"), orgId() } },
        QByteArray(), event.socket };
    m_driver->SendUpLoad(upload);
}

void EkFileParsesThread::_onUploadAction(FileEvent &event)
{
    const EkFileMessage answer(event.json);
    if (answer.number(QStringLiteral("error")) != 0) {
        onStatus(StatusFailed, ResultUploadRefused);
        return;
    }
    // The id the server gives this upload. It goes into the chunks, and only answers that carry it
    // make sendChunks go on.
    m_idText = answer.text(QStringLiteral("cid"));
    const qint64 startPos = answer.decimal(QStringLiteral("startPos"));
    // A start equal to m_size is allowed and means that nothing is missing. Anything outside 0 to
    // m_size would make the reads start beyond the file.
    if (startPos < 0 || startPos > m_size) {
        EkLog_Error(kModule,
            QStringLiteral("EkFileParsesThread::_onUploadAction: start position %1 outside the file").arg(startPos));
        onStatus(StatusFailed, ResultUploadRefused);
        return;
    }
    m_sendPos = startPos;
    m_startPos = startPos;
    // A resumed upload is no error: the server holds the start of the file already.
    if (startPos > 0)
        EkLog_Info(kModule,
            QStringLiteral("Receive Server Start Position is: %1; total size is: %2").arg(startPos).arg(m_size));
    if (m_idText.isEmpty()) {
        EkLog_Error(kModule, QStringLiteral("client missing the UUID connected with server."));
        onStatus(StatusFailed, ResultNoUploadId);
        return;
    }
    // Holds for a size of 0 with start 0, or a size of 5000 with start 5000. sendChunks would
    // return at once for these and no logout would ever go, so it is sent here.
    if (m_sendPos >= m_size && m_item.transType == TransferOffline) {
        // An empty file, or one the server already holds whole: nothing to send.
        onBytesPorgress(ActionUploadData, m_size, m_startPos);
        m_dataConfirmed = true;
        sendOfflineLogout(event, ModeUpload);
        return;
    }
    readFile(event);
}

void EkFileParsesThread::_onUploadDataAction(FileEvent &event)
{
    const EkFileMessage answer(event.json);
    uploadDataAnswered(answer.number(QStringLiteral("error")), answer.decimal(QStringLiteral("startPos")),
        answer.text(QStringLiteral("cid")) == m_idText, event);
}

// As onFileAction takes the answer as a JSON object, without one.
bool EkFileParsesThread::onChunkAnswer(const EkFileMessage::ChunkAnswer &answer, FileTcpSocket *socket)
{
    // An answer that arrives after a stop or the end is dropped before it can restart a timer or
    // send more.
    if (!keepRunning() || isFinal())
        return true;
    // Both timers stop because the peer has answered; uploadDataAnswered then starts the connect
    // timer for the next answer.
    stopTimer(m_onlineTimer);
    stopTimer(m_connectTimer);
    FileEvent event { QJsonObject(), QByteArray(), socket };
    uploadDataAnswered(answer.error, answer.startPos, answer.cid == m_idText, event);
    return true;
}

void EkFileParsesThread::uploadDataAnswered(qint64 error, qint64 startPos, bool ours, FileEvent &event)
{
    startTimer(m_connectTimer);
    if (error != 0) {
        onStatus(StatusFailed, ResultUploadDataRefused);
        return;
    }
    // The server's position has reached the end of the file, which confirms that the data arrived
    // and not merely that it was sent.
    if (startPos >= m_size)
        m_dataConfirmed = true;
    // Sending goes on from m_sendPos, not from the answered position, which may lag behind chunks
    // that are still on their way.
    if (ours)
        sendChunks(event);
}

// Leaves m_file open for reading, or null on failure, so the test in sendChunks can rely on it. A
// single file is opened by its path, a folder entry through a descriptor from openListed.
bool EkFileParsesThread::openSendFile()
{
    if (!m_item.isFolder) {
        m_file = new QFile(m_item.localPath, this);
        if (!m_file->open(QIODevice::ReadOnly)) {
            delete m_file;
            m_file = nullptr;
            return false;
        }
        return true;
    }
    m_entryClosed = false;
    // The file that was listed, not what a link put at its place since leads to.
    const int descriptor = EkFolderListing::openListed(m_item.currentEntryPath, m_entryListed);
    if (descriptor < 0) {
        EkLog_Warning(kModule, QStringLiteral("EkFileParsesThread::openSendFile: the entry is no longer the file listed"));
        return false;
    }
    m_file = new QFile(m_item.currentEntryPath, this);
    // With AutoCloseHandle the QFile takes over the descriptor and closes it. If open fails it has
    // not taken it over, so the descriptor must be closed by hand or it would leak.
    if (!m_file->open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        delete m_file;
        m_file = nullptr;
        return false;
    }
    return true;
}

void EkFileParsesThread::failReading()
{
    // In an online transfer the peer is waiting for data, so it is told first that the sender gave
    // up. Offline there is no such peer and only the local status changes.
    if (m_item.transType != TransferOffline && m_driver) {
        FileEvent logout { QJsonObject { { QStringLiteral("action"), ActionOnlineLogout },
                               { QStringLiteral("error"), LogoutSenderCancelled }, { QStringLiteral("cid"), m_item.cid },
                               { QStringLiteral("filetrantype"), m_item.transType },
                               { QStringLiteral("loadType"), int(m_item.mode) } },
            QByteArray(), nullptr };
        m_driver->SendCancel(logout);
    }
    onStatus(StatusFailed, ResultReadFailed);
}

void EkFileParsesThread::readFile(FileEvent &event)
{
    if (EkFileMessage(event.json).text(QStringLiteral("cid")) == m_idText)
        sendChunks(event);
}

void EkFileParsesThread::sendChunks(FileEvent &event)
{
    // A cue that comes after everything was sent ends here, so it does not open the file again.
    if (!keepRunning() || isFinal() || m_sendPos >= m_size)
        return;
    if (!m_file && !openSendFile()) {
        EkLog_Warning(kModule, QStringLiteral("When readed cannot open file:") + m_item.localPath);
        failReading();
        return;
    }
    // In a running transfer the file already stands at m_sendPos. It differs after a resume or
    // when the receiver asks again from an earlier position.
    if (m_file->pos() != m_sendPos && !m_file->seek(m_sendPos)) {
        failReading();
        return;
    }
    const int dataAction = m_item.transType == TransferOffline ? ActionUploadData : ActionOnlineData;
    EkFileChunkWriter &writer = chunkWriter(dataAction);
    for (int round = 0; round < kBatchRounds; ++round) {
        // Without a socket there is no queue to watch, and only kBatchRounds limits the batch.
        if (m_sendPos >= m_size || (event.socket && event.socket->queueLength() > kQueueLimit))
            break;
        ++m_packetCounter;
        // The last chunk may be shorter: a file of two and a half chunks gives two full ones and a
        // half one, for which m_sendPos + wanted equals m_size and last is true.
        const int wanted = int(qMin<qint64>(m_size - m_sendPos, EkFileMessage::ChunkSize));
        EkFileChunkWriter::Chunk chunk { m_packetCounter, m_sendPos, wanted, m_sendPos + wanted == m_size };
        // The chunk is passed by pointer, and its size and last are read back afterwards, so the
        // counters follow what the frame holds and not what was wanted.
        const QByteArray frame = writer.frame(&chunk, m_file);
        if (frame.isEmpty()) {
            // The file shrank or cannot be read any more.
            EkLog_Warning(kModule, QStringLiteral("When readed cannot open file:") + m_item.localPath);
            failReading();
            return;
        }
        const bool last = chunk.last;
        // Written to while it was sent, a folder entry would arrive part old and part new, or cut.
        if (last && m_item.isFolder && !EkFolderListing::unchangedSinceListed(m_file->handle(), m_entryListed)) {
            EkLog_Warning(kModule,
                QStringLiteral("EkFileParsesThread::sendChunks: an entry of the folder changed while it was sent"));
            failReading();
            return;
        }
        // Three counts move together: the position in this file, the bytes of the whole folder,
        // and this entry's share of those, which a later request from another position corrects
        // by.
        m_sendPos += chunk.size;
        m_folderSent += chunk.size;
        m_entryCounted += chunk.size;
        // Every tenth chunk, and the last, so that a finished record shows all bytes done.
        if (round % 10 == 0 || last) {
            if (m_item.isFolder)
                onBytesPorgress(dataAction, m_folderSent, m_folderBase);
            else
                onBytesPorgress(dataAction, m_sendPos, m_startPos);
        }
        if (last) {
            // The frame is already in memory, so the file can go first. A null m_file also tells
            // announceNextEntry that no rest of this entry is left to count.
            closeFile();
            m_entrySentWhole = m_item.isFolder;
        }
        if (event.socket)
            event.socket->sendFrame(dataAction, frame);
        if (last) {
            // Follows the last frame on the same socket, so the server gets all the data before
            // the logout.
            if (m_item.transType == TransferOffline)
                sendOfflineLogout(event, ModeUpload);
            break;
        }
    }
}

// Made again when a member that the chunks of one file share changes: a new file or entry.
EkFileChunkWriter &EkFileParsesThread::chunkWriter(int dataAction)
{
    const QString org = orgId();
    // sendChunks fetches the writer once per call and nothing in the key changes within a batch,
    // so the reference stays valid there. It must not be kept across calls, because a changed key
    // replaces the writer.
    const ChunkWriterKey key { dataAction, m_size, m_idText, org };
    if (!m_chunkWriter || !(key == m_chunkWriterKey)) {
        m_chunkWriterKey = key;
        m_chunkWriter = std::make_unique<EkFileChunkWriter>(
            QJsonObject { { QStringLiteral("action"), dataAction }, { QStringLiteral("cid"), m_idText },
                { QStringLiteral("filetrantype"), m_item.transType }, { QStringLiteral("loadType"), int(m_item.mode) },
                { QStringLiteral("ekid"), m_item.ekid }, { QStringLiteral("orgid"), org },
                { QStringLiteral("totalSize"), m_size }, { QStringLiteral("remoteName"), m_item.remoteName } });
    }
    return *m_chunkWriter;
}

EKSDK_END_NAMESPACE
