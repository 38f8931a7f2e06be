/*
 * Turns a folder into the list of entries a transfer sends, and later tells whether an entry is
 * still the one listed. list() walks the tree, takes an identity of each entry and hashes the
 * files. The identity travels in the Entry: stillListed() compares it with what is at a path,
 * openListed() with a newly opened descriptor, and unchangedSinceListed() with one already open.
 * They share one comparison, so they agree on what counts as unchanged. The class itself keeps no
 * state.
 */
#include "ekfolderlisting.h"

#include "ekfileutils.h"

#include <QDateTime>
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

#ifdef Q_OS_UNIX
EkFolderListing::Identity identityOf(const struct stat &status)
{
#ifdef Q_OS_DARWIN
    const struct timespec &modified = status.st_mtimespec;
#else
    const struct timespec &modified = status.st_mtim;
#endif
    EkFolderListing::Identity identity;
    identity.device = quint64(status.st_dev);
    identity.inode = quint64(status.st_ino);
    identity.size = qint64(status.st_size);
    // The cast comes before the multiplication so that it runs in 64 bits: 2 s and 5 ns give
    // 2000000005.
    identity.modifiedNs = qint64(modified.tv_sec) * 1000000000 + qint64(modified.tv_nsec);
    return identity;
}
#endif

// The entry at path itself (a link is not followed): its kind and identity; false when there is none.
bool identityOf(const QString &path, bool *file, bool *folder, EkFolderListing::Identity *identity)
{
#ifdef Q_OS_UNIX
    struct stat status;
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return false;
    *file = S_ISREG(status.st_mode);
    *folder = S_ISDIR(status.st_mode);
    *identity = identityOf(status);
    return true;
#else
    const QFileInfo info(path);
    *file = info.isFile() && !info.isSymLink();
    *folder = info.isDir() && !info.isSymLink();
    *identity = EkFolderListing::Identity();
    identity->size = info.size();
    // Scaled from milliseconds so that the unit matches the Unix branch: 5 ms become 5000000.
    identity->modifiedNs = info.lastModified().toMSecsSinceEpoch() * 1000000;
    return info.exists();
#endif
}

// A file is the one listed only as it was then; a folder's size and last change follow its files.
bool same(const EkFolderListing::Identity &now, const EkFolderListing::Identity &listed, bool file)
{
    return now.device == listed.device && now.inode == listed.inode
        && (!file || (now.size == listed.size && now.modifiedNs == listed.modifiedNs));
}

} // namespace

bool EkFolderListing::stillListed(const QString &path, int itemType, const Identity &listed)
{
    bool file = false, folder = false;
    Identity now;
    if (!identityOf(path, &file, &folder, &now))
        return false;
    // An itemType of 0 demands a plain file and any other value a folder, so an entry whose kind
    // changed fails before the identities are compared.
    return (itemType == 0 ? file : folder) && same(now, listed, itemType == 0);
}

int EkFolderListing::openListed(const QString &path, const Identity &listed)
{
#ifdef Q_OS_UNIX
    // Not blocking on a pipe put at its place; a plain file reads as ever.
    const int descriptor
        = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return -1;
    struct stat status;
    // Checked on the descriptor, not on the path: what passes here is the very file the caller
    // will read, even if the path is given to another one meanwhile.
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || !same(identityOf(status), listed, true)) {
        ::close(descriptor);
        return -1;
    }
    // Non-blocking mode was needed for the open alone. It is cleared with the other status flags
    // kept, so the caller gets an ordinary blocking descriptor.
    const int flags = ::fcntl(descriptor, F_GETFL);
    if (flags < 0 || ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(descriptor);
        return -1;
    }
    return descriptor;
#else
    Q_UNUSED(path)
    Q_UNUSED(listed)
    return -1;
#endif
}

bool EkFolderListing::unchangedSinceListed(int descriptor, const Identity &listed)
{
#ifdef Q_OS_UNIX
    struct stat status;
    return descriptor >= 0 && ::fstat(descriptor, &status) == 0 && same(identityOf(status), listed, true);
#else
    Q_UNUSED(descriptor)
    Q_UNUSED(listed)
    return false;
#endif
}

bool EkFolderListing::hasSubFolders(const QString &folder)
{
    // Hidden sub-folders are not listed without QDir::Hidden, so a folder holding only ".git"
    // counts as a leaf.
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
        // The extra 1 drops the separator: with base "/data/set" (9 characters),
        // "/data/set/a/b.txt" is cut at 10 and leaves "a/b.txt".
        entry.relativePath = entry.absolutePath.mid(base.size() + 1);
        bool file = false, folder = false;
        if (!identityOf(entry.absolutePath, &file, &folder, &entry.identity) || !(file || folder))
            continue; // gone, or no longer a plain file or folder
        if (folder) {
            // Only the entry is skipped; the walk still goes down into the folder, and its name
            // reaches the receiver in the relative paths below it.
            if (hasSubFolders(path))
                continue;
            entry.itemType = 1;
            entry.size = filesSize(path);
        } else {
            // Hashed after its identity was taken: a change meanwhile shows as a change since.
            entry.remoteName = EkFileUtils::md5(path, keepRunning);
            // The flag may have been cleared during the hash, so the file in hand is left out
            // rather than listed with a hash that may be incomplete.
            if (keepRunning && !keepRunning->load())
                return false;
            // Only files add to the total. A leaf folder's files are entries of their own, so
            // adding its size would count them twice: a folder with one 10-byte file gives two
            // entries of size 10 and a total of 10.
            entry.size = entry.identity.size;
            *totalFileBytes += entry.size;
        }
        // Added after whatever the caller's list already holds; unlike the total, the list is not
        // reset at the start.
        entries->append(entry);
    }
    return true;
}

EKSDK_END_NAMESPACE
