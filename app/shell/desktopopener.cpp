#include "desktopopener.h"

#include "mymessagebox.h"
#include "shellplatform.h"
#include "utils.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QSet>

namespace {

// Suffixes of what desktops start instead of showing: entries, scripts and programs of every
// platform a colleague may send from, packages, repositories and launch files that install or
// start programs (add-ons of browsers, office suites, editors and virtual machines; Windows app
// packages and ClickOnce manifests; remote-session files that connect at once), shortcuts to
// addresses, and pages whose scripts run in a browser with access to local files.
const QSet<QString> &runnableSuffixes()
{
    static const QSet<QString> suffixes { QStringLiteral("desktop"), QStringLiteral("sh"), QStringLiteral("bash"),
        QStringLiteral("zsh"), QStringLiteral("ksh"), QStringLiteral("csh"), QStringLiteral("tcsh"),
        QStringLiteral("fish"), QStringLiteral("command"), QStringLiteral("run"), QStringLiteral("bin"),
        QStringLiteral("appimage"), QStringLiteral("py"), QStringLiteral("pyw"), QStringLiteral("pyc"),
        QStringLiteral("pl"), QStringLiteral("rb"), QStringLiteral("php"), QStringLiteral("lua"), QStringLiteral("tcl"),
        QStringLiteral("js"), QStringLiteral("jse"), QStringLiteral("jar"), QStringLiteral("exe"),
        QStringLiteral("com"), QStringLiteral("bat"), QStringLiteral("cmd"), QStringLiteral("msi"),
        QStringLiteral("scr"), QStringLiteral("pif"), QStringLiteral("ps1"), QStringLiteral("vbs"),
        QStringLiteral("vbe"), QStringLiteral("wsf"), QStringLiteral("hta"), QStringLiteral("lnk"),
        QStringLiteral("reg"), QStringLiteral("jnlp"), QStringLiteral("flatpakref"), QStringLiteral("deb"),
        QStringLiteral("pyz"), QStringLiteral("msp"), QStringLiteral("html"), QStringLiteral("htm"),
        QStringLiteral("xhtml"), QStringLiteral("svg"), QStringLiteral("svgz"), QStringLiteral("flatpakrepo"),
        QStringLiteral("rpm"), QStringLiteral("snap"), QStringLiteral("mht"), QStringLiteral("mhtml"),
        QStringLiteral("url"), QStringLiteral("flatpak"), QStringLiteral("xdgapp"), QStringLiteral("udeb"),
        QStringLiteral("spm"), QStringLiteral("xpi"), QStringLiteral("oxt"), QStringLiteral("crx"),
        QStringLiteral("vsix"), QStringLiteral("msix"), QStringLiteral("appx"), QStringLiteral("ica"),
        QStringLiteral("rdp"), QStringLiteral("application"), QStringLiteral("vbox-extpack"), QStringLiteral("ymp"),
        QStringLiteral("cjs"), QStringLiteral("mjs"), QStringLiteral("webloc"), QStringLiteral("appref-ms") };
    return suffixes;
}

bool runnableKind(const QMimeType &type)
{
    static const char *const kinds[] = { "application/x-executable", "application/x-pie-executable",
        "application/x-sharedlib", "application/x-shellscript", "application/x-desktop",
        "application/x-ms-dos-executable", "application/x-msdownload", "application/x-msi", "application/x-ms-shortcut",
        "application/x-java-archive", "application/java-archive", "text/x-python", "text/x-python3",
        "application/x-perl", "application/x-ruby", "application/x-php", "application/vnd.appimage",
        "application/x-appimage", "application/x-java-jnlp-file", "application/vnd.flatpak", "application/vnd.flatpak.ref",
        "application/vnd.debian.binary-package", "application/x-ms-patch", "text/html", "application/xhtml+xml",
        "image/svg+xml", "application/vnd.flatpak.repo", "application/x-rpm", "application/vnd.snap",
        "application/x-mimearchive", "application/x-mswinurl", "application/x-xpinstall",
        "application/vnd.openofficeorg.extension", "application/x-ica",
        // Archives that unpack by running, bytecode, scripts and their interpreters' kinds,
        // compressed drawings, interface descriptions and help files that run scripts, installers.
        "application/x-shar", "application/x-python-bytecode", "application/x-java", "text/tcl", "application/x-csh",
        "application/javascript", "text/vbscript", "text/x-ms-regedit", "image/svg+xml-compressed",
        "application/vnd.mozilla.xul+xml", "application/vnd.ms-htmlhelp", "application/winhlp",
        "application/vnd.android.package-archive", "application/vnd.symbian.install", "application/x-source-rpm",
        "application/x-iso9660-appimage", "text/vnd.sun.j2me.app-descriptor",
        // Documents whose macros run when opened.
        "application/vnd.ms-word.document.macroEnabled.12", "application/vnd.ms-word.template.macroEnabled.12",
        "application/vnd.ms-excel.sheet.macroEnabled.12", "application/vnd.ms-excel.sheet.binary.macroEnabled.12",
        "application/vnd.ms-excel.template.macroEnabled.12", "application/vnd.ms-excel.addin.macroEnabled.12",
        "application/vnd.ms-powerpoint.presentation.macroEnabled.12",
        "application/vnd.ms-powerpoint.slideshow.macroEnabled.12",
        "application/vnd.ms-powerpoint.template.macroEnabled.12",
        "application/vnd.ms-powerpoint.addin.macroEnabled.12", "application/vnd.ms-powerpoint.slide.macroEnabled.12",
        "application/vnd.ms-visio.drawing.macroEnabled.main+xml",
        "application/vnd.ms-visio.stencil.macroEnabled.main+xml",
        "application/vnd.ms-visio.template.macroEnabled.main+xml",
        // Lists of addresses that a player, downloader or reader fetches at once: playlists,
        // torrents and metalinks, media links, channel and news-download files, feed lists, VPN
        // settings that connect.
        "audio/x-mpegurl", "application/vnd.apple.mpegurl", "video/vnd.mpegurl", "audio/x-scpls",
        "application/xspf+xml", "audio/x-ms-asx", "application/vnd.ms-wpl", "application/ram", "application/smil+xml",
        "application/x-bittorrent", "application/metalink+xml", "application/metalink4+xml",
        "application/x-quicktime-media-link", "application/x-netshow-channel", "application/x-nzb",
        "audio/x-amzxml", "text/x-opml+xml", "application/x-cisco-vpn-settings" };
    for (const char *kind : kinds) {
        if (type.inherits(QLatin1String(kind)))
            return true;
    }
    return false;
}

// Whether any kind the desktop's database gives the name runs or fetches: a name that several
// kinds claim ("*.m3u", "*.asx") is read as each of them.
bool runnableName(const QString &name)
{
    for (const QMimeType &type : QMimeDatabase().mimeTypesForFileName(name)) {
        if (runnableKind(type))
            return true;
    }
    return false;
}

// Where a desktop entry's first group header must come: its comments and blank lines before it.
const int kDesktopEntryHeadBytes = 4096;

// A desktop entry's text: after an optional byte order mark, blank lines and "#" comments, the
// group that launchers read.
bool desktopEntryStart(QByteArray head)
{
    if (head.startsWith("\xef\xbb\xbf"))
        head.remove(0, 3);
    for (const QByteArray &line : head.split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith('#'))
            continue;
        return trimmed == "[Desktop Entry]" || trimmed == "[KDE Desktop Entry]";
    }
    return false;
}

