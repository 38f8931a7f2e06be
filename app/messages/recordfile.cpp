/*
 * Resolves a record's stored path, plain or as a file URL, and hands the result to the desktop.
 * open() and showFolder() go through existing(), while openFolderOf() checks just the parent
 * folder, so it still works after the file itself is gone.
 */
#include "recordfile.h"

#include "desktopopener.h"
#include "shellplatform.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace {

QFileInfo localFile(const QString &stored)
{
    return QFileInfo(stored.startsWith(QLatin1String("file:")) ? QUrl(stored).toLocalFile() : stored);
}

} // namespace

QString RecordFile::existing(const QString &stored)
{
    const QFileInfo file = localFile(stored);
    // A received folder is a record's file as much as a received file is.
    return !stored.isEmpty() && (file.isFile() || file.isDir()) ? file.absoluteFilePath() : QString();
}

int RecordFile::open(const QString &stored)
{
    const QString path = existing(stored);
    return path.isEmpty() ? DesktopOpener::Failed : DesktopOpener::openFile(path);
}

bool RecordFile::showFolder(const QString &stored)
{
    return ShellPlatform::showInFolder(existing(stored));
}

RecordFile::FolderOutcome RecordFile::openFolderOf(const QString &stored)
{
    const QFileInfo file = localFile(stored);
    // A relative path would resolve against the working directory, so it counts as missing.
    if (stored.isEmpty() || !file.isAbsolute() || !file.dir().exists())
        return FolderMissing;
    return ShellPlatform::openUrl(QUrl::fromLocalFile(file.absolutePath())) ? FolderOpened : FolderNotOpened;
}
