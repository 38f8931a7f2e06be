#include "filetransferthread.h"

#include "ekfilemessage.h"
#include "eklog.h"
#include "ektransferpath.h"
#include "filetransferio.h"
#include "protocol_file_intreface.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

EKSDK_BEGIN_NAMESPACE

namespace {
const QString kModule = QStringLiteral("eksdk");
const qint64 kRequestEvery = 20;
} // namespace

// Sending side: every request of the receiver for an entry is answered with the current one. A
// request that comes while the announced entry is still current means the receiver needed no (more)
// data of it (a folder, an empty file, a file it holds already): the next entry is current then.
void FileTransferThread::_sendFolderEntry()
{
    EK_FILE_THRANSFER_ITEM &item = m_transferItem;
    m_bEntryUnanswered = false;
    if (m_bEntryAnnounced) {
        const quint32 index = m_pTransferIO->currentIndex();
        EK_FOLDER_SUB_FILE_INFO passed = m_pTransferIO->getSubFileInfo(index);
        if (m_pTransferIO->isOpenLockFile())
            m_pTransferIO->closeFile(false);
        item.nTransferredSize += passed.nTotalSize - qMin(passed.nTransferredSize, passed.nTotalSize);
        passed.nTransferredSize = passed.nTotalSize;
        m_pTransferIO->updateFolderFileInfo(index, passed);
        m_pTransferIO->setCurrentIndex(index + 1);
        m_bEntryAnnounced = false;
    }
    const EK_FOLDER_SUB_FILE_INFO entry = m_pTransferIO->getSubFileInfo(m_pTransferIO->currentIndex());
    if (entry.strLocalPath.isEmpty()) {
        EkLog_Error(kModule, QStringLiteral("FileTransferThread::_sendFolderEntry: no entry left to announce"));
        return;
    }
    m_pProtocol->transferFolderFile(item, entry);
    m_strAnnouncedEntry = entry.strRelativePath;
    m_bEntryAnnounced = true;
    m_bEntryUnanswered = true;
}

// Announced through the server just before the switch, the entry may have reached it after the
// receiver left it: it goes again, over the direct link.
void FileTransferThread::_announceEntryAgain()
{
    if (!m_bEntryUnanswered)
        return;
    m_pProtocol->transferFolderFile(m_transferItem, m_pTransferIO->getSubFileInfo(m_pTransferIO->currentIndex()));
}

// Sending a folder, when the receiver takes it: the entries changed since the listing (a link or
// another file put at a file's place, a file written to) are left out, the announced size without
// them.
void FileTransferThread::_leaveOutChangedEntries()
{
    m_bEntriesChecked = true;
    const int changed = m_pTransferIO->leaveOutChangedEntries();
    if (changed == 0)
        return;
    EK_FILE_THRANSFER_ITEM &item = m_transferItem;
    item.nLeftOut += quint32(changed);
    item.nTotalSize = quint64(qMax<qint64>(0, m_pTransferIO->totalSize()));
    item.bHasNextItem = m_pTransferIO->subFileCount() > 0;
    EkLog_Warning(kModule,
        QStringLiteral("FileTransferThread: %1 entries of the folder changed since they were listed, left out").arg(changed));
}

QString FileTransferThread::_folderSettingsPath() const
{
    return m_transferItem.strLocalPath + QDir::separator() + ekidText() + orgId() + QStringLiteral(".ektmp");
}

void FileTransferThread::_createFolderSettings()
{
    QSettings settings(_folderSettingsPath(), QSettings::IniFormat);
    settings.setValue(QStringLiteral("from"), ekidText());
    settings.setValue(QStringLiteral("to"), ekidText());
    settings.setValue(QStringLiteral("orgid"), orgId());
    settings.sync();
}

bool FileTransferThread::_createFolder(EkTransferFileTypes type, const QString &path)
{
    switch (type) {
    case SingleFile:
        return QDir().mkpath(QFileInfo(path).absolutePath());
    case LeafFolder:
    case WholeFolder:
        return QDir().mkpath(path);
    }
    return true;
}

