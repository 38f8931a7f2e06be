/*
 * Receives file data, from the file server or from an online peer, and brings the finished file to
 * its target. An offline download starts in _onDownloadAction, which settles size and start
 * position and asks for data; chunks then pass through writeFile, which checks their place,
 * appends them and hands the last one to the ending for its transfer type. m_writePos is the
 * shared measure: it is compared with chunk positions, recorded for a resume and must equal m_size
 * at the end. Resumable receives collect in a separate data file that is renamed only when
 * complete.
 */
#include "ekfileparsesthread.h"

#include "ekdownloadresume.h"
#include "ekfilemessage.h"
#include "ekheldfilewriter.h"
#include "ekjsonnumber.h"
#include "eklog.h"
#include "ekofferedsize.h"
#include "ektransferpath.h"
#include "filetcpsocket.h"
#include "protocol_fileparses.h"

#include <QFile>
#include <QFileInfo>

EKSDK_BEGIN_NAMESPACE

namespace {
const QString kModule = QStringLiteral("eksdk");
// Calls of setRBDownloadinf() passed over between two records. The record is written on the call
// after them, the 301st, so with full chunks of 32000 bytes about 9.6 million bytes lie between
// two records.
const int kCheckpointEvery = 300;
// An online receiver answers the chunks whose packid divides by this: 40 is answered, 41 is not. A
// missing packid reads as 0 and is answered too.
const int kAckEvery = 20;
} // namespace

EkDownloadResume EkFileParsesThread::resumeFiles() const
{
    // Built anew on each call from the current target, so for a folder it follows the entry being
    // received.
    return EkDownloadResume(receiveTarget(), m_item.remoteName, orgId(), m_item.ekid);
}

QString EkFileParsesThread::receiveTarget() const
{
    if (!m_item.isFolder)
        return m_item.localPath;
    // The result can be empty; the callers take that as having no target and neither open nor move
    // a file.
    return EkTransferPath::confinedEntryPath(m_item.localPath, m_item.currentEntryPath);
}

QString EkFileParsesThread::receiveFilePath() const
{
    if (!m_item.resumable)
        return receiveTarget();
    // A resumable receive writes to the resume data file, and moveIntoPlace() gives it its final
    // name later. An empty path makes openReceiveFile() fail.
    const EkDownloadResume resume = resumeFiles();
    return resume.isUsable() && !receiveTarget().isEmpty() ? resume.dataPath() : QString();
}

QString EkFileParsesThread::getRBDownloadSrcPath() const
{
    return resumeFiles().dataPath();
}

QString EkFileParsesThread::getRBDownloadIniPath() const
{
    return resumeFiles().recordPath();
}

QMap<QString, QVariant> EkFileParsesThread::getRBDownloadinf() const
{
    return resumeFiles().read();
}

bool EkFileParsesThread::setRBDownloadinf(QMap<QString, QVariant> info)
{
    if (m_checkpointCountdown != 0) {
        --m_checkpointCountdown;
        return true;
    }
    m_checkpointCountdown = kCheckpointEvery;
    // writeFile() passes an empty map, so the record says 1 here, the same value a chunk carries
    // when more data follows.
    const int finish = info.contains(QStringLiteral("Finish")) ? info.value(QStringLiteral("Finish")).toInt() : 1;
    const EkDownloadResume resume = resumeFiles();
    if (resume.isUsable()) {
        // The partial data on disk must hold every byte the record promises.
        storeReceived();
        resume.write(m_item.isFolder ? m_folderTotal : m_size, m_writePos, finish);
    }
    return true;
}

void EkFileParsesThread::leaveResumeFiles(EkFileTransStatus status) const
{
    // Uploads, receives without resume and finished transfers have nothing to leave behind.
    // onStatus() calls this after closeFile(), when m_writePos counts only what was stored.
    if (m_item.mode != ModeDownload || !m_item.resumable || status == StatusFinished || receiveTarget().isEmpty())
        return;
    // A folder's entries are received online only.
    resumeFiles().leaveAfterBreak(
        m_item.transType != TransferOffline, status == StatusSwitched, m_size, m_item.isFolder ? 0 : m_writePos);
}

bool EkFileParsesThread::deleteRBDownloadinf()
{
    return resumeFiles().removeRecord();
}

