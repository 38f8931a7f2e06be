#include "ekfolderlisting.h"

#include "ekfileutils.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

EKSDK_BEGIN_NAMESPACE

namespace {
// Plain files and folders only: without QDir::System no pipe, socket or device is listed.
const QDir::Filters kTaken = QDir::NoDotAndDotDot | QDir::NoSymLinks;
} // namespace

namespace {

// The entry at path itself (a link is not followed): its kind and identity; false when there is none.
bool identityOf(const QString &path, bool *file, bool *folder, quint64 *device, quint64 *inode)
{
#ifdef Q_OS_UNIX
    struct stat status;
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return false;
    *file = S_ISREG(status.st_mode);
    *folder = S_ISDIR(status.st_mode);
    *device = quint64(status.st_dev);
    *inode = quint64(status.st_ino);
    return true;
#else
    const QFileInfo info(path);
    *file = info.isFile() && !info.isSymLink();
    *folder = info.isDir() && !info.isSymLink();
    *device = 0;
    *inode = 0;
    return info.exists();
#endif
}

} // namespace

bool EkFolderListing::stillListed(const QString &path, int itemType, quint64 device, quint64 inode)
{
    bool file = false, folder = false;
    quint64 nowDevice = 0, nowInode = 0;
    if (!identityOf(path, &file, &folder, &nowDevice, &nowInode))
        return false;
    return (itemType == 0 ? file : folder) && nowDevice == device && nowInode == inode;
}

int EkFolderListing::openListed(const QString &path, quint64 device, quint64 inode)
{
#ifdef Q_OS_UNIX
    // Not blocking on a pipe put at its place; a plain file reads as ever.
    const int descriptor
        = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return -1;
    struct stat status;
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || quint64(status.st_dev) != device
        || quint64(status.st_ino) != inode) {
        ::close(descriptor);
        return -1;
    }
    const int flags = ::fcntl(descriptor, F_GETFL);
    if (flags < 0 || ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(descriptor);
        return -1;
    }
    return descriptor;
#else
    Q_UNUSED(path)
    Q_UNUSED(device)
    Q_UNUSED(inode)
    return -1;
#endif
}

bool EkFolderListing::hasSubFolders(const QString &folder)
{
    return !QDir(folder).entryList(QDir::Dirs | kTaken).isEmpty();
}

qint64 EkFolderListing::filesSize(const QString &folder)
{
    qint64 total = 0;
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | kTaken);
    for (const QFileInfo &file : files)
        total += file.size();
    return total;
}

bool EkFolderListing::list(
    const QString &folder, QList<Entry> *entries, qint64 *totalFileBytes, const std::atomic<bool> *keepRunning)
{
    const QString base = QDir(folder).absolutePath();
    QDirIterator walk(base, QDir::Dirs | QDir::Files | kTaken, QDirIterator::Subdirectories);
    *totalFileBytes = 0;
    while (walk.hasNext()) {
        if (keepRunning && !keepRunning->load())
            return false;
        const QString path = walk.next();
        const QFileInfo info = walk.fileInfo();
        Entry entry;
        entry.absolutePath = info.absoluteFilePath();
        entry.relativePath = entry.absolutePath.mid(base.size() + 1);
        bool file = false, folder = false;
        if (!identityOf(entry.absolutePath, &file, &folder, &entry.device, &entry.inode) || !(file || folder))
            continue; // gone, or no longer a plain file or folder
        if (info.isDir()) {
            if (hasSubFolders(path))
                continue;
            entry.itemType = 1;
            entry.size = filesSize(path);
        } else {
            entry.remoteName = EkFileUtils::md5(path, keepRunning);
            if (keepRunning && !keepRunning->load())
                return false;
            entry.size = info.size();
            *totalFileBytes += entry.size;
        }
        entries->append(entry);
    }
    return true;
}

EKSDK_END_NAMESPACE
