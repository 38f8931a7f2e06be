/*
 * Runs the online side of a transfer, in which two clients exchange a file or folder by messages
 * that arrive here as actions. The downloader's acceptance makes the uploader announce what it
 * has, the announcement makes the downloader ask for bytes from a position, and such an ask makes
 * the uploader send from there, so the receiver sets the pace. The handlers share one transfer
 * item, whose mode decides which half of the conversation they play. They ignore messages once the
 * item has turned into an offline transfer, and a log-out from either side ends the job.
 */
#include "filetransferthread.h"

#include "ekfilemessage.h"
#include "ekjsonnumber.h"
#include "eklog.h"
#include "filetransferio.h"
#include "protocol_file_intreface.h"

#include <QFile>
#include <QTimer>

EKSDK_BEGIN_NAMESPACE

namespace {
const QString kModule = QStringLiteral("eksdk");
// The receiver asks anew at chunks whose "packid" is a multiple of this: 20 and 40 lead to an ask,
// 21 to 39 do not.
const qint64 kRequestEvery = 20;

// "startPos" of a data request: a decimal text, or a number from a sender that writes one.
QString positionText(const QJsonValue &value)
{
    if (value.isString())
        return value.toString().trimmed();
    if (const std::optional<qint64> number = EkJsonNumber::toInteger<qint64>(value))
        return QString::number(*number);
    // An empty text means that no position was given; the sender then goes on from its own count.
    // A malformed text is returned as it is, so that the caller can refuse it.
    return QString();
}
} // namespace

void FileTransferThread::_onStartOnlineTransfer(quint32 nTransferId, QString strPath)
{
    if (!isMine(nTransferId) || m_transferItem.eTransferType == TransferOffline)
        return;
    m_transferItem.eStatus = StatusConnecting;
    m_transferItem.strLocalPath = strPath;
    m_transferItem.bOnlineStart = true;
    _publish();
    m_pProtocol->sendData(ActionOnlineConnect, m_transferItem);
}

void FileTransferThread::_onSwitchOffline(quint32 nTransferId)
{
    EK_FILE_THRANSFER_ITEM &item = m_transferItem;
    if (!isMine(nTransferId) || item.eMode != ModeUpload || item.eTransferType == TransferOffline)
        return;
    if (item.eFileType != SingleFile) {
        // A folder travels only online.
        EkLog_Error(kModule, QStringLiteral("FileTransferThread::_onSwitchOffline: a folder stays online"));
        return;
    }
    // Set before the log-out is sent, because that message takes its "error" from eResult.
    item.eStatus = StatusSwitched;
    item.eResult = ResultSwitched;
    m_pProtocol->sendData(ActionOnlineLogout, item); // leaves online mode once it is out
    // The type changes between the two messages: the log-out has to carry the online type, the
    // log-in the offline one.
    item.eTransferType = TransferOffline;
    item.nTransferredSize = 0;
    item.dSpeed = 0;
    m_nLastTransferredSize = 0;
    _publish();
    m_pProtocol->sendData(ActionLogin, item);
}

// Only the uploader acts on an accepted connection, by announcing the file or folder. The
// downloader just waits for that announcement, but ends the job when the connection is refused.
void FileTransferThread::_onOnlineConnectAction(const QJsonObject &json)
{
    if (m_transferItem.eTransferType == TransferOffline)
        return;
    const EkFileMessage message(json);
    const bool accepted
        = message.number(QStringLiteral("error")) == 0 && message.text(QStringLiteral("cid")) == m_transferItem.strUuid;
    if (m_transferItem.eMode != ModeUpload) {
        if (!accepted)
            _transferFinish(StatusFailed, ResultNoUploadId);
        return;
    }
    if (!accepted)
        return;
    // A person on the other side still has to accept, so silence must not count as a lost link. A
    // later message without "wait" leads on to the announcement.
    if (message.flag(QStringLiteral("wait"))) {
        m_pProtocol->waitForPeer();
        _setStatus(StatusWaitingPeer);
        return;
    }
    // Comes before the announcement, which tells the receiver whether the folder has entries and
    // how many were left out.
    if (m_pTransferIO->isFolder() && !m_bEntriesChecked)
        _leaveOutChangedEntries();
    m_pProtocol->sendData(ActionOnlineTransfer, m_transferItem);
    _setStatus(StatusConnecting);
}

