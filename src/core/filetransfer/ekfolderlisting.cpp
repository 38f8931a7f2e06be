#include "ekfolderlisting.h"

#include "ekfileutils.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

EKSDK_BEGIN_NAMESPACE

namespace {
// Plain files and folders only: without QDir::System no pipe, socket or device is listed.
const QDir::Filters kTaken = QDir::NoDotAndDotDot | QDir::NoSymLinks;
} // namespace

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
