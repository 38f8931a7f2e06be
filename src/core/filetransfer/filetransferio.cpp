/*
 * Gives a transfer worker positioned reads and writes on one locked file at a time, and keeps the
 * entry table of a folder. For sending, initReadFile either opens a single file or builds the
 * table with nothing opened, and initReadFolderFile then opens the entries one by one; for
 * receiving, initWriteFile opens the target. Reads, writes, resizing and renaming share
 * m_pLockedFile, so an opening call has to succeed before them, and each new opening first closes
 * the file before it.
 */
#include "filetransferio.h"

#include "ekfiletranstypes.h"
#include "ekfileutils.h"
#include "ekfolderlisting.h"
#include "eklockedfile.h"
#include "eklog.h"
#include "ekloggermanager.h"

#include <QDir>
#include <QFileInfo>

#include <unistd.h>

EKSDK_BEGIN_NAMESPACE

namespace {
const QString kModule = QStringLiteral("eksdk");

void logError(const QString &text)
{
    EkLog_Error(kModule, text);
}
} // namespace

FileTransferIO::FileTransferIO(QObject *parent)
    : QObject(parent)
    , m_pLockedFile(new EkLockedFile(this))
{
    EkLoggerManager::getInstance()->addDestination(
        QStringLiteral("eksdk.log"), { QStringLiteral("FileTransferIO") }, Trace);
}

FileTransferIO::~FileTransferIO()
{
    // The lock is given up here, while m_pLockedFile still exists: it is a child object, deleted
    // later by the QObject destructor.
    closeFile(true);
}

bool FileTransferIO::openLocked(
    const QString &path, bool forWriting, const QString &openFailure, const QString &lockFailure)
{
    // No reset here: the read path, the folder table and the current index have to survive a
    // change of file.
    closeFile(false);
    m_pLockedFile->setFileName(path);
    // ReadWrite: QFile empties a file opened write-only, and append mode would put every block at
    // the end whatever position it is written at.
    if (!m_pLockedFile->open(forWriting ? QIODevice::ReadWrite : QIODevice::ReadOnly)) {
        logError(openFailure);
        // Together with the close above, this leaves neither a name nor an open path behind after
        // a failed opening.
        m_pLockedFile->setFileName(QString());
        return false;
    }
    m_openPath = path;
    if (!m_pLockedFile->lock(forWriting ? EkLockedFile::WriteLock : EkLockedFile::ReadLock, true)) {
        logError(lockFailure);
        return false;
    }
    return true;
}

bool FileTransferIO::initReadFile(const QString &path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists()) {
        logError(QStringLiteral("FileTransferIO::initReadFile: file is not exisits!"));
        return false;
    }
    // Set before the folder branch, because _getFolderInfo lists whatever m_strPath names.
    m_strPath = path;
    if (info.isDir()) {
        _getFolderInfo();
        m_bFolder = true;
        return true;
    }
    return openLocked(path, false, QStringLiteral("FileTransferIO::initReadFile: Read open file failed"),
        QStringLiteral("FileTransferIO::initReadFile: Read lock file failed"));
}

// An unknown index yields a default entry. An entry without a local path is turned away before the
// current file is closed, so such a call leaves an open file as it was.
bool FileTransferIO::initReadFolderFile(quint32 index)
{
    const EK_FOLDER_SUB_FILE_INFO entry = getSubFileInfo(index);
    if (entry.strLocalPath.isEmpty()) {
        logError(QStringLiteral("FileTransferIO::initReadFolderFile: file is not exisits!"));
        return false;
    }
    closeFile(false);
    // The file that was listed, not what a link put at its place since leads to.
    const int descriptor = EkFolderListing::openListed(entry.strLocalPath, entry.listed);
    // From here the descriptor needs an owner: AutoCloseHandle passes it to m_pLockedFile when the
    // open works, and the failing branch closes it by hand, or it would leak.
    if (descriptor < 0) {
        logError(QStringLiteral("FileTransferIO::initReadFolderFile: the entry is no longer the file listed"));
        return false;
    }
    // A file opened from its descriptor has no name of its own: the path is kept beside it.
    if (!m_pLockedFile->QFile::open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        logError(QStringLiteral("FileTransferIO::initReadFolderFile: Read open file failed"));
        return false;
    }
    m_openPath = entry.strLocalPath;
    if (!m_pLockedFile->lock(EkLockedFile::ReadLock, true)) {
        logError(QStringLiteral("FileTransferIO::setPinitReadFolderFile: Read lock file failed"));
        return false;
    }
    return true;
}

// Asks through the open handle instead of the path, so the answer concerns the very file being
// read, even if another one has taken its place meanwhile.
bool FileTransferIO::openEntryUnchanged(quint32 index) const
{
    return m_pLockedFile->isOpen() && EkFolderListing::unchangedSinceListed(m_pLockedFile->handle(), getSubFileInfo(index).listed);
}