void FileTransferThread::_refuseFolderEntry(const QString &why)
{
    EkLog_Error(kModule, QStringLiteral("FileTransferThread::_receiveFolderFile: refused an entry: %1").arg(why));
    EK_FILE_THRANSFER_ITEM refusal = m_transferItem;
    refusal.eResult = ResultPeerReceiverCancelled;
    m_pProtocol->sendData(ActionOnlineLogout, refusal);
    _transferFinish(StatusFailed, ResultWriteOpenFailed);
}

// Receiving side: the folder itself, or one of its entries.
void FileTransferThread::_receiveFolderFile(const QJsonObject &json)
{
    EK_FILE_THRANSFER_ITEM &item = m_transferItem;
    const EkFileMessage message(json);
    EK_FOLDER_SUB_FILE_INFO entry;
    entry.bHasNext = message.flag(QStringLiteral("hasnextitem"));
    entry.nTotalSize = quint64(qMax<qint64>(0, message.decimal(QStringLiteral("totalSize"))));
    entry.strRelativePath = message.text(QStringLiteral("filename"));
    entry.strRemoteName = message.text(QStringLiteral("remoteName"));
    const qint64 kind = message.number(QStringLiteral("itemtype"));
    entry.nItemType = quint32(qMax<qint64>(0, kind));

    if (kind != WholeFolder && _isCurrentEntry(entry.strRelativePath)) {
        // The entry again (the sender's answer went once to the server and once over the link).
        EkLog_Error(kModule, QStringLiteral("FileTransferThread::_receiveFolderFile: the entry again, ignored"));
        return;
    }
    m_bAskUnanswered = false;
    if (kind == WholeFolder) {
        if (item.eFileType == WholeFolder) {
            // The folder again (the sender answered a repeated online connect): asking for its
            // first entry twice would make the sender skip one.
            EkLog_Error(kModule, QStringLiteral("FileTransferThread::_receiveFolderFile: the folder again, ignored"));
            return;
        }
        item.bHasNextItem = entry.bHasNext;
        item.nTotalSize = entry.nTotalSize;
        item.nTransferredSize = 0;
        item.nLeftOut = quint32(message.leftOut());
        item.eFileType = WholeFolder;
        _setStatus(StatusConnecting);
        _createFolder(WholeFolder, item.strLocalPath);
        _createFolderSettings();
        _receiveNextItem();
        return;
    }
    item.bHasNextItem = entry.bHasNext;
    if (item.eFileType != WholeFolder || (kind != SingleFile && kind != LeafFolder)) {
        _refuseFolderEntry(QStringLiteral("item type %1").arg(kind));
        return;
    }
    entry.strLocalPath = EkTransferPath::confinedEntryPath(item.strLocalPath, entry.strRelativePath);
    if (entry.strLocalPath.isEmpty()) {
        _refuseFolderEntry(QStringLiteral("the name leaves the folder"));
        return;
    }
    if (kind == SingleFile && entry.nTotalSize > 0 && item.bResume
        && !EkTransferPath::isBareName(entry.strRemoteName)) {
        _refuseFolderEntry(QStringLiteral("bad remote name"));
        return;
    }
    m_pTransferIO->setCurrentIndex(m_pTransferIO->insertSubFileInfo(entry));
    _createFolder(EkTransferFileTypes(kind), entry.strLocalPath);
    if (kind == LeafFolder) {
        _receiveNextItem();
        return;
    }
    const QFileInfo existing(entry.strLocalPath);
    if (existing.isFile() && m_pTransferIO->encryptFile(entry.strLocalPath) == entry.strRemoteName) {
        item.nTransferredSize += entry.nTotalSize; // held already, with the same content
        _receiveNextItem();
        return;
    }
    if (entry.nTotalSize == 0) {
        QFile empty(entry.strLocalPath);
        if (!empty.open(QIODevice::ReadWrite) || !empty.resize(0)) {
            _refuseFolderEntry(QStringLiteral("cannot write %1").arg(entry.strRelativePath));
            return;
        }
        empty.close();
        _receiveNextItem();
        return;
    }
    m_pProtocol->transferFolderFileData(item, 0);
}