qint64 EkFileParsesThread::checkFileInf()
{
    if (!m_item.resumable)
        return 0;
    // m_size must already hold the size from the server's answer, as the kept data is judged
    // against it.
    return resumeFiles().startPosition(m_size);
}

bool EkFileParsesThread::createEmptyTarget(const QString &path)
{
    QFile file(path);
    const bool created = file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.close();
    return created;
}

bool EkFileParsesThread::openReceiveFile()
{
    const QString path = receiveFilePath();
    if (path.isEmpty())
        return false;
    // The resume case needs ReadWrite: QFile opened with WriteOnly alone empties the file, and the
    // bytes kept from the earlier run would be lost.
    m_file = new QFile(path, this);
    // A fresh start empties whatever lies there; a resume goes on after the bytes kept.
    const QIODevice::OpenMode mode
        = m_writePos == 0 ? QIODevice::WriteOnly | QIODevice::Truncate : QIODevice::ReadWrite;
    if (!m_file->open(mode) || !m_file->seek(m_writePos)) {
        // Back to null, because writeFile() takes a set m_file as opened and ready for appending.
        delete m_file;
        m_file = nullptr;
        return false;
    }
    // The writer starts at the same position as the file, so its position() can replace m_writePos
    // after a failed write.
    m_receiveWriter = std::make_unique<EkHeldFileWriter>(m_file, m_writePos);
    return true;
}

// What is held goes to the file; a failed write leaves the position where the file ends, short
// of the size, so the transfer fails where it checks the size.
void EkFileParsesThread::storeReceived()
{
    if (m_receiveWriter && !m_receiveWriter->store()) {
        EkLog_Error(
            kModule, QStringLiteral("EkFileParsesThread::storeReceived: %1").arg(m_receiveWriter->errorString()));
        m_writePos = m_receiveWriter->position();
    }
}

bool EkFileParsesThread::moveIntoPlace()
{
    // Closing stores the bytes still held and releases the file; a rename before that could move
    // an incomplete file, or fail on platforms that refuse to move an open one.
    closeFile();
    const QString target = receiveTarget();
    const QString partial = getRBDownloadSrcPath();
    // QFile::rename does not overwrite, so a file already at the target makes the move fail and
    // the received data stays under its partial name.
    if (target.isEmpty() || !QFile::rename(partial, target)) {
        EkLog_Error(kModule,
            QStringLiteral("EkFileParsesThread::moveIntoPlace: cannot move the received file to %1").arg(target));
        return false;
    }
    return true;
}

bool EkFileParsesThread::admitsOfferedSize(qint64 size) const
{
    if (EkOfferedSize::admits(m_item.offeredSize, size))
        return true;
    EkLog_Warning(kModule,
        QStringLiteral("EkFileParsesThread: %1 holds %2 bytes, its offer said %3: refused")
            .arg(m_item.remoteName)
            .arg(size)
            .arg(m_item.offeredSize));
    return false;
}

void EkFileParsesThread::_onDownloadAction(FileEvent &event)
{
    const EkFileMessage answer(event.json);
    // writeFile() drops every chunk whose cid differs from this one.
    m_idText = answer.text(QStringLiteral("cid"));
    m_size = answer.decimal(QStringLiteral("totalSize"));
    if (answer.number(QStringLiteral("error")) != 0 || m_size < 0) {
        onStatus(StatusFailed, ResultDownloadRefused);
        return;
    }
    if (!admitsOfferedSize(m_size)) {
        onStatus(StatusFailed, ResultSizeMismatch);
        return;
    }
    m_writePos = checkFileInf();
    // Kept as the base for the speed, so that bytes from an earlier run count as done but not as
    // transferred now.
    m_startPos = m_writePos;
    QJsonObject reply = baseReply();
    if (m_size != 0) {
        reply.insert(QStringLiteral("action"), ActionDownloadData);
    } else {
        // An empty file brings no chunk that could create it or end the transfer, so the target is
        // made here and the log-out takes the place of the data request.
        createEmptyTarget(m_item.localPath);
        reply.insert(QStringLiteral("action"), ActionLogout);
    }
    reply.insert(QStringLiteral("loadType"), ModeDownload);
    reply.insert(QStringLiteral("remoteName"), m_item.remoteName);
    reply.insert(QStringLiteral("startPos"), m_startPos);
    FileEvent request { reply, QByteArray(), event.socket };
    m_driver->SendDownData(request);
}