// Rebuilds the table with keys that run without gaps, because the sender reaches the next entry by
// adding 1 to the index. With sizes 10, 20 and 30 under keys 0, 1 and 2 and the middle one
// changed, the others stay as 0 and 1, the total becomes 40 and the result is 1.
int FileTransferIO::leaveOutChangedEntries()
{
    QMap<quint32, EK_FOLDER_SUB_FILE_INFO> kept;
    quint64 total = 0;
    int leftOut = 0;
    for (const EK_FOLDER_SUB_FILE_INFO &entry : qAsConst(m_mapSubFiles)) {
        if (!EkFolderListing::stillListed(entry.strLocalPath, int(entry.nItemType), entry.listed)) {
            ++leftOut;
            continue;
        }
        kept.insert(quint32(kept.size()), entry);
        total += entry.nTotalSize;
    }
    if (leftOut == 0)
        return 0;
    // The entry that closed the table may be among those dropped, so the flags are set anew for
    // all that are kept.
    for (EK_FOLDER_SUB_FILE_INFO &entry : kept)
        entry.bHasNext = true;
    if (!kept.isEmpty())
        kept.last().bHasNext = false;
    m_mapSubFiles = kept;
    m_nTotalSize = total;
    // An index from the old numbering could name another entry now.
    m_nCurrentIndex = 0;
    return leftOut;
}

// An existing folder counts as success although no file is opened, so a true result alone does not
// prove that writeFile can be used.
bool FileTransferIO::initWriteFile(const QString &path)
{
    const QFileInfo info(path);
    const bool existed = info.exists();
    const bool wasFolder = info.isDir();
    // Only a missing path is opened this way: WriteOnly would empty a file whose partial data is
    // to be continued.
    if (!existed) {
        QFile created(path);
        if (created.open(QIODevice::WriteOnly))
            created.close();
    }
    if (wasFolder)
        return true;
    return openLocked(path, true, QStringLiteral("FileTransferIO::setPath: Write open file failed"),
        QStringLiteral("FileTransferIO::setPath: Write lock file failed"));
}

// Keys follow the listing order from 0, each being the table's size before its insert. Two files
// of 10 and 20 bytes and one subfolder give three entries and a total of 30.
void FileTransferIO::_getFolderInfo()
{
    m_nTotalSize = 0;
    m_mapSubFiles.clear();
    QList<EkFolderListing::Entry> entries;
    qint64 fileBytes = 0;
    EkFolderListing::list(m_strPath, &entries, &fileBytes);
    for (const EkFolderListing::Entry &found : entries) {
        EK_FOLDER_SUB_FILE_INFO entry;
        entry.strRemoteName = found.remoteName;
        entry.strRelativePath = found.relativePath;
        entry.strLocalPath = found.absolutePath;
        entry.nItemType = quint32(found.itemType);
        // A folder carries no data of its own: its files are entries of their own.
        entry.nTotalSize = found.itemType == SingleFile ? quint64(found.size) : 0;
        // The identity taken now is what initReadFolderFile, openEntryUnchanged and
        // leaveOutChangedEntries compare with later.
        entry.listed = found.identity;
        m_mapSubFiles.insert(quint32(m_mapSubFiles.size()), entry);
        m_nTotalSize += entry.nTotalSize;
    }
    // An empty folder has no last entry, and last() must not be called on an empty map.
    if (!m_mapSubFiles.isEmpty())
        m_mapSubFiles.last().bHasNext = false;
    m_nCurrentIndex = 0;
}

QString FileTransferIO::getRemoteName()
{
    if (m_bFolder) {
        const QFileInfo folder(m_strPath);
        if (!folder.exists()) {
            logError(QStringLiteral("FileTransferIO::getRemoteName: file is not exisits!"));
            return QString();
        }
        return QDir(folder.absoluteFilePath()).dirName();
    }
    return encryptFile(m_strPath);
}

// Absolute paths are compared, so a relative spelling of the open file also takes the locked open.
// A folder or a missing path gives an empty digest.
QString FileTransferIO::encryptFile(const QString &path)
{
    if (m_pLockedFile->isOpen() && !path.isEmpty()
        && QFileInfo(path).absoluteFilePath() == QFileInfo(m_openPath).absoluteFilePath())
        return hashOpenFile();
    const QString digest = QFileInfo(path).isFile() ? EkFileUtils::md5(path) : QString();
    if (digest.isEmpty())
        logError(QStringLiteral("FileTransferIO::_encryptFile : file is not exists or open failed!"));
    return digest;
}

// Through the locked open, from its start; the position is kept.
QString FileTransferIO::hashOpenFile()
{
    const qint64 position = m_pLockedFile->pos();
    const qint64 size = m_pLockedFile->seek(0) ? m_pLockedFile->size() : 0;
    const QString digest = EkFileUtils::md5(*m_pLockedFile, size);
    m_pLockedFile->seek(position);
    return digest;
}

// For a file this is its present size, not an announced one; FileTransferThread::_onDownloadFinish
// relies on that to notice a file of the wrong length.
qint64 FileTransferIO::totalSize() const
{
    return m_bFolder ? qint64(m_nTotalSize) : m_pLockedFile->size();
}

