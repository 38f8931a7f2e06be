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
    return !stored.isEmpty() && file.isFile() ? file.absoluteFilePath() : QString();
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

bool RecordFile::openFolderOf(const QString &stored)
{
    const QFileInfo file = localFile(stored);
    if (stored.isEmpty() || !file.isAbsolute() || !file.dir().exists())
        return false;
    return ShellPlatform::openUrl(QUrl::fromLocalFile(file.absolutePath()));
}
