#include "recordfile.h"

#include "desktopopener.h"
#include "shellplatform.h"

#include <QFileInfo>
#include <QUrl>

QString RecordFile::existing(const QString &stored)
{
    const QFileInfo file(stored.startsWith(QLatin1String("file:")) ? QUrl(stored).toLocalFile() : stored);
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