void EkFileParsesThread::requestDataFrom(qint64 position, FileEvent &event)
{
    QJsonObject request = baseReply();
    request.insert(QStringLiteral("action"), ActionOnlineData);
    request.insert(QStringLiteral("startPos"), QString::number(position));
    // The request goes back on the link the message came by, or on the driver's current connection
    // when the event names none.
    FileEvent ask { request, QByteArray(), event.socket ? event.socket : m_driver->connection() };
    m_driver->SendUpLoad(ask);
    // Remembered so that acceptChunkPosition() does not ask again for the same gap with each
    // further chunk.
    m_requestedFrom = position;
    m_awaitingData = true;
}

bool EkFileParsesThread::acceptChunkPosition(const EkFileMessage &chunk, FileEvent &event)
{
    if (m_item.transType == TransferOffline)
        return true;
    if (!m_awaitingData)
        return false; // nothing asked for: the rest of a skipped entry, or a stray chunk
    // A chunk without a readable position cannot be checked and is taken as the next one in order.
    const std::optional<qint64> position = EkJsonNumber::toInteger<qint64>(chunk.value(QStringLiteral("startPos")));
    if (!position)
        return true;
    // With 64000 bytes written, a chunk at 96000 is dropped and the data asked for from 64000. One
    // at 128000 is then dropped without a second request, one at 32000 is dropped as already
    // written, and the one at 64000 is accepted.
    const qint64 chunkPos = *position;
    if (chunkPos == m_writePos)
        return true;
    // A chunk out of place: one already written, or one after a gap (chunks lost while the
    // link moved). Ask once for the data from where the file stands.
    if (chunkPos > m_writePos && m_requestedFrom != m_writePos)
        requestDataFrom(m_writePos, event);
    return false;
}

void EkFileParsesThread::writeFile(FileEvent &event)
{
    const EkFileMessage chunk(event.json);
    if (chunk.text(QStringLiteral("cid")) != m_idText || !keepRunning() || isFinal())
        return;
    QMutexLocker locker(&m_sessionMutex);
    if (!acceptChunkPosition(chunk, event))
        return;
    if (!m_file && !openReceiveFile()) {
        onStatus(StatusFailed, ResultWriteOpenFailed);
        return;
    }
    const qint64 finish = chunk.number(QStringLiteral("finish"));
    const qint64 packid = chunk.number(QStringLiteral("packid"));
    const qint64 written = event.data.size();
    // Advanced as if the write had succeeded; on a failure the writer's own position replaces it,
    // and the size check after the last chunk then ends the transfer.
    m_writePos += written;
    if (!m_receiveWriter->append(event.data)) {
        EkLog_Error(kModule, QStringLiteral("EkFileParsesThread::writeFile: %1").arg(m_receiveWriter->errorString()));
        m_writePos = m_receiveWriter->position();
    }
    // More data than announced can no longer become the offered file, so the transfer ends without
    // waiting for the last chunk.
    if (m_writePos > m_size) {
        onStatus(StatusFailed, ResultWriteFailed);
        return;
    }
    // A chunk has fitted, so a later gap may be asked for again, even one at the same position.
    m_requestedFrom = -1;
    m_folderDone += written;
    if (m_item.isFolder)
        onBytesPorgress(ActionDownloadData, m_folderDone, m_folderBase);
    else
        onBytesPorgress(ActionDownloadData, m_writePos, m_startPos);
    // 1 means that more chunks follow and 0 marks the last one. A missing member reads as 0 and so
    // ends the file.
    if (finish == 1) {
        if (m_item.resumable)
            setRBDownloadinf(QMap<QString, QVariant>());
        if (m_item.transType == TransferOffline)
            return;
        QJsonObject reply;
        bool sendNow = packid % kAckEvery == 0;
        if (m_identicalCopy) {
            // An identical copy is already in place: drop this entry's data and ask for the next.
            m_identicalCopy = false;
            closeFile();
            // Taken while the current entry is still the skipped one, since the paths of the
            // resume files depend on it.
            const EkDownloadResume resume = resumeFiles();
            resume.removeRecord();
            resume.removeData();
            // The part not received counts as done, or the folder would never reach its total: of
            // a 1000000 byte entry with 96000 received, 904000 are added.
            m_folderDone += m_size - m_writePos;
            // Chunks of the skipped entry may still be on their way; with this cleared,
            // acceptChunkPosition() drops them until data is requested again.
            m_awaitingData = false;
            nextItemOperate(reply);
            m_writePos = 0;
            m_size = 0;
            sendNow = true;
        } else {
            reply.insert(QStringLiteral("action"), ActionOnlineData);
        }
        reply.insert(QStringLiteral("cid"), m_item.cid);
        reply.insert(QStringLiteral("filetrantype"), m_item.transType);
        reply.insert(QStringLiteral("finish"), 1);
        if (sendNow) {
            FileEvent ack { reply, QByteArray(), event.socket };
            m_driver->SendDownLoad(ack);
            noteAsk(reply);
        }
        return;
    }
    if (finish != 0)
        return;
    // Stored before the sizes are compared, because only a finished write shows whether m_writePos
    // holds; a failure pulls it back and the comparison fails.
    storeReceived();
    if (m_item.transType == TransferOffline)
        writeLastChunk(event);
    else
        writeLastOnlineChunk(event);
}