bool FileTransferIO::readFile(quint64 nStartPos, quint64 nReadSize, QByteArray &data)
{
    if (!m_pLockedFile->isOpen()) {
        logError(QStringLiteral("FileTransferIO::readFile: m_pLockedFile is null or isnot Open!"));
        return false;
    }
    if (!m_pLockedFile->seek(qint64(nStartPos))) {
        logError(QStringLiteral("FileTransferIO::readFile: m_pLockedFile->seek(nStartPos) failed!"));
        return false;
    }
    const qint64 fileSize = m_pLockedFile->size();
    // Catches a file that has shrunk: with 100 bytes left, a read of 30 from position 80 needs 110
    // and is refused, not cut to 20.
    if (quint64(fileSize) < nStartPos + nReadSize) {
        logError(QStringLiteral("FileTransferIO::readFile: m_nTotalSize < nReadSize + nStartPos! %1 %2 %3")
                     .arg(nReadSize)
                     .arg(nStartPos)
                     .arg(fileSize));
        return false;
    }
    data = m_pLockedFile->read(qint64(nReadSize));
    // The read can still come up short. data then holds the partial block, and only the false
    // result tells the caller not to use it.
    if (quint64(data.size()) != nReadSize) {
        logError(QStringLiteral("FileTransferIO::readFile: read %1 of %2 bytes").arg(data.size()).arg(nReadSize));
        return false;
    }
    return true;
}

// The caller compares the result with data.size(), so for a block that is not empty 0, -1 and a
// short write all count as failure.
qint64 FileTransferIO::writeFile(quint64 nStartPos, const QByteArray &data)
{
    if (!m_pLockedFile->isOpen()) {
        logError(QStringLiteral("FileTransferIO::writeFile: m_pLockedFile is null or isnot Open!"));
        return 0;
    }
    if (!m_pLockedFile->seek(qint64(nStartPos))) {
        logError(QStringLiteral("FileTransferIO::writeFile: m_pLockedFile->seek(nStartPos) failed!"));
        return 0;
    }
    const qint64 written = m_pLockedFile->write(data);
    // Written through, so that a break leaves on disk what was counted.
    if (written > 0 && !m_pLockedFile->flush())
        return -1;
    return written;
}

bool FileTransferIO::renameFile(const QString &newName)
{
    if (!m_pLockedFile->isOpen()) {
        logError(QStringLiteral("FileTransferIO::renameFile: m_pLockedFile is null or isnot Open!"));
        return false;
    }
    return m_pLockedFile->rename(newName);
}

bool FileTransferIO::resizeFile(qint64 size)
{
    return m_pLockedFile->isOpen() && m_pLockedFile->resize(size);
}

// May be called with nothing open; the names are cleared all the same. A reset ends the whole job,
// while closing without one is the step between two entries of a folder.
void FileTransferIO::closeFile(bool reset)
{
    if (m_pLockedFile->isOpen()) {
        m_pLockedFile->unlock();
        m_pLockedFile->close();
    }
    m_pLockedFile->setFileName(QString());
    m_openPath.clear();
    if (!reset)
        return;
    m_strPath.clear();
    m_bFolder = false;
    m_nTotalSize = 0;
    m_mapSubFiles.clear();
    m_nCurrentIndex = 0;
}

// An unknown index is ignored, since adding it could break the unbroken run of keys.
void FileTransferIO::updateFolderFileInfo(quint32 index, const EK_FOLDER_SUB_FILE_INFO &info)
{
    const auto found = m_mapSubFiles.find(index);
    if (found != m_mapSubFiles.end())
        *found = info;
}

bool FileTransferIO::isOpenLockFile() const
{
    return m_pLockedFile->isOpen();
}

EK_FOLDER_SUB_FILE_INFO FileTransferIO::getSubFileInfo(quint32 index) const
{
    return m_mapSubFiles.value(index, EK_FOLDER_SUB_FILE_INFO());
}

// The size is the next free key only while the keys run from 0 without gaps: three entries hold 0
// to 2, and the new one gets 3.
quint32 FileTransferIO::insertSubFileInfo(const EK_FOLDER_SUB_FILE_INFO &info)
{
    const quint32 key = quint32(m_mapSubFiles.size());
    m_mapSubFiles.insert(key, info);
    return key;
}

// In a folder the current index can be ahead of the open file, as after setCurrentIndex and before
// the next opening; no path is given then.
QString FileTransferIO::getIOFilePath()
{
    if (!m_bFolder)
        return m_strPath;
    const EK_FOLDER_SUB_FILE_INFO entry = getSubFileInfo(m_nCurrentIndex);
    return !entry.strLocalPath.isEmpty() && m_openPath == entry.strLocalPath ? entry.strLocalPath
                                                                                            : QString();
}

QString FileTransferIO::openFileName() const
{
    return m_pLockedFile->isOpen() ? m_openPath : QString();
}

EKSDK_END_NAMESPACE
