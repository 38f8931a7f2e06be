/*
 * Walks a local folder with a queue and records the folders and files an upload has to create,
 * each file with the relative folder it goes into. The path helpers split those relative names
 * again at the last slash.
 */
#include "sharefolderplan.h"

#include <QDir>
#include <QFileInfo>

ShareFolderPlan ShareFolderPlan::of(const QString &folder)
{
    ShareFolderPlan plan;
    // Cleaning drops a trailing slash, which would leave fileName() empty; the file system root
    // still has no name and gives an empty plan.
    const QFileInfo root(QDir::cleanPath(folder));
    if (!root.isDir() || root.fileName().isEmpty())
        return plan;
    // Breadth first, so that every folder comes after its parent; by name within one folder.
    QList<QPair<QString, QString>> pending { { root.fileName(), root.absoluteFilePath() } };
    while (!pending.isEmpty()) {
        const auto [relative, path] = pending.takeFirst();
        plan.folders << relative;
        const QFileInfoList entries = QDir(path).entryInfoList(
            QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name | QDir::DirsFirst);
        for (const QFileInfo &entry : entries) {
            if (entry.isDir())
                pending << qMakePair(relative + QLatin1Char('/') + entry.fileName(), entry.absoluteFilePath());
            else if (entry.isFile())
                plan.files << File { relative, entry.absoluteFilePath() };
        }
    }
    return plan;
}

QString ShareFolderPlan::parentOf(const QString &relative)
{
    const int slash = relative.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : relative.left(slash);
}

QString ShareFolderPlan::nameOf(const QString &relative)
{
    // Without a slash lastIndexOf() gives -1, so mid(0) returns the whole name.
    return relative.mid(relative.lastIndexOf(QLatin1Char('/')) + 1);
}
