/*
 * Checks the text, date and picture helpers of the Utils singleton, the Clipboard type,
 * UserPicImageProvider and the shell's start and end, all under Qt Test. Most cases come in pairs:
 * a slot ending in _data fills a table, and the slot of the same name runs once per row and
 * fetches the columns by name. Resources are registered before the first case, because the icon
 * and style sheet cases read paths that begin with ":/". Qt Test runs the slots in the order they
 * are declared, and that matters at the end: the last case stops the shared worker threads, so a
 * case that needs them has to stand before it.
 */
#include "cdatabase.h"
#include "clipboard.h"
#include "datamanager.h"
#include "emptablemodel.h"
#include "mergetask.h"
#include "runningtasks.h"
#include "ektestgui.h"
#include "shellstartup.h"
#include "shellteardown.h"
#include "threadsingleton.h"
#include "userpicimageprovider.h"
#include "utils.h"

#include <QBitmap>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QClipboard>
#include <QMimeData>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <atomic>

// Text, date and picture helpers of Utils, the clipboard type and the own-picture provider.
class TestShellUtils : public QObject
{
    Q_OBJECT

private:
    Utils *utils() { return Utils::getInstance(); }

    // Returns the path it was given so that a call can stand inside an expression. The QFile
    // closes when it leaves scope, so the bytes are written out before the caller opens the path.
    // An existing file is overwritten.
    static QString writeFile(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return path;
    }

    // A real PNG made by Qt's own encoder, so its signature is genuine whatever file name the
    // bytes are later stored under. The size of 4 by 4 is what clipboardPictures expects to read
    // back.
    static QByteArray pngBytes()
    {
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::red);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        // The format is named because a buffer has no file name whose suffix could tell it.
        image.save(&buffer, "PNG");
        return bytes;
    }

