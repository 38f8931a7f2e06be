/*
 * Runs a transfer between two peers that are both online, first through the server and then, once
 * a direct link stands, over that link. The receiver accepts, the sender announces the item, and
 * the receiver answers with a request for data, for the next folder entry, or with a logout that
 * ends it. Messages of one action serve both directions, so the handlers branch on m_item.mode.
 * Both sides keep their last unanswered message, because one sent just before the change of link
 * can be lost; slot_p2pConnected sends it again, and the repeat checks drop what arrives twice.
 */
#include "ekfileparsesthread.h"

#include "ekfilemessage.h"
#include "eklog.h"
#include "filetcpsocket.h"
#include "protocol_fileparses.h"

#include <QDateTime>
#include <QFileInfo>

EKSDK_BEGIN_NAMESPACE

namespace {
const QString kModule = QStringLiteral("eksdk");

QString fileTime(const QDateTime &time)
{
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

void insertFileTimes(QJsonObject &json, const QString &path)
{
    const QFileInfo info(path);
    // Not every file system records a birth time; the date is invalid then and the modification
    // time stands in for it.
    const QDateTime birth = info.birthTime();
    json.insert(QStringLiteral("createtime"), fileTime(birth.isValid() ? birth : info.lastModified()));
    json.insert(QStringLiteral("lastmodifiedtime"), fileTime(info.lastModified()));
}
} // namespace

void EkFileParsesThread::slot_onStartOnLine(QString filepath, bool iswait)
{
    if (isFinal() || !m_driver)
        return;
    m_item.localPath = filepath;
    // Remembered for slot_p2pConnected, which repeats the acceptance only if a real start, not a
    // wait, was sent.
    m_onlineStarted = !iswait;
    if (!iswait) {
        startTimer(m_onlineTimer);
        setStatusAndReport(StatusConnecting);
    } else {
        // A waiting start changes no status and starts no timer, so the new local path is put into
        // the snapshot here, under the lock that guards it.
        QMutexLocker locker(&m_snapshotLock);
        m_snapshot = m_item;
    }
    sendOnlineConnect(iswait);
}

void EkFileParsesThread::sendOnlineConnect(bool wait)
{
    QJsonObject json = baseReply();
    json.insert(QStringLiteral("action"), ActionOnlineConnect);
    json.insert(QStringLiteral("error"), 0);
    json.insert(QStringLiteral("wait"), wait);
    FileEvent event { json, QByteArray(), nullptr };
    m_driver->SendLogin(event);
}

void EkFileParsesThread::_onOnlineConnectAction(FileEvent &event)
{
    if (m_item.transType == TransferOffline)
        return;
    const EkFileMessage answer(event.json);
    const QString cid = answer.text(QStringLiteral("cid"));
    // Answers that carry an error or belong to another cid change nothing here.
    if (answer.number(QStringLiteral("error")) != 0 || cid != m_item.cid)
        return;
    const bool waiting = answer.flag(QStringLiteral("wait"));
    if (m_item.mode == ModeDownload) {
        // The receiver has nothing to send at this point; its next step comes with the sender's
        // announcement.
        if (!waiting)
            setStatusAndReport(StatusConnecting);
        return;
    }
    if (m_item.mode != ModeUpload)
        return;
    // The peer has not accepted yet, so nothing is announced and the online timer is not started.
    if (waiting) {
        setStatusAndReport(StatusWaiting);
        return;
    }
    startTimer(m_onlineTimer);
    // Must be set before any data is asked for: readFile drops a cue whose cid differs from
    // m_idText.
    m_idText = cid;
    announceItem(event);
    setStatusAndReport(StatusConnecting);
}

void EkFileParsesThread::announceItem(FileEvent &event)
{
    QJsonObject json = baseReply();
    json.insert(QStringLiteral("action"), ActionOnlineTransfer);
    json.insert(QStringLiteral("remoteName"), m_item.remoteName);
    insertFileTimes(json, m_item.localPath);
    json.insert(QStringLiteral("itemtype"), m_item.fileKind);
    json.insert(QStringLiteral("packageSize"), EkFileMessage::ChunkSize);
    json.insert(QStringLiteral("filename"), QFileInfo(m_item.localPath).fileName());
    qint64 size = 0;
    if (m_item.isFolder) {
        // Has to run before folderSize and folderEntries are read, since it may shrink both.
        // Otherwise the announced total would include entries that are never sent.
        leaveOutChangedEntries();
        size = m_item.folderSize;
        m_folderTotal = size;
        // An empty folder announces no entries, so the receiver ends at once.
        json.insert(QStringLiteral("hasnextitem"), !m_item.folderEntries.isEmpty());
        if (m_item.leftOut > 0)
            json.insert(EkFileMessage::LeftOutKey, m_item.leftOut);
        m_folderSent = 0;
        m_folderDone = 0;
        m_folderBase = 0;
    } else {
        size = localFileSize();
        m_size = size;
    }
    // The announcement starts a new count. The position at which sending really begins comes
    // later, as startPos in the receiver's request.
    m_sendPos = 0;
    m_entryCounted = 0;
    m_item.totalBytes = size;
    json.insert(QStringLiteral("totalSize"), QString::number(size));
    FileEvent announcement { json, QByteArray(), event.socket };
    m_driver->SendUpLoad(announcement);
}

// The same action means an announcement when it reaches the receiver and a request for the next
// entry when it reaches the sender.
void EkFileParsesThread::_onOnlineTransmitAction(FileEvent &event)
{
    startTimer(m_onlineTimer);
    if (m_item.transType == TransferOffline)
        return;
    if (m_item.mode == ModeDownload)
        receiveAnnouncement(event);
    else if (m_item.mode == ModeUpload)
        announceNextEntry(event);
}

void EkFileParsesThread::receiveAnnouncement(FileEvent &event)
{
    const EkFileMessage announcement(event.json);
    const QString cid = announcement.text(QStringLiteral("cid"));
    if (cid != m_item.cid)
        return;
    // Tested before any state is touched. Taking the same entry twice would reset m_writePos and
    // add its resumed bytes to the folder counts again.
    if (isEntryAgain(event.json)) {
        EkLog_Warning(kModule, QStringLiteral("EkFileParsesThread::receiveAnnouncement: the entry again, ignored"));
        return;
    }
    // An announcement is the answer to the last ask, so that ask must not be sent again when the
    // link changes.
    m_unansweredAsk = QJsonObject();
    m_idText = cid;
    QJsonObject reply;
    if (announcement.number(QStringLiteral("itemtype")) == WholeFolder)
        m_item.isFolder = true;
    // Applies to a single file only. A folder is let through here, and folderTrans checks its
    // entries one by one.
    if (!m_item.isFolder && !admitsOfferedSize(announcement.decimal(QStringLiteral("totalSize")))) {
        // Nothing is asked for nor written; the sender learns that this side ended it.
        reply.insert(QStringLiteral("action"), ActionOnlineLogout);
        reply.insert(QStringLiteral("error"), LogoutReceiverCancelled);
        reply.insert(QStringLiteral("cid"), m_item.cid);
        reply.insert(QStringLiteral("filetrantype"), m_item.transType);
        FileEvent refusal { reply, QByteArray(), event.socket };
        // Sent before onStatus marks this side failed.
        m_driver->SendUpLoad(refusal);
        onStatus(StatusFailed, ResultSizeMismatch);
        return;
    }
    if (m_item.isFolder) {
        folderTrans(event.json, reply);
    } else {
        m_size = announcement.decimal(QStringLiteral("totalSize"));
        // Where a partial file can be continued, this is the position to go on from. If
        // checkFileInf returns 400 for a file of 1000 bytes, startPos goes out as 400 and the
        // sender sends the remaining 600.
        m_writePos = m_size > 0 ? checkFileInf() : 0;
        m_startPos = m_writePos;
        if (m_size > 0) {
            reply.insert(QStringLiteral("action"), ActionOnlineData);
            m_item.status = StatusConnecting;
            m_awaitingData = true;
            m_requestedFrom = -1;
        } else {
            // With no bytes to come, no data message would ever finish the file, so it is created
            // here and the reply already carries the end.
            createEmptyTarget(m_item.localPath);
            reply.insert(QStringLiteral("error"), LogoutComplete);
            reply.insert(QStringLiteral("action"), ActionOnlineLogout);
        }
    }
    // Goes with every answer, including a request for the next entry, where it tells the sender
    // how much of the last one was already there.
    reply.insert(QStringLiteral("startPos"), QString::number(m_writePos));
    reply.insert(QStringLiteral("cid"), m_item.cid);
    reply.insert(QStringLiteral("filetrantype"), m_item.transType);
    FileEvent answer { reply, QByteArray(), event.socket };
    m_driver->SendUpLoad(answer);
    noteAsk(reply);
    // A folder is finished or failed inside folderTrans, so only a single empty file ends here.
    // The isFinal test keeps a folder that has just ended from being reported as running.
    if (!m_item.isFolder && m_size <= 0)
        onFinished();
    else if (!isFinal())
        report();
}

void EkFileParsesThread::announceNextEntry(FileEvent &event)
{
    const EkFileMessage request(event.json);
    // Answering a repeated ask would add its startPos to the counts a second time and move on past
    // the entry the receiver is still working on.
    if (request.isAskAnswered(m_announcedEntry)) {
        EkLog_Warning(kModule, QStringLiteral("EkFileParsesThread::announceNextEntry: an ask answered already, again"));
        return;
    }
    m_unansweredEntry = QJsonObject();
    if (m_file) {
        closeFile();
        // The file is still open, so the receiver moved on before all of it went. The rest counts
        // as done: with m_size 1000 and m_sendPos 300, both counts grow by 700. Raising the base
        // by the same amount keeps these bytes out of the difference between the two.
        m_folderSent += m_size - m_sendPos;
        m_folderBase += m_size - m_sendPos;
    }
    // The part of the previous entry that the receiver had before any data went, never taken as
    // less than 0.
    const qint64 alreadyThere = qMax<qint64>(0, request.decimal(QStringLiteral("startPos")));
    m_folderSent += alreadyThere;
    m_folderBase += alreadyThere;
    if (m_item.folderEntries.isEmpty()) {
        EkLog_Warning(kModule, QStringLiteral("EkFileParsesThread::announceNextEntry: no entry left to announce"));
        return;
    }
    const QVariantMap entry = m_item.firstItem();
    // The absolute path stays on this side for opening the file; the announcement carries filePath
    // under the key filename.
    m_item.currentEntryPath = entry.value(QStringLiteral("abspath")).toString();
    m_announcedEntry = entry.value(QStringLiteral("filePath")).toString();
    // The identity from the listing, against which openSendFile and sendChunks check the file. The
    // two flags below belong to one entry and start anew with it.
    m_entryListed = listedIdentity(entry);
    m_entrySentWhole = false;
    m_entryOwed = false;
    m_size = entry.value(QStringLiteral("size")).toLongLong();
    m_sendPos = 0;
    m_entryCounted = 0;
    QJsonObject json { { QStringLiteral("action"), ActionOnlineTransfer },
        { QStringLiteral("hasnextitem"), !m_item.folderEntries.isEmpty() && !entry.isEmpty() },
        { QStringLiteral("remoteName"), entry.value(QStringLiteral("remoteName")).toString() },
        { QStringLiteral("itemtype"), entry.value(QStringLiteral("itemtype")).toInt() },
        { QStringLiteral("filename"), entry.value(QStringLiteral("filePath")).toString() },
        { QStringLiteral("totalSize"), QString::number(m_size) },
        { QStringLiteral("packageSize"), EkFileMessage::ChunkSize },
        { QStringLiteral("cid"), request.text(QStringLiteral("cid")) },
        { QStringLiteral("filetrantype"), m_item.transType } };
    insertFileTimes(json, m_item.currentEntryPath);
    FileEvent announcement { json, QByteArray(), event.socket };
    m_driver->SendUpLoad(announcement);
    // Kept until the receiver's next request shows that the announcement arrived.
    m_unansweredEntry = json;
}

// Announced through the server just before the switch, the entry may have reached it after the
// receiver left it: it goes again, over the direct link.
void EkFileParsesThread::announceEntryAgain()
{
    if (m_unansweredEntry.isEmpty())
        return;
    FileEvent announcement { m_unansweredEntry, QByteArray(), m_driver->connection() };
    m_driver->SendUpLoad(announcement);
}

// The folder entry taken last, announced again: the sender's answer went once to the server and
// once over the direct link.
bool EkFileParsesThread::isEntryAgain(const QJsonObject &announcement) const
{
    const EkFileMessage entry(announcement);
    return m_item.isFolder && !m_receivedEntry.isEmpty() && entry.integer(QStringLiteral("itemtype")) != WholeFolder
        && entry.text(QStringLiteral("filename")) == m_receivedEntry;
}

// Every byte of the entry went as it was listed (checked before its last chunk), so the receiver
// may have it whole: a position it sends now is the acknowledgement of what it has, and reading the
// changed file again would end as failed a transfer the receiver ends done. The receiver's next
// word settles it: the next entry or the end. Should the online watch run out first, the receiver
// lacks part of the entry, and the sender cancels so that both sides end failed.
bool EkFileParsesThread::entryChangedAfterItWentWhole() const
{
    return m_item.isFolder && m_entrySentWhole
        && !EkFolderListing::stillListed(m_item.currentEntryPath, SingleFile, m_entryListed);
}

void EkFileParsesThread::_onOnlineTransmitDataAction(FileEvent &event)
{
    startTimer(m_onlineTimer);
    if (m_item.transType == TransferOffline)
        return;
    if (m_item.mode == ModeDownload) {
        writeFile(event);
        return;
    }
    if (m_item.mode != ModeUpload)
        return;
    // A data cue proves that the receiver has the announcement, so there is nothing left to
    // repeat.
    m_unansweredEntry = QJsonObject();
    const EkFileMessage cue(event.json);
    const QString startPos = cue.value(QStringLiteral("startPos")).toString();
    // Without a startPos the cue only asks for more, and sending goes on from m_sendPos. A
    // position equal to m_size is accepted and makes sendChunks return at once.
    if (!startPos.isEmpty()) {
        const qint64 position = startPos.toLongLong();
        if (position < 0 || position > m_size)
            return;
        // Comes before m_sendPos is moved, so that sendChunks, which stops at m_size, cannot
        // reopen the changed file.
        if (entryChangedAfterItWentWhole()) {
            EkLog_Warning(kModule,
                QStringLiteral("EkFileParsesThread: moved back over a folder entry that went whole and changed since, "
                               "nothing sent again"));
            // Read by _onOnlineTimeOut: if the receiver stays silent, the transfer ends through
            // failReading instead of as a plain timeout.
            m_entryOwed = true;
            return;
        }
        m_sendPos = position;
        m_startPos = position;
        // A request again for the same entry moves the count back to where the peer stands.
        m_folderSent += position - m_entryCounted;
        m_entryCounted = position;
    }
    readFile(event);
}

// Turns the peer's reason for ending into this side's result. An unknown code is ignored and the
// transfer stays as it is.
void EkFileParsesThread::_onOnlineLogoutAction(FileEvent &event)
{
    switch (EkFileMessage(event.json).number(QStringLiteral("error"))) {
    case LogoutSenderCancelled:
        onStatus(StatusFailed, ResultPeerSenderCancelled);
        break;
    case LogoutReceiverCancelled:
        onStatus(StatusFailed, ResultPeerReceiverCancelled);
        break;
    case LogoutComplete:
        onFinished();
        break;
    case LogoutSwitched:
        onStatus(StatusSwitched, ResultSwitched);
        break;
    default:
        break;
    }
}

void EkFileParsesThread::_onP2pConnectAction(FileEvent &event)
{
    if (m_item.transType != TransferOnline)
        return;
    const EkFileMessage addresses(event.json);
    const bool sender = m_item.mode == ModeUpload;
    // Each side reads the other's addresses. The sender builds the keys recvp2pip, recvp2pport,
    // extrecvip and extrecvport, the receiver sendp2pip, sendp2pport, extsendip and extsendport.
    const QString intranet = sender ? QStringLiteral("recvp2p") : QStringLiteral("sendp2p");
    const QString extranet = sender ? QStringLiteral("extrecv") : QStringLiteral("extsend");
    m_driver->setP2PAddressData({ { QStringLiteral("intranetip"), addresses.text(intranet + QStringLiteral("ip")) },
        { QStringLiteral("intranetport"), int(addresses.number(intranet + QStringLiteral("port"))) },
        { QStringLiteral("extranetip"), addresses.text(extranet + QStringLiteral("ip")) },
        { QStringLiteral("extranetport"), int(addresses.number(extranet + QStringLiteral("port"))) } });
    m_driver->startP2PConnect(sender);
}

void EkFileParsesThread::slot_p2pConnected()
{
    if (m_item.transType != TransferOnline || !m_driver || !m_driver->getP2PSocketConnected() || isFinal())
        return;
    m_driver->openP2PTrans();
    FileEvent logout { QJsonObject { { QStringLiteral("action"), ActionLogout }, { QStringLiteral("cid"), m_item.cid },
                           { QStringLiteral("loadType"), ModeUpload },
                           { QStringLiteral("filetrantype"), m_item.transType } },
        QByteArray(), nullptr };
    // The logout from the server has to go before closeMainSocket, which takes away the connection
    // it needs.
    m_driver->sendMessageInstant(logout);
    m_driver->closeMainSocket();
    if (m_item.mode == ModeUpload) {
        announceEntryAgain();
        return;
    }
    // For the receiver the cases are tried in this order and at most one message goes: the
    // unanswered ask, then the acceptance, then a request for data.
    if (!m_unansweredAsk.isEmpty()) {
        FileEvent ask { m_unansweredAsk, QByteArray(), m_driver->connection() };
        m_driver->SendUpLoad(ask);
        return;
    }
    // Taken just before the switch, the sender's announcement may have gone to the server after
    // this side left it: the acceptance goes again, over the direct link.
    if (m_item.mode == ModeDownload && m_onlineStarted && m_idText.isEmpty()) {
        sendOnlineConnect(false);
        return;
    }
    // Chunks still on their way through the server may be lost: ask again from where the file
    // stands, over the direct link.
    if (m_item.mode == ModeDownload && m_awaitingData && m_size > 0) {
        FileEvent event { QJsonObject(), QByteArray(), m_driver->connection() };
        requestDataFrom(m_writePos, event);
    }
}

void EkFileParsesThread::slot_onChangeFileTransType(bool offline)
{
    // Only a single file can change over, and only from online to offline; other calls are
    // ignored.
    if (m_item.isFolder || !offline || !m_driver || isFinal())
        return;
    FileEvent event { QJsonObject { { QStringLiteral("action"), ActionOnlineLogout },
                          { QStringLiteral("error"), LogoutSwitched },
                          { QStringLiteral("remoteName"), m_item.remoteName }, { QStringLiteral("cid"), m_item.cid },
                          { QStringLiteral("filetrantype"), m_item.transType } },
        QByteArray(), nullptr };
    // The peer learns of the change first. Its _onOnlineLogoutAction then ends with the same
    // StatusSwitched as this side.
    m_driver->SendCancel(event);
    onStatus(StatusSwitched, ResultSwitched);
}

void EkFileParsesThread::_onOnlineTimeOut()
{
    if (m_item.transType == TransferOffline)
        return;
    if (m_entryOwed) {
        // The part asked for can no longer be read as listed; the receiver learns of the end.
        failReading();
        return;
    }
    onStatus(StatusFailed, ResultTimeout);
}

EKSDK_END_NAMESPACE