bool FileTransferThread::_isCurrentEntry(const QString &relativePath) const
{
    return m_transferItem.eFileType == WholeFolder && m_pTransferIO->subFileCount() > 0
        && _currentEntryPath() == relativePath;
}

// Receiving a folder: the relative path of the entry taken last; empty before the first.
QString FileTransferThread::_currentEntryPath() const
{
    if (m_pTransferIO->subFileCount() == 0)
        return QString();
    return m_pTransferIO->getSubFileInfo(m_pTransferIO->currentIndex()).strRelativePath;
}

// Sent through the server just before the switch, the ask for the next entry may have reached it
// after the sender left it: it goes again, over the direct link, naming the entry it follows.
void FileTransferThread::_askAgain()
{
    if (m_bAskUnanswered)
        m_pProtocol->askForNextEntry(m_transferItem, _currentEntryPath());
}

void FileTransferThread::_receiveFolderEntryData(const QJsonObject &json, const QByteArray &data)
{
    EK_FILE_THRANSFER_ITEM &item = m_transferItem;
    const quint32 index = m_pTransferIO->currentIndex();
    EK_FOLDER_SUB_FILE_INFO entry = m_pTransferIO->getSubFileInfo(index);
    if (entry.strLocalPath.isEmpty() || entry.nItemType != SingleFile) {
        EkLog_Error(kModule, QStringLiteral("FileTransferThread::_receiveFolderEntryData: no file entry is current"));
        return;
    }
    const QString target = item.bResume ? _getResumeInterimPath(InterimData) : entry.strLocalPath;
    qint64 written = 0;
    if (!_writeReceived(json, data, target, entry.nTransferredSize, &written))
        return;
    entry.nTransferredSize += quint64(written);
    m_pTransferIO->updateFolderFileInfo(index, entry);
    item.nTransferredSize += quint64(written);
    if (item.nTransferredSize > item.nTotalSize || entry.nTransferredSize > entry.nTotalSize) {
        _endOnline(StatusFailed, ResultWriteFailed);
        return;
    }
    const EkFileMessage message(json);
    if (message.number(QStringLiteral("finish")) == 0) {
        _finishFolderEntry();
        return;
    }
    // No resume record for an entry: a folder receive fetches every entry from its start.
    if (message.number(QStringLiteral("packid")) % kRequestEvery == 0)
        m_pProtocol->transferFolderFileData(item, entry.nTransferredSize);
}

void FileTransferThread::_finishFolderEntry()
{
    const EK_FOLDER_SUB_FILE_INFO entry = m_pTransferIO->getSubFileInfo(m_pTransferIO->currentIndex());
    if (entry.nTransferredSize != entry.nTotalSize || quint64(m_pTransferIO->totalSize()) != entry.nTotalSize) {
        EkLog_Error(kModule,
            QStringLiteral("FileTransferThread::_onDownloadFinish():写入文件的实际大小与文件实际的大小不相等"));
        _endOnline(StatusFailed, ResultWriteFailed);
        return;
    }
    if (m_transferItem.bResume) {
        if (!m_pTransferIO->renameFile(entry.strLocalPath)) {
            _endOnline(StatusFailed, ResultRenameFailed);
            return;
        }
    }
    m_pTransferIO->closeFile(false);
    _receiveNextItem();
}

void FileTransferThread::_receiveNextItem()
{
    if (m_transferItem.bHasNextItem) {
        m_pProtocol->askForNextEntry(m_transferItem, _currentEntryPath());
        m_bAskUnanswered = true;
        return;
    }
    QFile::remove(_folderSettingsPath());
    _endOnline(StatusFinished, ResultOnlineDone);
}

EKSDK_END_NAMESPACE