// One action with two meanings: to the uploader of a folder it is an ask for the next entry, to
// the downloader it announces the whole transfer or one entry of the folder.
void FileTransferThread::_onOnlineTransferAction(const QJsonObject &json)
{
    if (m_transferItem.eTransferType == TransferOffline)
        return;
    if (m_transferItem.eMode == ModeUpload) {
        if (m_transferItem.eFileType == SingleFile)
            return;
        if (EkFileMessage(json).isAskAnswered(m_strAnnouncedEntry)) {
            EkLog_Error(
                kModule, QStringLiteral("FileTransferThread::_onOnlineTransferAction: an ask answered already, again"));
            return;
        }
        _sendFolderEntry();
        return;
    }
    const EkFileMessage message(json);
    if (message.text(QStringLiteral("cid")) != m_transferItem.strUuid)
        return;
    m_bAnnounced = true;
    // The transfer's own type marks the announcement of the whole; another type belongs to an
    // entry inside the folder.
    if (message.number(QStringLiteral("itemtype")) == m_transferItem.eFileType)
        _receiveFileAnnouncement(json);
    else
        _receiveFolderFile(json);
}

void FileTransferThread::_receiveFileAnnouncement(const QJsonObject &json)
{
    EK_FILE_THRANSFER_ITEM &item = m_transferItem;
    if (item.eFileType != SingleFile) {
        EkLog_Error(kModule, QStringLiteral("FileTransferThread::_receiveFileAnnouncement: the folder again, ignored"));
        return;
    }
    // A negative size becomes 0 here, as the cast to an unsigned total below would turn it into a
    // huge one.
    const qint64 size = qMax<qint64>(0, EkFileMessage(json).decimal(QStringLiteral("totalSize")));
    if (!_admitsOfferedSize(size)) {
        // Nothing is asked for nor written; the sender learns that this side ended it.
        m_pProtocol->sendData(ActionCancel, item);
        // Not _endOnline: the cancel of an online transfer is already a log-out and has closed the
        // connection.
        _transferFinish(StatusFailed, ResultSizeMismatch);
        return;
    }
    item.nTotalSize = quint64(size);
    if (item.nTotalSize == 0) {
        // Nothing to ask for: the empty file is the whole of it.
        QFile empty(item.strLocalPath);
        if (!empty.open(QIODevice::ReadWrite) || !empty.resize(0)) {
            _endOnline(StatusFailed, ResultWriteOpenFailed);
            return;
        }
        empty.close();
        _endOnline(StatusFinished, ResultOnlineDone);
        return;
    }
    // The ask starts at the count the check returns: with 300000 of 1000000 bytes, "startPos" is
    // 300000 and the rest is still to come.
    item.nTransferredSize = _checkNativeDownloadedFile();
    m_pProtocol->transferFolderFileData(item, item.nTransferredSize);
    _setStatus(StatusConnecting);
}

void FileTransferThread::_onOnlineDataAction(const QJsonObject &json, const QByteArray &data)
{
    if (m_transferItem.eTransferType == TransferOffline)
        return;
    if (!m_pTimer->isActive())
        _startProgress();
    if (m_transferItem.eMode == ModeUpload)
        _sendOnlineTransferData(json);
    else
        _receiveOnlineTransferData(json, data);
}

// Moves the sent count to the position the receiver asks for, back or forth, and sends from there.
// A refused position changes no count.
void FileTransferThread::_sendOnlineTransferData(const QJsonObject &json)
{
    EK_FILE_THRANSFER_ITEM &item = m_transferItem;
    m_bEntryUnanswered = false;
    const bool folder = item.eFileType != SingleFile;
    const quint32 index = m_pTransferIO->currentIndex();
    EK_FOLDER_SUB_FILE_INFO entry = m_pTransferIO->getSubFileInfo(index);
    if (folder && entry.strLocalPath.isEmpty())
        return; // past the last entry
    const QString text = positionText(json.value(QStringLiteral("startPos")));
    quint64 position = folder ? entry.nTransferredSize : item.nTransferredSize;
    if (!text.isEmpty()) {
        bool ok = false;
        const qint64 asked = text.toLongLong(&ok);
        const quint64 limit = folder ? entry.nTotalSize : item.nTotalSize;
        // The end itself is allowed: for 500 bytes, 500 passes and 501 is refused. The sign is
        // tested before the cast, which would make a negative number large.
        if (!ok || asked < 0 || quint64(asked) > limit) {
            EkLog_Error(kModule,
                QStringLiteral("FileTransferThread::_sendOnlineTransferData: bad startPos (%1 characters)").arg(text.size()));
            return;
        }
        position = quint64(asked);
        // With 1500 bytes counted for the folder, 500 of them in this entry, an ask from 200 gives
        // 1500 - 500 + 200 = 1200.
        if (folder) {
            // The folder's count follows the entry's back or forth.
            item.nTransferredSize = item.nTransferredSize - entry.nTransferredSize + position;
            // Changed after the folder's count, which needs the old value. The entry is a copy, so
            // it has to be written back to the list.
            entry.nTransferredSize = position;
            m_pTransferIO->updateFolderFileInfo(index, entry);
        } else {
            item.nTransferredSize = position;
        }
    }
    _sendFileBytes(position);
}