void EkFileParsesThread::writeLastChunk(FileEvent &event)
{
    if (m_writePos != m_size) {
        onStatus(StatusFailed, ResultWriteFailed);
        // Removed after onStatus(), which may just have left a record for a resume; in the other
        // order that record would survive.
        if (m_item.resumable)
            deleteRBDownloadinf();
        return;
    }
    bool placed = true;
    if (m_item.resumable) {
        placed = moveIntoPlace();
        deleteRBDownloadinf();
    } else {
        closeFile();
    }
    if (!placed)
        onStatus(StatusFailed, ResultRenameFailed);
    // With the file in place, onFileAction() counts the transfer as finished even when the server
    // refuses the log-out sent next.
    m_dataConfirmed = placed;
    sendOfflineLogout(event, ModeDownload);
}

void EkFileParsesThread::writeLastOnlineChunk(FileEvent &event)
{
    QJsonObject reply = baseReply();
    m_awaitingData = false;
    if (m_writePos == m_size) {
        // Assumes success; the failing branches insert the same key again, which replaces this
        // value.
        reply.insert(QStringLiteral("error"), LogoutComplete);
        bool placed = true;
        if (m_item.resumable) {
            placed = moveIntoPlace();
            deleteRBDownloadinf();
        }
        if (!placed) {
            reply.insert(QStringLiteral("action"), ActionOnlineLogout);
            reply.insert(QStringLiteral("error"), LogoutReceiverCancelled);
            sendReply(reply, event);
            onStatus(StatusFailed, ResultRenameFailed);
        } else if (m_item.isFolder) {
            closeFile();
            // Completes the reply for a folder, either asking for the next entry or ending the
            // transfer, so no action is set here.
            nextItemOperate(reply);
            sendReply(reply, event);
        } else {
            reply.insert(QStringLiteral("action"), ActionOnlineLogout);
            sendReply(reply, event);
            onFinished();
        }
    } else {
        // The peer learns that this side ended the transfer.
        reply.insert(QStringLiteral("action"), ActionOnlineLogout);
        reply.insert(QStringLiteral("error"), LogoutReceiverCancelled);
        sendReply(reply, event);
        onStatus(StatusFailed, ResultWriteFailed);
    }
    // Cleared last, since onStatus() above still needs both values for the resume files. The next
    // folder entry then starts from zero.
    m_writePos = 0;
    m_size = 0;
}

void EkFileParsesThread::sendReply(const QJsonObject &reply, FileEvent &event)
{
    FileEvent answer { reply, QByteArray(), event.socket };
    m_driver->SendDownData(answer);
    // Every reply passes through here, but only a folder's ask for its next entry is kept.
    noteAsk(reply);
}

// Sent through the server just before the switch, an ask for the next entry may reach it after the
// sender left it: kept until the sender's answer, it goes again over the direct link.
void EkFileParsesThread::noteAsk(const QJsonObject &sent)
{
    if (m_item.isFolder && sent.value(QStringLiteral("action")).toInt() == ActionOnlineTransfer)
        m_unansweredAsk = sent;
}

EKSDK_END_NAMESPACE
