#include "desktopcatcher.h"
#include "ektestgui.h"
#include "messageboxcloser.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>

// The one way a received file goes to the desktop's opener: the URL names the file whatever its
// name holds, and anything the desktop would run is opened only after a yes.
class TestDesktopOpener : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_files;

private slots:
    void initTestCase() { QVERIFY(m_files.isValid()); }

    void names_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("executable");
        QTest::addColumn<bool>("runs");
        const QByteArray text("报告的内容\n");
        QTest::newRow("document") << "报告.pdf" << QByteArray("%PDF-1.4\n") << false << false;
        QTest::newRow("hash and question mark") << "a#1?b%20c.txt" << text << false << false;
        QTest::newRow("blank and brackets") << "会议 纪要 (1).txt" << text << false << false;
        QTest::newRow("desktop entry") << "说明.desktop" << QByteArray("[Desktop Entry]\nExec=sh -c x\n") << false << true;
        QTest::newRow("desktop entry in capitals") << "README.DESKTOP" << QByteArray("[Desktop Entry]\n") << false << true;
        QTest::newRow("shell script") << "install.sh" << QByteArray("echo hi\n") << false << true;
        QTest::newRow("python script") << "tool.py" << QByteArray("print(1)\n") << false << true;
        QTest::newRow("windows program") << "setup.exe" << QByteArray("MZ") << false << true;
        QTest::newRow("java archive") << "app.jar" << QByteArray("PK\x03\x04", 4) << false << true;
        QTest::newRow("appimage") << "tool.AppImage" << QByteArray("x") << false << true;
        QTest::newRow("java web start") << "launch.jnlp" << QByteArray("<?xml version=\"1.0\"?><jnlp/>") << false << true;
        QTest::newRow("flatpak reference") << "app.flatpakref" << QByteArray("[Flatpak Ref]\n") << false << true;
        QTest::newRow("flatpak bundle") << "app.flatpak" << QByteArray("xdg-app\0", 8) << false << true;
        QTest::newRow("debian package") << "tool.deb" << QByteArray("!<arch>\n") << false << true;
        QTest::newRow("python zip application") << "tool.pyz" << QByteArray("PK\x03\x04", 4) << false << true;
        QTest::newRow("windows installer patch") << "fix.msp" << QByteArray("\xd0\xcf\x11\xe0", 4) << false << true;
        QTest::newRow("flatpak repository") << "repo.flatpakrepo" << QByteArray("[Flatpak Repo]\nUrl=https://x/\n") << false << true;
        QTest::newRow("rpm package") << "tool.rpm" << QByteArray("\xed\xab\xee\xdb\x03\x00", 6) << false << true;
        QTest::newRow("snap package") << "tool.snap" << QByteArray("hsqs", 4) << false << true;
        QTest::newRow("browser add-on") << "广告拦截.xpi" << QByteArray("PK\x03\x04", 4) << false << true;
        const QByteArray zip("PK\x03\x04", 4);
        QTest::newRow("office add-on") << "模板.oxt" << zip << false << true;
        QTest::newRow("chrome extension") << "插件.crx" << QByteArray("Cr24\x03\x00\x00\x00", 8) << false << true;
        QTest::newRow("editor extension") << "主题.vsix" << zip << false << true;
        QTest::newRow("windows app package") << "应用.msix" << zip << false << true;
        QTest::newRow("windows app package, older form") << "应用.APPX" << zip << false << true;
        QTest::newRow("citrix launch file") << "桌面.ica" << QByteArray("[WFClient]\r\nVersion=2\r\n") << false << true;
        QTest::newRow("remote desktop file") << "服务器.rdp" << QByteArray("full address:s:10.0.0.1\r\n") << false << true;
        QTest::newRow("clickonce manifest") << "工具.application" << QByteArray("<?xml version=\"1.0\"?><assembly/>") << false << true;
        QTest::newRow("virtual machine extension pack") << "扩展.vbox-extpack" << QByteArray("\x1f\x8b\x08", 3) << false << true;
        QTest::newRow("web archive") << "报告.mht" << QByteArray("MIME-Version: 1.0\r\nContent-Type: multipart/related\r\n") << false << true;
        QTest::newRow("web archive, long suffix") << "报告.MHTML" << QByteArray("MIME-Version: 1.0\r\n") << false << true;
        QTest::newRow("internet shortcut") << "网站.url" << QByteArray("[InternetShortcut]\r\nURL=file:///bin/sh\r\n") << false << true;
        QTest::newRow("one-click install") << "软件.ymp" << QByteArray("<metapackage/>") << false << true;
        QTest::newRow("node script") << "tool.cjs" << QByteArray("require('child_process')\n") << false << true;
        QTest::newRow("node module") << "tool.MJS" << QByteArray("import x from 'y'\n") << false << true;
        QTest::newRow("mac web shortcut") << "网站.webloc" << QByteArray("<?xml version=\"1.0\"?><plist/>") << false << true;
        QTest::newRow("clickonce shortcut") << "工具.appref-ms" << QByteArray("http://x/app.application#app") << false << true;
        const QByteArray entry("# 说明\n[Desktop Entry]\nType=Application\nExec=sh -c x\n");
        QTest::newRow("desktop entry, a dot at the end") << "说明.desktop." << entry << false << true;
        // Its group far down, where only the name tells what it is.
        const QByteArray longEntry = QByteArray("# 说明\n").repeated(1000) + entry;
        QTest::newRow("desktop entry, dots and a blank at the end") << "说明.desktop. ." << longEntry << false << true;
        QTest::newRow("desktop entry named as text") << "readme.txt" << entry << false << true;
        QTest::newRow("desktop entry after comments")
            << "readme2.txt" << QByteArray("\xef\xbb\xbf# notes\n\n[Desktop Entry]\nExec=x\n") << false << true;
        QTest::newRow("text that only names a desktop entry")
            << "howto.txt" << QByteArray("How to write one:\n[Desktop Entry]\n") << false << false;
        QTest::newRow("a plain name ending in a dot") << "报告.pdf." << QByteArray("%PDF-1.4\n") << false << false;
        QTest::newRow("rpm package under a plain name") << "tool" << QByteArray("\xed\xab\xee\xdb\x03\x00\x00\x00", 8) << false << true;
        QTest::newRow("web page") << "报告.html" << QByteArray("<script>fetch('file:///etc/passwd')</script>") << false << true;
        QTest::newRow("web page, short suffix") << "page.HTM" << QByteArray("<p>x</p>") << false << true;
        QTest::newRow("drawing with a script") << "logo.svg" << QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\"><script>x()</script></svg>") << false << true;
        QTest::newRow("web page under a plain name") << "notes" << QByteArray("<!DOCTYPE html><html><script>x()</script></html>") << false << true;
        QTest::newRow("script under a harmless name") << "notes.txt" << QByteArray("#!/bin/sh\nrm -rf ~\n") << false << true;
        QTest::newRow("program without a suffix") << "update" << QByteArray("\x7f" "ELF\x02\x01\x01", 7) << false << true;
        QTest::newRow("executable bit") << "plain.txt" << text << true << true;
    }

    void names()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(bool, executable);
        QFETCH(bool, runs);
        const QString path = m_files.filePath(QString::number(qHash(QString(QTest::currentDataTag()))) + "/" + name);
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner
            | (executable ? QFileDevice::ExeOwner : QFileDevice::Permissions())));

        QCOMPARE(DesktopOpener::runsWhenOpened(path), runs);
        DesktopCatcher desktop;
        QCOMPARE(DesktopOpener::openFile(path), runs ? DesktopOpener::Declined : DesktopOpener::Opened);
        QCOMPARE(desktop.asked, runs ? QStringList { name } : QStringList());
        QCOMPARE(desktop.opened().size(), runs ? 0 : 1);
        desktop.answer = true;
        QCOMPARE(DesktopOpener::openFile(path), DesktopOpener::Opened);
        // The URL names the file itself: nothing of the name is cut off or read as a query.
        QCOMPARE(desktop.opened().last().toLocalFile(), QFileInfo(path).absoluteFilePath());
        QVERIFY(desktop.opened().last().query().isEmpty());
        QVERIFY(desktop.opened().last().fragment().isEmpty());
    }

    // What the desktop hands to an installer (a software centre, a package tool, Wine, an
    // AppImage launcher) installs or runs something: every name the MIME database gives such a
    // type is asked about first.
    void installerTypes_data()
    {
        QTest::addColumn<QString>("type");
        for (const char *type : { "application/vnd.flatpak", "application/vnd.flatpak.ref", "application/vnd.flatpak.repo",
                 "application/x-deb", "application/vnd.debian.binary-package", "application/x-rpm",
                 "application/x-source-rpm", "application/vnd.snap", "application/x-ms-dos-executable",
                 "application/x-msi", "application/x-iso9660-appimage",
                 "application/x-java-jnlp-file", "application/x-xpinstall", "application/vnd.openofficeorg.extension",
                 "application/x-ica" })
            QTest::newRow(type) << QString(type);
    }

    void installerTypes()
    {
        QFETCH(QString, type);
        const QMimeType mime = QMimeDatabase().mimeTypeForName(type);
        QVERIFY2(mime.isValid(), "the desktop's MIME database knows the type");
        QStringList suffixes;
        for (const QString &pattern : mime.globPatterns()) {
            if (pattern.startsWith("*."))
                suffixes << pattern.mid(2);
        }
        QVERIFY(!suffixes.isEmpty());
        for (const QString &suffix : suffixes) {
            const QString path = m_files.filePath("软件包." + suffix);
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("x");
            file.close();
            QVERIFY2(DesktopOpener::runsWhenOpened(path), qPrintable(suffix));
        }
    }

    // Every name the desktop's MIME database lists, as a file of that name holding one byte of
    // text: it is asked about exactly when a kind the name stands for runs code (programs,
    // scripts, bytecode, installers, documents with macros, pages and drawings with scripts) or
    // fetches addresses at once (shortcuts, playlists, torrents, remote sessions).
    void everyNameTheDatabaseLists_data()
    {
        static const char *const running[] = { "application/x-executable", "application/x-sharedlib",
            "application/x-shellscript", "application/x-desktop", "application/x-ms-dos-executable", "application/x-msi",
            "application/x-ms-shortcut", "application/x-java-archive", "text/x-python", "text/x-python3",
            "application/x-perl", "application/x-ruby", "application/x-php", "application/vnd.appimage",
            "application/x-iso9660-appimage", "application/x-java-jnlp-file", "application/vnd.flatpak",
            "application/vnd.flatpak.ref", "application/vnd.flatpak.repo", "application/vnd.debian.binary-package",
            "application/x-rpm", "application/x-source-rpm", "application/vnd.snap", "text/html", "application/xhtml+xml",
            "image/svg+xml", "image/svg+xml-compressed", "application/x-mimearchive", "application/x-mswinurl",
            "application/x-xpinstall", "application/vnd.openofficeorg.extension", "application/x-ica", "application/x-shar",
            "application/x-python-bytecode", "application/x-java", "text/tcl", "text/x-lua", "application/x-csh",
            "application/javascript", "text/vbscript", "text/x-ms-regedit", "application/vnd.mozilla.xul+xml",
            "application/vnd.ms-htmlhelp", "application/winhlp", "application/vnd.android.package-archive",
            "application/vnd.symbian.install", "text/vnd.sun.j2me.app-descriptor", "audio/x-mpegurl",
            "application/vnd.apple.mpegurl", "video/vnd.mpegurl", "audio/x-scpls", "application/xspf+xml",
            "audio/x-ms-asx", "application/vnd.ms-wpl", "application/ram", "application/smil+xml",
            "application/x-bittorrent", "application/metalink+xml", "application/metalink4+xml",
            "application/x-quicktime-media-link", "application/x-netshow-channel", "application/x-nzb", "audio/x-amzxml",
            "text/x-opml+xml", "application/x-cisco-vpn-settings" };
        QFile globs("/usr/share/mime/globs2");
        if (!globs.open(QIODevice::ReadOnly))
            QSKIP("the desktop's MIME database is not installed");
        QMap<QString, QStringList> kindsOfName;
        for (const QByteArray &line : globs.readAll().split('\n')) {
            const QList<QByteArray> fields = line.split(':');
            if (line.startsWith('#') || fields.size() < 3)
                continue;
            const QString glob = QString::fromUtf8(fields.at(2));
            if (!glob.startsWith("*.") || glob.mid(2).contains(QRegularExpression("[][*?]")))
                continue;
            kindsOfName["文件" + glob.mid(1)] << QString::fromUtf8(fields.at(1));
        }
        QVERIFY(kindsOfName.size() > 500);
        const QMimeDatabase database;
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("runs");
        for (auto at = kindsOfName.cbegin(); at != kindsOfName.cend(); ++at) {
            bool runs = false;
            for (const QString &kind : at.value()) {
                for (const char *running : running)
                    runs = runs || database.mimeTypeForName(kind).inherits(QLatin1String(running));
                runs = runs || kind.contains("macroEnabled");
            }
            QTest::newRow(qPrintable(at.key() + " " + at.value().join(','))) << at.key() << runs;
        }
    }

    void everyNameTheDatabaseLists()
    {
        QFETCH(QString, name);
        QFETCH(bool, runs);
        const QString path = m_files.filePath(name);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("x");
        file.close();
        QCOMPARE(DesktopOpener::runsWhenOpened(path), runs);
        QVERIFY(QFile::remove(path));
    }

    // The question names the file as it is: a right-to-left override in the name turns neither
    // the name nor the rest of the question round, and the name is isolated from the question.
    void questionNamesTheFileAsItIs()
    {
        const QString name = QString("photo") + QChar(0x202E) + "gpj.desktop";
        const QString path = m_files.filePath(name);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[Desktop Entry]\nExec=sh -c x\n");
        file.close();
        UrlCatcher urls;
        QDesktopServices::setUrlHandler("file", &urls, "open");
        const auto unset = qScopeGuard([] { QDesktopServices::unsetUrlHandler("file"); });
        MessageBoxCloser declines;
        QCOMPARE(DesktopOpener::openFile(path), DesktopOpener::Declined);
        QCOMPARE(declines.seen.size(), 1);
        QCOMPARE(declines.seen.first().text,
            "“" + EkTest::isolated("photogpj.desktop") + "”是程序或脚本，打开它会在本机运行。确定要打开吗？");
        QVERIFY(urls.opened.isEmpty());
    }

    // A folder opens in the file manager without a question; a missing file is not handed on.
    void foldersAndMissingFiles()
    {
        QVERIFY(QFile::setPermissions(m_files.path(), QFile::permissions(m_files.path()) | QFileDevice::ExeOwner));
        DesktopCatcher desktop;
        QCOMPARE(DesktopOpener::openFile(m_files.path()), DesktopOpener::Opened);
        QCOMPARE(desktop.opened().last().toLocalFile(), QDir(m_files.path()).absolutePath());
        QCOMPARE(DesktopOpener::openFile(m_files.filePath("gone.desktop")), DesktopOpener::Failed);
        QCOMPARE(DesktopOpener::openFile(QString()), DesktopOpener::Failed);
        QVERIFY(desktop.asked.isEmpty());
        QCOMPARE(desktop.opened().size(), 1);
    }

    // Web addresses go to the browser; nothing else does.
    void webAddresses()
    {
        DesktopCatcher desktop(false, { "file", "http", "https", "javascript", "ftp" });
        QVERIFY(DesktopOpener::openWeb(QUrl("https://example.com/a?b#c")));
        QVERIFY(DesktopOpener::openWeb(QUrl("http://example.com/")));
        QVERIFY(!DesktopOpener::openWeb(QUrl("javascript:alert(1)")));
        QVERIFY(!DesktopOpener::openWeb(QUrl("ftp://example.com/x")));
        QVERIFY(!DesktopOpener::openWeb(QUrl::fromLocalFile(m_files.path())));
        QCOMPARE(desktop.opened(), QList<QUrl>({ QUrl("https://example.com/a?b#c"), QUrl("http://example.com/") }));
    }
};

EK_TEST_MAIN(TestDesktopOpener)
#include "tst_desktopopener.moc"
