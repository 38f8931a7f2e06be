/*
 * Carries out the program's dealings with the desktop through Qt, D-Bus, xcb and the file system,
 * keeping no state between calls. The methods are static, and the acting ones share small helpers:
 * startBeside resolves its program through besideProgram, and the auto-start methods use one entry
 * path, so that autoStartRegistered looks where setAutoStart writes. Those that ask for the
 * program's folder, file path or platform name need the application object to exist.
 */
#include "shellplatform.h"

#include "ekpaths.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDesktopServices>
#include <QDBusMessage>
#include <QDBusConnectionInterface>
#include <QDBusConnection>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSaveFile>
#include <QProcess>
#include <QStandardPaths>
#include <QSystemTrayIcon>

#include <xcb/xcb.h>

const char *const ShellPlatform::ProgramName = "ekvo";
const char *const ShellPlatform::LauncherName = "ekvo-launcher";
const char *const ShellPlatform::AccelerationName = "ekvo-accel";

QString ShellPlatform::singleInstanceName(const QString &programFileName)
{
    const QByteArray dataFolder = QFile::encodeName(EKSDK_NAMESPACE::EkPaths::appRoot());
    // Sixteen hex digits of the hash keep the name short, as socket paths are limited to roughly a
    // hundred bytes, and free of separators whatever the folder is called. The same folder gives
    // the same tag, which is how a second start finds the first.
    const QString tag
        = QString::fromLatin1(QCryptographicHash::hash(dataFolder, QCryptographicHash::Sha1).toHex().left(16));
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // Without a runtime folder of the user's own the name has no path, so the user name goes in to
    // keep users apart.
    if (runtime.isEmpty())
        return QStringLiteral("%1-%2-%3").arg(programFileName, QString::fromLatin1(qgetenv("USER")), tag);
    return QStringLiteral("%1/%2-%3").arg(runtime, programFileName, tag);
}

QString ShellPlatform::besideProgram(const QString &fileName)
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + fileName;
}

bool ShellPlatform::startBeside(const QString &fileName, const QStringList &arguments)
{
    // The child starts in this process's current folder, so relative paths among the arguments
    // keep their meaning.
    return QProcess::startDetached(besideProgram(fileName), arguments, QDir::currentPath());
}

bool ShellPlatform::openUrl(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

bool ShellPlatform::showInFolder(const QString &localPath)
{
    const QFileInfo info(localPath);
    if (localPath.isEmpty() || !info.exists())
        return false;
    const QString service = QStringLiteral("org.freedesktop.FileManager1");
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Only a service already running counts as registered; one that D-Bus could merely activate
    // leads to the fallback below.
    if (bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(service)) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            service, QStringLiteral("/org/freedesktop/FileManager1"), service, QStringLiteral("ShowItems"));
        // ShowItems takes a list of file URLs and a startup id, in that order.
        call << QStringList { QUrl::fromLocalFile(info.absoluteFilePath()).toString() } << QString();
        // send queues the message without waiting for a reply, so true means it was handed over,
        // not that a window opened.
        if (bus.send(call))
            return true;
    }
    // Without a file manager service the desktop's opener shows the folder.
    const QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
    return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

bool ShellPlatform::trayAvailable()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

bool ShellPlatform::compositorRunning()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return false;
    int screen = 0;
    // xcb_connect returns an object even when it fails, so the error is tested separately and the
    // connection is released on both paths.
    xcb_connection_t *connection = xcb_connect(nullptr, &screen);
    bool running = false;
    if (!xcb_connection_has_error(connection)) {
        // By X convention a compositing manager owns a selection named after its screen: screen 0
        // gives "_NET_WM_CM_S0".
        const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
        // The 1 asks for the atom only if it exists. XCB_ATOM_NONE then means that no client has
        // named it, so no manager can own it.
        xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 1, quint16(name.size()), name.constData()), nullptr);
        if (atom && atom->atom != XCB_ATOM_NONE) {
            xcb_get_selection_owner_reply_t *owner
                = xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
            running = owner && owner->owner != XCB_WINDOW_NONE;
            // xcb replies belong to the caller and are released with free, which also accepts
            // null.
            free(owner);
        }
        free(atom);
    }
    xcb_disconnect(connection);
    return running;
}

QString ShellPlatform::downloadRoot()
{
    return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
}

namespace {

// One argument of a desktop entry's Exec key: quoted, with its field-code percent signs doubled,
// then escaped as the entry's string values are.
QString execArgument(const QString &argument)
{
    // The order of the two passes matters, since a reader undoes the string escapes first and the
    // quoting second. The path /a$b% becomes "/a\$b%%" with its quotes, then "/a\\$b%%"; a single
    // backslash in a path ends up as four.
    QString quoted;
    for (const QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        else if (c == QLatin1Char('%'))
            quoted += QLatin1Char('%');
        quoted += c;
    }
    quoted = QLatin1Char('"') + quoted + QLatin1Char('"');
    QString escaped;
    for (const QChar c : quoted) {
        if (c == QLatin1Char('\\'))
            escaped += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n'))
            escaped += QStringLiteral("\\n");
        else if (c == QLatin1Char('\t'))
            escaped += QStringLiteral("\\t");
        else if (c == QLatin1Char('\r'))
            escaped += QStringLiteral("\\r");
        else
            escaped += c;
    }
    return escaped;
}

} // namespace

QString ShellPlatform::autoStartEntryPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/autostart/ekvo.desktop");
}

bool ShellPlatform::autoStartRegistered()
{
    const QFileInfo entry(autoStartEntryPath());
    return entry.isFile() && entry.size() > 0;
}

QByteArray ShellPlatform::autoStartEntry(const QString &program)
{
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=Ekvo\n"
                                        "Exec=%1\n"
                                        "Terminal=false\n"
                                        "X-GNOME-Autostart-enabled=true\n")
                             .arg(execArgument(program));
    return text.toUtf8();
}

bool ShellPlatform::setAutoStart(bool on)
{
    const QString path = autoStartEntryPath();
    // Switching off an entry that is not there counts as success.
    if (!on)
        return !QFile::exists(path) || QFile::remove(path);
    // QSaveFile does not create folders, and a new profile may have no autostart folder yet.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    // The text goes to a temporary file that replaces the entry only on commit, so a failure
    // leaves the earlier entry as it was. commit also reports an earlier write error, so write's
    // result is not needed.
    QSaveFile entry(path);
    if (!entry.open(QIODevice::WriteOnly))
        return false;
    entry.write(autoStartEntry(QCoreApplication::applicationFilePath()));
    return entry.commit();
}

QString ShellPlatform::defaultServerHost()
{
    return QStringLiteral("im.ekvo.com");
}

// This deployment has no update site: no version file is asked for unless ekvologin.xml names
// one (updateAddress). Its web sites carry reserved names that never resolve.
QString ShellPlatform::updateBaseAddress()
{
    return QString();
}

QUrl ShellPlatform::productSiteUrl()
{
    return QUrl(QStringLiteral("http://www.ekvo.invalid/"));
}