void FileTransferThread::_receiveOnlineTransferData(const QJsonObject &json, const QByteArray &data)
{
    EK_FILE_THRANSFER_ITEM &item = m_transferItem;
    const EkFileMessage message(json);
    if (message.text(QStringLiteral("cid")) != item.strUuid) {
        EkLog_Error(kModule, QStringLiteral("FileTransferThread::_onOnLineTransferData: session id error"));
        return;
    }
    if (item.eFileType != SingleFile) {
        _receiveFolderEntryData(json, data);
        return;
    }
    const QString target = item.bResume ? _getResumeInterimPath(InterimData) : item.strLocalPath;
    qint64 written = 0;
    if (!_writeReceived(json, data, target, item.nTransferredSize, &written))
        return;
    item.nTransferredSize += quint64(written);
    // Tested before "finish", so that more bytes than announced fail the job even if the sender
    // calls this chunk the last.
    if (item.nTransferredSize > item.nTotalSize) {
        _endOnline(StatusFailed, ResultWriteFailed);
        return;
    }
    // 0 marks the last chunk and 1 the others, as uploadData writes it.
    if (message.number(QStringLiteral("finish")) == 0) {
        _onDownloadFinish();
        return;
    }
    if (item.bResume)
        _setInterimFileInfomation(0);
    if (message.number(QStringLiteral("packid")) % kRequestEvery == 0)
        m_pProtocol->transferFolderFileData(item, item.nTransferredSize);
}

void FileTransferThread::_onOnlineLogoutAction(const QJsonObject &json)
{
    if (m_transferItem.eTransferType == TransferOffline)
        return; // a switched transfer runs through the file server now
    switch (EkFileMessage(json).number(QStringLiteral("error"))) {
    case LogoutSenderCancelled:
        _transferFinish(StatusFailed, ResultPeerSenderCancelled);
        break;
    case LogoutReceiverCancelled:
        _transferFinish(StatusFailed, ResultPeerReceiverCancelled);
        break;
    case 17: // the peer's error, passed on as it came
        _transferFinish(StatusFailed, EkFileTransferResults(17));
        break;
    case LogoutComplete:
        m_transferItem.nTransferredSize = m_transferItem.nTotalSize;
        _transferFinish(StatusFinished, ResultOnlineDone);
        break;
    case LogoutSwitched:
        _transferFinish(StatusSwitched, ResultSwitched);
        break;
    default:
        break;
    }
    // Reached for unknown codes too: they leave the status alone, but the connection still closes.
    m_pProtocol->closeOnlineConnect();
}

void FileTransferThread::_onP2pConnected()
{
    EK_FILE_THRANSFER_ITEM &item = m_transferItem;
    if (m_bIdle.load() || item.eTransferType != TransferOnline)
        return;
    // Has to come first, since it makes the switch and the repeated messages below are meant for
    // the direct link.
    m_pProtocol->onP2pConnected(item);
    if (item.eMode == ModeUpload)
        _announceEntryAgain();
    if (item.eMode != ModeDownload)
        return;
    // Taken just before the switch, the sender's announcement may have gone to the server after
    // this side left it: the acceptance goes again, over the direct link.
    if (item.bOnlineStart && !m_bAnnounced) {
        m_pProtocol->sendData(ActionOnlineConnect, item);
        return;
    }
    if (m_bAskUnanswered) {
        _askAgain();
        return;
    }
    // Chunks relayed by the server at the moment of the switch may be lost: the receiver asks
    // again, over the direct link, from where it stands.
    if (item.eStatus != StatusTransferring)
        return;
    if (item.eFileType == SingleFile) {
        m_pProtocol->transferFolderFileData(item, item.nTransferredSize);
        return;
    }
    const EK_FOLDER_SUB_FILE_INFO entry = m_pTransferIO->getSubFileInfo(m_pTransferIO->currentIndex());
    // A subfolder or a complete entry has no bytes left to ask for.
    if (entry.nItemType == SingleFile && entry.nTransferredSize < entry.nTotalSize)
        m_pProtocol->transferFolderFileData(item, entry.nTransferredSize);
}

// The job ends, and the peer is told how with the online log-out.
void FileTransferThread::_endOnline(EkFileTransferStatus status, EkFileTransferResults result)
{
    if (m_bIdle.load())
        return;
    m_transferItem.eResult = result;
    m_pProtocol->sendData(ActionOnlineLogout, m_transferItem);
    _transferFinish(status, result);
}

EKSDK_END_NAMESPACE
