/*
 * Builds the client's paths and keeps what lies under appRoot() closed to other users.
 * configFile() and logFolder() go through appFolder(), which calls makeFolder(), so asking for
 * either path also creates its folder. makeFolder() walks down from the root so that each new
 * level gets its mode as it is made, while tightenAppFolder() corrects folders and files that
 * already exist.
 */
#include "ekpaths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

EKSDK_BEGIN_NAMESPACE

namespace {

const QFileDevice::Permissions PrivateFolder = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
const QFileDevice::Permissions PrivateFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Whether path is root or lies below it (both clean, absolute).
bool within(const QString &path, const QString &root)
{
    // The slash keeps a sibling out: /docs/app2 starts with /docs/app but is not below it.
    return path == root || path.startsWith(root + QLatin1Char('/'));
}

} // namespace

QString EkPaths::appRoot()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QDir::toNativeSeparators(documents + QStringLiteral("/Ekvo Enterprise"));
}

QString EkPaths::appFolder(const QString &name)
{
    const QString folder = QDir::toNativeSeparators(appRoot() + QLatin1Char('/') + name);
    makeFolder(folder);
    return folder;
}

QString EkPaths::configFile()
{
    return appFolder(QStringLiteral("config")) + QDir::separator() + QStringLiteral("config.ini");
}

QString EkPaths::writableConfigFile()
{
    const QString file = configFile();
    // Settings keep the permissions of the file they rewrite, and make a new one readable by all.
    makePrivateFile(file, true);
    return file;
}

QString EkPaths::logFolder()
{
    return appFolder(QStringLiteral("log"));
}

QString EkPaths::uuidFile()
{
    // Nothing is created here, so the folder may be missing.
    const QString config = QStandardPaths::writableLocation(QStandardPaths::ConfigLocation);
    return QDir::toNativeSeparators(config) + QDir::separator() + QStringLiteral("uuid.ini");
}

bool EkPaths::makeFolder(const QString &path)
{
    const QString folder = QDir::cleanPath(QDir::fromNativeSeparators(path));
    if (QFileInfo(folder).isDir())
        return true;
    const QString root = QDir::cleanPath(QDir::fromNativeSeparators(appRoot()));
    if (!within(folder, root))
        return QDir().mkpath(folder);
    // Created 0700 at once: no moment in which another user could open them.
    if (!QDir().mkpath(QFileInfo(root).absolutePath()))
        return false;
    QString level = root;
    const QStringList below = folder.mid(root.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // Pass -1 makes the root itself; for root/config, pass 0 then makes config. A path equal to
    // the root ends after pass -1.
    for (int i = -1; i < below.size(); ++i) {
        if (i >= 0)
            level += QLatin1Char('/') + below.at(i);
        // mkdir fails on a level that exists already, which is fine if it is a folder; its mode
        // stays as it was.
        if (::mkdir(QFile::encodeName(level).constData(), S_IRWXU) != 0 && !QFileInfo(level).isDir())
            return false;
    }
    return true;
}

bool EkPaths::makePrivateFile(const QString &path, bool create)
{
    const QByteArray name = QFile::encodeName(path);
    if (create) {
        // No O_TRUNC: an existing file keeps its content, and the mode given here applies only to
        // a file this call creates.
        const int descriptor = ::open(name.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR);
        if (descriptor >= 0)
            ::close(descriptor);
    }
    if (!QFileInfo::exists(path))
        return false;
    return QFile::permissions(path) == PrivateFile || QFile::setPermissions(path, PrivateFile);
}

void EkPaths::tightenAppFolder()
{
    const QString root = QDir::fromNativeSeparators(appRoot());
    if (!QFileInfo(root).isDir())
        return;
    QFile::setPermissions(root, PrivateFolder);
    // Without the Subdirectories flag the walk stays one level deep; links are left out because a
    // permission change would reach their targets.
    QDirIterator folders(root, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks);
    while (folders.hasNext())
        QFile::setPermissions(folders.next(), PrivateFolder);
    for (const QString &name : { QStringLiteral("config"), QStringLiteral("log") }) {
        QDirIterator files(root + QLatin1Char('/') + name, QDir::Files | QDir::Hidden | QDir::NoSymLinks);
        while (files.hasNext())
            makePrivateFile(files.next());
    }
}

EKSDK_END_NAMESPACE