private slots:
    // Runs once before all other cases. Without it the icon paths and the style sheet under ":/"
    // could not be opened.
    void initTestCase() { ShellStartup::registerResources(); }

    // Qt's own dialogs speak the program's language: the file dialog's labels and buttons.
    void qtDialogsInChinese()
    {
        QVERIFY(ShellStartup::installQtTranslations());
        // The second call must succeed too: installing the translations again is allowed and still
        // reports success.
        QVERIFY(ShellStartup::installQtTranslations());
        // Built after the translations are installed, since the dialog takes its texts while it is
        // being set up.
        QFileDialog dialog(nullptr, QString(), QDir::tempPath());
        // A native dialog has no Qt child widgets, so the lookups by object name below would find
        // nothing. Qt wants this option set before other properties of the dialog are changed.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        // Object names that Qt itself gives to the labels inside its file dialog, not names from
        // this program. If a Qt version renamed them, the check below would fail with the missing
        // name as its message.
        const QStringList names { "lookInLabel", "fileNameLabel", "fileTypeLabel" };
        for (const QString &name : names) {
            auto *label = dialog.findChild<QLabel *>(name);
            QVERIFY2(label, qPrintable(name));
            // One character from the common Chinese range is enough; the exact wording is left to
            // Qt's translation.
            QVERIFY2(label->text().contains(QRegularExpression("[\\x{4e00}-\\x{9fa5}]")), qPrintable(label->text()));
        }
        QDialogButtonBox *buttons = dialog.findChild<QDialogButtonBox *>();
        QCOMPARE(buttons->button(QDialogButtonBox::Cancel)->text(), QString("取消"));
    }

    // The column types here must be the same as those in the QFETCH lines of the slot below, as Qt
    // Test stops on a mismatch. The same holds for the other tables.
    void simplifiedPhone_data()
    {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("digits");
        // The leading "+86" goes first, then everything that is no digit: "+86 138-0013-8000"
        // becomes 13800138000.
        QTest::newRow("+86 with blanks and hyphens") << "+86 138-0013-8000"
                                                     << "13800138000";
        // Only the form with a plus counts as a country prefix. The digits 0086 stay, so the
        // result has 15 digits instead of 11.
        QTest::newRow("zeros instead of plus") << "0086 138 0013 8000"
                                               << "008613800138000";
        QTest::newRow("area code in brackets") << "(010) 8888-6666"
                                               << "01088886666";
        QTest::newRow("+86 only at the start") << "86+13800138000"
                                               << "8613800138000";
        QTest::newRow("no digits") << "no digits"
                                   << "";
    }
    void simplifiedPhone()
    {
        QFETCH(QString, phone);
        QFETCH(QString, digits);
        QCOMPARE(utils()->simplifiedPhone(phone), digits);
    }

    // The column nullFrom is the index of the first card field that got no part of the text.
    // Fields before it hold a string, perhaps an empty one; fields from it on hold a null string.
    void parseCard_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("leading");
        QTest::addColumn<int>("nullFrom");
        QTest::newRow("three fields") << "张三:男:经理" << QStringList { "张三", "男", "经理" } << 3;
        // Splitting an empty text still gives one part, so field 0 is empty but not null and the
        // null fields begin at 1.
        QTest::newRow("empty text") << "" << QStringList { "" } << 1;
        QTest::newRow("empty parts kept") << "a::c" << QStringList { "a", "", "c" } << 3;
        // Fifteen parts for fourteen fields: "1:2" was meant as one value but fills two places,
        // each later part moves up by one, and "extra" finds no field and is dropped.
        QTest::newRow("a colon in a field shifts the rest")
            << "n:s:p:c:a:1:2:e:notes:pro:home:fax:age:nick:extra"
            << QStringList { "n", "s", "p", "c", "a", "1", "2", "e", "notes", "pro", "home", "fax", "age", "nick" }
            << 14;
    }
    void parseCard()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, leading);
        QFETCH(int, nullFrom);
        const QVariantMap card = utils()->parseCard(text);
        // All fourteen keys must be there even for a short text. The loop could not show this
        // alone, as value() also gives a null string for a key that is absent.
        QCOMPARE(card.size(), 14);
        for (int i = 0; i < Utils::CardFields.size(); ++i) {
            const QVariant value = card.value(Utils::CardFields.at(i));
            if (i < nullFrom) {
                QCOMPARE(value.toString(), leading.at(i));
                // Tells an empty part from a missing one, since comparing with an empty QString
                // treats null and empty as equal.
                QVERIFY(!value.toString().isNull());
            } else {
                QVERIFY2(value.toString().isNull(), qPrintable(Utils::CardFields.at(i)));
            }
        }
    }

    // Each row gives the typed text and the rich text it must become: addresses are wrapped in
    // anchors, and everything else is escaped so that it shows as typed.
    void coverLink_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("html");
        QTest::newRow("www gets a scheme") << "see www.example.com now"
                                           << "see <a href=\"http://www.example.com\">www.example.com</a> now";
        // The ampersand of the query is escaped in the href as well as in the shown text, and the
        // upper-case scheme is recognised without being changed.
        QTest::newRow("scheme kept, upper case")
            << "HTTPS://a.example.org/x?y=1&z=2"
            << "<a href=\"HTTPS://a.example.org/x?y=1&amp;z=2\">HTTPS://a.example.org/x?y=1&amp;z=2</a>";
        QTest::newRow("upper-case www") << "see WWW.EXAMPLE.COM"
                                        << "see <a href=\"http://WWW.EXAMPLE.COM\">WWW.EXAMPLE.COM</a>";
        QTest::newRow("ftp") << "ftp://files.example.org/x"
                             << "<a href=\"ftp://files.example.org/x\">ftp://files.example.org/x</a>";
        // The anchors written for the first link contain addresses themselves. They must not be
        // matched again when the second link is handled.
        QTest::newRow("two links, mark-up not wrapped again")
            << "a http://x.com and https://y.org"
            << "a <a href=\"http://x.com\">http://x.com</a> and <a href=\"https://y.org\">https://y.org</a>";
        QTest::newRow("Chinese after the address stays outside")
            << "访问www.ekvo.com查看"
            << "访问<a href=\"http://www.ekvo.com\">www.ekvo.com</a>查看";
        // The address ends before the "<", so the tag after it lands outside the anchor as escaped
        // text.
        QTest::newRow("peer mark-up is escaped")
            << "<b>hi</b> http://x.com/<script>"
            << "&lt;b&gt;hi&lt;/b&gt; <a href=\"http://x.com/\">http://x.com/</a>&lt;script&gt;";
        // The quote ends the address. If it were taken into the href, the rest of the text would
        // become an attribute of the anchor.
        QTest::newRow("a quote cannot leave the attribute")
            << "http://a.com/\"onmouseover=x"
            << "<a href=\"http://a.com/\">http://a.com/</a>&quot;onmouseover=x";
        QTest::newRow("other schemes are no links") << "javascript:alert(1) file:///etc/passwd"
                                                    << "javascript:alert(1) file:///etc/passwd";
        QTest::newRow("emoticon signs pass") << "^wx^ & ^hx^"
                                             << "^wx^ &amp; ^hx^";
    }
    void coverLink()
    {
        QFETCH(QString, text);
        QFETCH(QString, html);
        // Rewrites its argument in place, so the fetched variable holds the result from here on.
        utils()->coverLink(text);
        QCOMPARE(text, html);
    }

    // Links and emoticons in one pass over the escaped text: a sign inside a link stays part of
    // the address, peer mark-up shows as typed.
    void messageMarkup_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("preview");
        const QString smile = "<img src = \":/qml/ekvo/components/images/face/face_1.png\">";
        // The sign ^wx^ belongs to the address here, so neither result replaces it. The next row
        // has the same sign outside the address, where both do.
        QTest::newRow("emoticon inside a link") << "http://a.com/^wx^x"
                                                << "<a href=\"http://a.com/^wx^x\">http://a.com/^wx^x</a>"
                                                << "http://a.com/^wx^x";
        QTest::newRow("emoticons around a link")
            << "^wx^http://a.com/ ^wx^" << smile + "<a href=\"http://a.com/\">http://a.com/</a> " + smile
            << "[微笑]http://a.com/ [微笑]";
        QTest::newRow("picture tag of a peer")
            << "<img src=\"http://127.0.0.1:1/x.png\">hi"
            << "&lt;img src=&quot;<a href=\"http://127.0.0.1:1/x.png\">http://127.0.0.1:1/x.png</a>&quot;&gt;hi"
            << "<img src=\"http://127.0.0.1:1/x.png\">hi";
        QTest::newRow("formatting of a peer") << "<b>x</b><font color=red>y</font>"
                                              << "&lt;b&gt;x&lt;/b&gt;&lt;font color=red&gt;y&lt;/font&gt;"
                                              << "<b>x</b><font color=red>y</font>";
        // The typed "&lt;" must show as those four characters, so its ampersand is escaped once
        // more. Unescaping it first would show "<" instead.
        QTest::newRow("an entity stays as typed") << "&lt; ^wx^" << "&amp;lt; " + smile << "&lt; [微笑]";
        QTest::newRow("plain") << "好的" << "好的" << "好的";
        QTest::newRow("quotes and an ampersand") << "say \"a & b\"" << "say &quot;a &amp; b&quot;" << "say \"a & b\"";
        QTest::newRow("address without a scheme")
            << "see WWW.a.com" << "see <a href=\"http://WWW.a.com\">WWW.a.com</a>" << "see WWW.a.com";
        QTest::newRow("address first") << "www.a.com" << "<a href=\"http://www.a.com\">www.a.com</a>" << "www.a.com";
        QTest::newRow("link alone") << "http://a.com" << "<a href=\"http://a.com\">http://a.com</a>" << "http://a.com";
    }
    void messageMarkup()
    {
        QFETCH(QString, text);
        QFETCH(QString, html);
        QFETCH(QString, preview);
        QCOMPARE(utils()->messageMarkup(text), html);
        QCOMPARE(utils()->previewText(text), preview);
    }

    // One table serves three checks; the column kind picks the method. A kind other than "email"
    // or "ip" is checked as a domain name, so a misspelt one would not be noticed as such.
    void validation_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("email") << "email"
                               << "user@example.com" << true;
        QTest::newRow("email with separators") << "email"
                                               << "a.b-c@mail.example.cn" << true;
        QTest::newRow("email upper case") << "email"
                                          << "User@example.com" << false;
        QTest::newRow("email empty") << "email"
                                     << "" << false;
        QTest::newRow("email without domain dot") << "email"
                                                  << "a@b" << false;
        QTest::newRow("ip") << "ip"
                            << "192.168.1.1" << true;
        // A zero is refused in the first and the last part but accepted in the two middle ones, as
        // this row and the next two show.
        QTest::newRow("ip 0 first") << "ip"
                                    << "0.1.1.1" << false;
        QTest::newRow("ip 0 inside") << "ip"
                                     << "1.0.0.1" << true;
        QTest::newRow("ip 0 last") << "ip"
                                   << "1.1.1.0" << false;
        QTest::newRow("ip leading zero") << "ip"
                                         << "010.1.1.1" << true;
        QTest::newRow("ip 256") << "ip"
                                << "256.1.1.1" << false;
        QTest::newRow("ip any separator") << "ip"
                                          << "1x2x3x4" << true;
        QTest::newRow("ip three parts") << "ip"
                                        << "1.2.3" << false;
        QTest::newRow("domain") << "domain"
                                << "im.ekvo.com" << true;
        QTest::newRow("domain with scheme") << "domain"
                                            << "http://im.ekvo.com" << true;
        QTest::newRow("domain address") << "domain"
                                        << "127.0.0.1" << true;
        // The full-width stop that a Chinese keyboard types is accepted in place of the ASCII dot.
        QTest::newRow("domain full-width dot") << "domain"
                                               << "im。ekvo。com" << true;
        QTest::newRow("domain upper case") << "domain"
                                           << "IM.EKVO.COM" << false;
        QTest::newRow("domain single label") << "domain"
                                             << "ekvo" << false;
    }
    void validation()
    {
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(bool, valid);
        const bool result = kind == "email" ? utils()->regExpForEmail(text)
            : kind == "ip"                  ? utils()->regExpForIP(text)
                                            : utils()->regExpForDomainName(text);
        QCOMPARE(result, valid);
    }

    void dates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("formatted");
        QTest::newRow("seconds dropped") << "2017-01-18 09:05:30"
                                         << "yyyy-MM-dd hh:mm"
                                         << "2017-01-18 09:05";
        // The month is read with one digit and written with two: "2017-1-18" gives "01/18" for
        // MM/dd.
        QTest::newRow("one-digit month") << "2017-1-18 09:05:30"
                                         << "MM/dd"
                                         << "01/18";
        // Text that is no date comes back as it was, not as an empty string, so the caller always
        // has something to show.
        QTest::newRow("unparsable unchanged") << "tomorrow"
                                              << "yyyy"
                                              << "tomorrow";
    }
    void dates()
    {
        QFETCH(QString, text);
        QFETCH(QString, format);
        QFETCH(QString, formatted);
        QCOMPARE(utils()->formatForDateTime(text, format), formatted);
    }

    // Sorts the list itself by the "editdate" entry of each map. The input begins with the latest
    // date and has the earliest in the middle; with three entries, the right first and last leave
    // only one place for the other.
    void sortByDateTimeAsc()
    {
        QList<QVariant> list;
        for (const char *date : { "2017-03-01 00:00:00", "2016-12-31 23:59:59", "2017-01-01 08:00:00" })
            list.append(QVariantMap { { "editdate", QString::fromLatin1(date) } });
        utils()->sortByDateTimeAsc(list);
        QCOMPARE(list.at(0).toMap().value("editdate").toString(), QString("2016-12-31 23:59:59"));
        QCOMPARE(list.at(2).toMap().value("editdate").toString(), QString("2017-03-01 00:00:00"));
    }

    // The column other names a second file placed in the directory beforehand; result is the file
    // name expected afterwards, or "failed". The content decides the format and the suffix follows
    // it: PNG bytes in a.jpg turn the name into a.png.
    void defineImageFormat_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("other");
        QTest::addColumn<QString>("result");
        const QByteArray gif = QByteArray("GIF89a") + QByteArray(10, '\x01');
        QByteArray jpeg("\xFF\xD8\xFF\xE0", 4);
        // Pads the four signature bytes to 16, the same length as the GIF sample above.
        jpeg += QByteArray(12, '\0');
        QTest::newRow("png named jpg is renamed") << "a.jpg" << pngBytes() << ""
                                                  << "a.png";
        QTest::newRow("right suffix kept") << "b.jpg" << jpeg << ""
                                           << "b.jpg";
        QTest::newRow("gif without image suffix") << "d.dat" << gif << ""
                                                  << "d.gif";
        // One byte short of the six-byte signature "GIF89a", so there is not enough content to
        // decide on a format.
        QTest::newRow("five bytes") << "e.jpg" << QByteArray("GIF89") << ""
                                    << "failed";
        QTest::newRow("unknown signature") << "f.jpg" << QByteArray(16, 'z') << ""
                                           << "failed";
        // An empty name means that no file is written; the test then asks for missing.jpg, which
        // does not exist.
        QTest::newRow("missing file") << "" << QByteArray() << ""
                                      << "failed";
        // The PNG content calls for the name c.png, which is taken. The call must fail instead of
        // replacing that file.
        QTest::newRow("target is another file") << "c.jpg" << pngBytes() << "c.png"
                                                << "failed";
    }
    void defineImageFormat()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QString, other);
        QFETCH(QString, result);
        QTemporaryDir dir;
        const QString picture = dir.filePath(name.isEmpty() ? QStringLiteral("missing.jpg") : name);
        if (!name.isEmpty())
            writeFile(picture, content);
        if (!other.isEmpty())
            writeFile(dir.filePath(other), "another picture");
        const QString url = QUrl::fromLocalFile(picture).toString();
        const QString answer = utils()->defineImageFormat(url);
        if (result == "failed") {
            // A failure answers with the path of a placeholder picture, not with an empty string.
            QCOMPARE(answer, QString("../../images/image-failed.png"));
            // A failed call leaves the picture under its old name.
            if (!name.isEmpty())
                QVERIFY(QFile::exists(picture));
            if (!other.isEmpty()) {
                QFile kept(dir.filePath(other));
                QVERIFY(kept.open(QIODevice::ReadOnly));
                // Compares the content and not just the existence, since an overwritten file would
                // exist as well.
                QCOMPARE(kept.readAll(), QByteArray("another picture"));
            }
            return;
        }
        QCOMPARE(answer, QUrl::fromLocalFile(dir.filePath(result)).toString());
        QVERIFY(QFile::exists(dir.filePath(result)));
        // With a changed suffix the old name must be gone: the file is renamed, not copied. For
        // b.jpg, which holds JPEG bytes, both names are the same and the check is left out.
        if (result != name)
            QVERIFY(!QFile::exists(picture));
    }

    // Suffixes map to icons by group, so "amr" gets the music icon. One that is not in a group,
    // the empty one included, gets the unknown icon.
    void getPixmapIconPath_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("icon");
        QTest::newRow("JPEG") << "JPEG"
                              << ":/qml/ekvo/images/icon-pic.png";
        QTest::newRow("amr") << "amr"
                             << ":/qml/ekvo/images/icon-music.png";
        QTest::newRow("MP3 is not listed") << "MP3"
                                           << ":/qml/ekvo/images/icon-unknown.png";
        QTest::newRow("PPTX is not listed") << "PPTX"
                                            << ":/qml/ekvo/images/icon-unknown.png";
        QTest::newRow("rmvb") << "rmvb"
                              << ":/qml/ekvo/images/icon-video.png";
        QTest::newRow("xlsx") << "xlsx"
                              << ":/qml/ekvo/images/icon-xls.png";
        QTest::newRow("pdf") << "pdf"
                             << ":/qml/ekvo/images/icon-pdf.png";
        QTest::newRow("empty") << ""
                               << ":/qml/ekvo/images/icon-unknown.png";
    }
    void getPixmapIconPath()
    {
        QFETCH(QString, suffix);
        QFETCH(QString, icon);
        QCOMPARE(utils()->getPixmapIconPath(suffix), icon);
        // Also makes sure that the icon is really among the registered resources, so a path with a
        // typing error in both method and table would still fail.
        QVERIFY2(QFile::exists(icon), qPrintable(icon));
    }

    // A name too long for its place is cut in the middle, its last suffix kept whole when that
    // takes at most two thirds of the place: neither the name's start nor its length hides what
    // it is.
    void elidedNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("end"); // what the name shown ends with, before the isolate's end
        QTest::newRow("fits") << "报告.pdf" << 400 << "报告.pdf";
        // The name carries ".pdf" near its start, while its real suffix is ".desktop". The cut in
        // the middle has to leave the real one visible.
        QTest::newRow("long name") << "合同.pdf 请审阅" + QString("第一部分附件二附件三").repeated(4) + "附件四.desktop" << 200
                                   << "附件四.desktop";
        QTest::newRow("wide letters before a narrow suffix") << QString(30, QChar(0x5BBD)) + ".desktop" << 160 << ".desktop";
        // Sixty letters cannot fit into 100 pixels, so the suffix is cut like the rest and only
        // its last letters must remain.
        QTest::newRow("suffix wider than two thirds of the place") << "a." + QString(60, 'x') << 100 << "xxx";
        QTest::newRow("no suffix") << QString(80, QChar(0x62A5)) << 100 << QString(QChar(0x62A5));
        // The suffix begins at the last dot, not at the first: ".conf" is kept whole although the
        // name itself starts with a dot.
        QTest::newRow("a dot first") << "." + QString(80, 'y') + ".conf" << 100 << "y.conf";
    }

    void elidedNames()
    {
        QFETCH(QString, name);
        QFETCH(int, width);
        QFETCH(QString, end);
        const QFontMetrics metrics(QGuiApplication::font());
        const QString shown = utils()->shownFileName(name);
        const QString elided = Utils::elidedName(shown, metrics, width);
        // U+2069 closes the directional isolate that shownFileName puts around the name. It must
        // survive the cut, or the isolate would run on into the text that follows.
        QVERIFY2(elided.endsWith(end + QChar(0x2069)), qPrintable(elided));
        QVERIFY2(metrics.horizontalAdvance(elided) <= width, qPrintable(elided));
        const bool fits = metrics.horizontalAdvance(shown) <= width;
        // Works in both directions: a name that fits comes back unchanged, and one that is too
        // wide must have been shortened.
        QCOMPARE(elided == shown, fits);
        // A shortened name keeps its beginning and carries the ellipsis, U+2026.
        if (!fits)
            QVERIFY2(elided.startsWith(shown.left(2)) && elided.contains(QChar(0x2026)), qPrintable(elided));
        // The method that takes a font must agree with the static one that takes metrics of that
        // font.
        QCOMPARE(utils()->elidedFileName(shown, QGuiApplication::font(), width), elided);
    }

    void pixmapToRound()
    {
        // An empty path gives a default picture, while a path that cannot be read gives a null
        // pixmap, as the last check shows. The second argument is a radius: 15 makes a picture of
        // 30 by 30.
        const QPixmap colour = utils()->PixmapToRound(QString(), 15, true);
        QCOMPARE(colour.size(), QSize(30, 30));
        const QImage colourImage = colour.toImage().convertToFormat(QImage::Format_ARGB32);
        // The corner lies outside the circle and must be fully transparent; the centre must be
        // fully opaque.
        QCOMPARE(qAlpha(colourImage.pixel(0, 0)), 0);
        QCOMPARE(qAlpha(colourImage.pixel(15, 15)), 255);
        // A difference between red and blue proves that the picture is in colour. With false as
        // the last argument the three channels of the centre must be equal.
        QVERIFY(qRed(colourImage.pixel(15, 15)) != qBlue(colourImage.pixel(15, 15)));
        const QImage grey
            = utils()->PixmapToRound(QString(), 15, false).toImage().convertToFormat(QImage::Format_ARGB32);
        const QRgb centre = grey.pixel(15, 15);
        QCOMPARE(qRed(centre), qGreen(centre));
        QCOMPARE(qGreen(centre), qBlue(centre));
        QVERIFY(utils()->PixmapToRound(QStringLiteral("/no/such/picture.png"), 15, true).isNull());
    }

    void toGreyImage()
    {
        QImage image(2, 1, QImage::Format_ARGB32);
        // The low alpha must not count. Red alone gives 11 * 255 / 32 = 87 in whole numbers; with
        // the colour scaled by an alpha of 10 it would be about 3.
        image.setPixel(0, 0, qRgba(255, 0, 0, 10));
        image.setPixel(1, 0, qRgb(0, 255, 0));
        const QImage grey = utils()->toGreyImage(image);
        QCOMPARE(grey.format(), QImage::Format_Indexed8);
        QCOMPARE(grey.pixelIndex(0, 0), 11 * 255 / 32);
        QCOMPARE(grey.pixelIndex(1, 0), 16 * 255 / 32);
        // The colour table runs parallel to the index, so index 87 shows as grey level 87.
        QCOMPARE(grey.color(87), qRgb(87, 87, 87));
    }

    void userPicProvider()
    {
        UserPicImageProvider provider;
        // Before a picture is set, a request yields a null pixmap. The null size pointer must be
        // accepted too.
        QVERIFY(provider.requestPixmap("any", nullptr, QSize()).isNull());
        QPixmap plain(400, 300);
        plain.fill(Qt::darkCyan);
        provider.setPixmap(plain);
        // The source of 400 by 300 becomes a square of 173.
        QCOMPARE(provider.getPixmap().size(), QSize(173, 173));

        // Random pixels hardly compress, so this picture gets a scale factor below 1, whereas the
        // plain one above kept the full side of 173.
        QImage noise(400, 400, QImage::Format_RGB32);
        auto *random = QRandomGenerator::global();
        for (int y = 0; y < noise.height(); ++y)
            for (int x = 0; x < noise.width(); ++x)
                noise.setPixel(x, y, random->generate());
        const QPixmap noisy = QPixmap::fromImage(noise);
        const double factor = provider.scaleMultiplePixmap(noisy);
        QVERIFY(factor < 1.0);
        provider.setPixmap(noisy);
        const int side = provider.getPixmap().width();
        // One pixel of tolerance covers the rounding to whole pixels: a factor of 0.5 would give
        // 86.5, so 86 and 87 both pass.
        QVERIFY2(qAbs(side - 173 * factor) <= 1.0, qPrintable(QString("%1 vs %2").arg(side).arg(173 * factor)));
        QCOMPARE(provider.requestPixmap("20170118", nullptr, QSize()).size(), provider.getPixmap().size());
    }

    void clipboardFiles()
    {
        Clipboard clipboard;
        auto *data = new QMimeData;
        data->setUrls({ QUrl::fromLocalFile("/tmp/a.txt"), QUrl("https://example.com/b") });
        // The application's clipboard takes ownership of the data, so it is not deleted here.
        QGuiApplication::clipboard()->setMimeData(data);
        QVERIFY(clipboard.hasFiles());
        // Only local files are reported; the https address in the same list is left out.
        QCOMPARE(clipboard.files(), QList<QUrl> { QUrl::fromLocalFile("/tmp/a.txt") });
        // Setting text replaces the whole content, so the file list from before must be gone.
        clipboard.setText("plain");
        QVERIFY(clipboard.hasText());
        QVERIFY(!clipboard.hasFiles());
        QVERIFY(clipboard.files().isEmpty());
    }

    void clipboardPictures()
    {
        Clipboard clipboard;
        // A missing file and a text that is no URL are both refused with false.
        QVERIFY(!clipboard.setImage("file:///no/such/picture.png"));
        QVERIFY(!clipboard.setImage("not a url"));
        QTemporaryDir dir;
        const QString png = writeFile(dir.filePath("p.png"), pngBytes());
        QVERIFY(clipboard.setImage(QUrl::fromLocalFile(png).toString()));
        QVERIFY(clipboard.hasImage());
        // Asking for the URL stores the clipboard's picture as a PNG file in the temporary
        // directory of DataManager. Reading that file back below shows that it is complete.
        const QUrl saved = clipboard.imageUrl();
        QVERIFY(saved.toLocalFile().startsWith(DataManager::getInstance()->getTempDir()));
        QVERIFY(saved.toLocalFile().endsWith(".png"));
        QCOMPARE(QImage(saved.toLocalFile()).size(), QSize(4, 4));
    }

    void styleSheetText()
    {
        // The length is passed because the constructor would otherwise stop at the zero byte. All
        // seven bytes arrive, and the text must end before the zero, leaving "a{}".
        QCOMPARE(ShellStartup::styleSheetText(QByteArray("a{}\0b{}", 7)), QString("a{}"));
        QCOMPARE(ShellStartup::styleSheetText("QLabel{color:红}"), QString("QLabel{color:红}"));
        QFile sheet(":/qss/ekvowidget.qss");
        QVERIFY(sheet.open(QIODevice::ReadOnly));
        // The real sheet must still contain this name after conversion, so the cut at a zero byte
        // does not lose it.
        QVERIFY(ShellStartup::styleSheetText(sheet.readAll()).contains("myMessageBox"));
    }

    // A main that ends without the shell's teardown (a test's) while a task still works: the task
    // ends before the application object does, not at the process's exit, when Qt's process-wide
    // objects it reads with are gone (a contact index reading the database crashed there).
    void tasksEndWithTheApplicationObject()
    {
        // A process of its own is needed, as the case is about the application object being
        // destroyed, and this test still uses its own.
        QProcess probe;
        probe.start(QStringLiteral(EKVO_TASKEXITPROBE_PROGRAM), QStringList());
        QVERIFY(probe.waitForFinished(30000));
        QCOMPARE(probe.exitCode(), 0);
        // The probe's line tells that the task ended while the application object stood. The exit
        // code alone would not show that order.
        QCOMPARE(QString::fromUtf8(probe.readAllStandardOutput()).trimmed(),
            QStringLiteral("task ended, application standing"));
    }

    // Last: the end of the program. The database and settings threads end before the application
    // object does, so that their per-thread database connections close while they can.
    // A task started by an answer the teardown delivers (queued before it) has ended too, and a
    // directory page such an answer brings is not merged: the merge thread, which has written
    // through a connection of its own, is not started again. Every connection closed, the file
    // alone holds the database: SQLite removes the WAL when the last one closes.
    void teardownEndsTheWorkerThreads()
    {
        ThreadSingleton *threads = ThreadSingleton::getInstance();
        // A QPointer turns null when its object is deleted, so the check after the teardown can
        // tell that the threads are gone without touching freed memory.
        const QPointer<QThread> database = threads->m_dataBaseThread.thread();
        const QPointer<QThread> settings = threads->m_settingThread.thread();
        QVERIFY(database && database->isRunning() && settings && settings->isRunning());
        auto *employees = static_cast<EmpTableModel *>(CDatabase::getInstance()->getModel("emp"));
        // Builds a merge task for a page with one employee; "0001" gives the ekid "20001".
        const auto page = [employees](const QString &userid) {
            return MergeTask::create(employees, "updateEmp", 1001,
                QVariantList { QVariantMap { { "userid", userid }, { "ekid", "2" + userid }, { "name", "张三" } } });
        };
        MergeTask *before = page("0001");
        // Watches before the start, so a merge that ends quickly is not missed.
        QSignalSpy merged(before, &MergeTask::finished);
        before->start();
        QVERIFY(merged.wait());
        // The task lives on the merge thread: it goes there.
        before->deleteLater();
        MergeTask *late = nullptr;
        // Atomic because the lambda connected below has no receiver object and runs on whichever
        // thread emits the signal.
        std::atomic<bool> lateMerged { false };
        // Queued, so it does not run here but when the teardown delivers waiting events. The
        // captured locals are still alive then, because the teardown is called from this function.
        QMetaObject::invokeMethod(
            qApp,
            [&] {
                late = page("0002");
                connect(late, &MergeTask::finished, [&lateMerged] { lateMerged = true; });
                late->start();
            },
            Qt::QueuedConnection);
        // An answer queued before the end starts a merge, which works for a while on its own.
        RunningTasks merges;
        // Sleeps for 300 ms, so it is still running when the teardown has delivered the event that
        // starts it. It passes only if the teardown waits for tasks that were added this late.
        QScopedPointer<QThread> merge(QThread::create([] { QThread::msleep(300); }));
        QMetaObject::invokeMethod(
            qApp,
            [&] {
                // Added before it starts, so there is no moment at which it runs unregistered.
                merges.add(merge.data());
                merge->start();
            },
            Qt::QueuedConnection);
        ShellTeardown::beforeApplicationEnds();
        QVERIFY(!database && !settings);
        QVERIFY(merge->isFinished());
        // A non-null late proves that the queued call was delivered; without that, an unset
        // lateMerged would say nothing about the refused merge.
        QVERIFY(late && !lateMerged);
        const QString file = CDatabase::getInstance()->fileInUse();
        // Guards the next check: with a wrong path the "-wal" file would be absent as well.
        QVERIFY(QFileInfo::exists(file));
        QVERIFY2(!QFileInfo::exists(file + "-wal"), qPrintable(file));
    }
};

// The moc output included after this line is needed because the Q_OBJECT class is defined in a
// source file, and it has to follow the class definition.
EK_TEST_MAIN(TestShellUtils)
#include "tst_shellutils.moc"