// What the file is, whatever the name says: a script's "#!" line, a program's ELF header, a
// desktop entry.
bool runnableStart(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(kDesktopEntryHeadBytes);
    return head.startsWith("#!") || head.startsWith(QByteArray("\x7f" "ELF", 4)) || desktopEntryStart(head);
}

// The name as the desktop reads it: dots and blanks at its end count for nothing
// ("tool.desktop." is a desktop entry).
QString readName(const QFileInfo &file)
{
    QString name = file.fileName();
    while (!name.isEmpty() && (name.endsWith(QLatin1Char('.')) || name.back().isSpace()))
        name.chop(1);
    return name;
}

QString suffixOf(const QFileInfo &file)
{
    return QFileInfo(readName(file)).suffix().toLower();
}

bool askWithMessageBox(const QString &fileName)
{
    // The name as it is: a right-to-left override in it would turn the rest of the question round.
    const QString text = QStringLiteral("“%1”是程序或脚本，打开它会在本机运行。确定要打开吗？")
                             .arg(Utils::getInstance()->shownFileName(fileName));
    return MyMessageBox::question(nullptr, QStringLiteral("提示"), text, QMessageBox::Ok | QMessageBox::Cancel,
               QMessageBox::Cancel)
        == QMessageBox::Ok;
}

DesktopOpener::Question &question()
{
    static DesktopOpener::Question asked = askWithMessageBox;
    return asked;
}

} // namespace

bool DesktopOpener::runsWhenOpened(const QString &path)
{
    const QFileInfo file(path);
    if (!file.exists() || file.isDir())
        return false;
    const QFileDevice::Permissions executable = QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    if (file.permissions() & executable)
        return true;
    if (runnableSuffixes().contains(suffixOf(file)) || runnableName(readName(file)))
        return true;
    return runnableStart(path) || runnableKind(QMimeDatabase().mimeTypeForFile(file));
}

DesktopOpener::Result DesktopOpener::openFile(const QString &path)
{
    const QFileInfo file(path);
    if (path.isEmpty() || !file.exists())
        return Failed;
    if (runsWhenOpened(path) && !question()(file.fileName()))
        return Declined;
    return handOver(file);
}

DesktopOpener::Result DesktopOpener::openOwnPage(const QString &path)
{
    const QFileInfo file(path);
    return path.isEmpty() || !file.isFile() ? Failed : handOver(file);
}

DesktopOpener::Result DesktopOpener::handOver(const QFileInfo &file)
{
    return ShellPlatform::openUrl(QUrl::fromLocalFile(file.absoluteFilePath())) ? Opened : Failed;
}

bool DesktopOpener::openWeb(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return false;
    return ShellPlatform::openUrl(url);
}

void DesktopOpener::setQuestion(Question asked)
{
    question() = asked ? std::move(asked) : Question(askWithMessageBox);
}
