/*
 * Tries the plain name first, then counts up from 2 until a path names no existing file.
 */
#include "uniquepath.h"

#include <QDir>
#include <QFile>

QString UniquePath::of(const QString &folder, const QString &stem, const QString &suffix)
{
    const QString base = folder + QDir::separator() + stem;
    QString path = base + suffix;
    for (int n = 2; QFile::exists(path); ++n)
        path = base + QStringLiteral("-%1").arg(n) + suffix;
    return path;
}
