/*
 * Checks how EkTransferPath turns names from outside into names and paths for received files. Data
 * slots supply rows, and the test slot of the same name compares one row at a time with the
 * result. The groups judge a bare name, a relative path of several names, a name with a fallback,
 * the list form of a path and the shortening to a byte limit. Nearly all checks look at returned
 * text; longNamesFitTheFolder alone creates files, in a temporary folder of its own. The tests
 * share no state and may run in any order.
 */
#include "ektest.h"
#include "ektransferpath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace EKSDK_NAMESPACE;

// Qt Test pairs a slot with the one whose name adds _data and runs it once per row; listForm and
// longNamesFitTheFolder have no such partner and run once. Both slots of a pair must be renamed
// together, or QFETCH finds no data.
class TestEkTransferPath : public QObject
{
    Q_OBJECT
private slots:
    void bareName_data();
    void bareName();
    void entryPath_data();
    void entryPath();
    void namesAndFallbacksStayInTheFolder_data();
    void namesAndFallbacksStayInTheFolder();
    void listForm();
    void fittedNames_data();
    void fittedNames();
    void longNamesFitTheFolder();
};

void TestEkTransferPath::bareName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("bare");
    QTest::newRow("md5") << "0cc175b9c0f1b6a831c399e269772661" << true;
    QTest::newRow("with a dot") << "report.v2" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("dot") << "." << false;
    QTest::newRow("dot dot") << ".." << false;
    QTest::newRow("parent path") << "../x" << false;
    QTest::newRow("absolute") << "/etc/passwd" << false;
    QTest::newRow("nested") << "a/b" << false;
    QTest::newRow("backslash") << "..\\x" << false;
    // Joined from pieces because a NUL written into a plain C string would end it there; the
    // tested name really has three characters.
    QTest::newRow("NUL") << QString(QStringLiteral("a")) + QChar(0) + QStringLiteral("b") << false;
}

void TestEkTransferPath::bareName()
{
    QFETCH(QString, name);
    QFETCH(bool, bare);
    QCOMPARE(EkTransferPath::isBareName(name), bare);
}

// A path is judged by where it ends once cleaned: a/./b/../c is accepted as a/c although it holds
// a step up, while a/../../b becomes ../b and is refused. A refusal shows as an empty string.
void TestEkTransferPath::entryPath_data()
{
    QTest::addColumn<QString>("relative");
    QTest::addColumn<QString>("expected"); // under the folder, or empty when refused
    QTest::newRow("file") << "x.txt"
                          << "x.txt";
    QTest::newRow("nested") << "s/t/u.bin"
                            << "s/t/u.bin";
    QTest::newRow("cleaned inside") << "a/./b/../c"
                                    << "a/c";
    QTest::newRow("backslash separators") << "a\\b"
                                          << "a/b";
    QTest::newRow("parent") << "../x"
                            << "";
    QTest::newRow("absolute") << "/etc/passwd"
                              << "";
    QTest::newRow("climbs out") << "a/../../b"
                                << "";
    QTest::newRow("dot dot") << ".."
                             << "";
    QTest::newRow("dot") << "."
                         << "";
    // Cleans to the folder itself, which is no entry in it, so it is refused like a single dot.
    QTest::newRow("the folder itself") << "a/.."
                                       << "";
    QTest::newRow("backslash parent") << "..\\x"
                                      << "";
    QTest::newRow("empty") << ""
                           << "";
    // Each name on the way is one line, as a received file's name is.
    QTest::newRow("separators and controls in names")
        << QString("a") + QChar(0x2028) + "b/c\nd" + QChar(0x1B) + "[31m" + QChar(0x202E) + "gpj.desktop"
        << "ab/cd[31mgpj.desktop";
    QTest::newRow("runs of blanks in names")
        << "x   y/" + QString(QChar(0x2800)).repeated(60) + "z" + QChar(0x3164) + QChar(0x3000) + ".desktop" << "x y/z .desktop";
    QTest::newRow("blanks around names") << " a " + QString(QChar(0xFFA0)) + "/ b.txt " << "a/b.txt";
    // Refused as a whole: without the controls the middle name is empty, and skipping it would
    // silently turn the path into a/b.
    QTest::newRow("a name of nothing but controls") << QString("a/") + QChar(0x202E) + QChar(0x200B) + "/b" << "";
    QTest::newRow("a name of nothing but blanks") << QString("a/") + QChar(0x115F) + " /b" << "";
    // The invisible characters must go before the check for a parent step. Checked the other way
    // round, the first name would pass as an ordinary one and then become dot dot.
    QTest::newRow("controls around a parent") << QString(QChar(0x202E)) + ".." + QChar(0x200E) + "/x" << "";
}

void TestEkTransferPath::entryPath()
{
    QFETCH(QString, relative);
    QFETCH(QString, expected);
    const QString folder = QDir::tempPath() + QStringLiteral("/target");
    const QString got = EkTransferPath::confinedEntryPath(folder, relative);
    if (expected.isEmpty())
        QVERIFY2(got.isEmpty(), qPrintable(got));
    else
        QCOMPARE(got, QDir::cleanPath(folder) + QLatin1Char('/') + expected);
}

// The entry is chosen in a fixed order: the cleaned name, then the cleaned fallback, then the word
// file. The fallback goes through the same cleaning because it can be just as hostile as the name.
void TestEkTransferPath::namesAndFallbacksStayInTheFolder_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("fallback");
    QTest::addColumn<QString>("entry");
    // Two parallel lists: kept holds at each index what is left of the hostile string there, so a
    // string added to one needs its partner in the other. Only the part after the last slash
    // counts: /abs leaves abs, ../x leaves x, and a/ leaves nothing.
    const QStringList hostile { "", ".", "..", "a/", "/abs", "../x", ":x" };
    // What is left of each as an entry name; empty when nothing is.
    const QStringList kept { "", "", "", "", "abs", "x", ":x" };
    for (int n = 0; n < hostile.size(); ++n) {
        for (int f = 0; f < hostile.size(); ++f) {
            // For instance, .. with the fallback ../x gives x, while .. with a/ has nothing left
            // on either side and gives file.
            const QString entry = !kept.at(n).isEmpty() ? kept.at(n) : !kept.at(f).isEmpty() ? kept.at(f) : "file";
            QTest::addRow("\"%s\" else \"%s\"", qPrintable(hostile.at(n)), qPrintable(hostile.at(f)))
                << hostile.at(n) << hostile.at(f) << entry;
        }
    }
    QTest::newRow("server's md5 as an absolute path") << "" << "/tmp/evil" << "evil";
    QTest::newRow("server's md5 climbing") << ".." << "../../../../tmp/evil" << "evil";
    QTest::newRow("plain") << "报告 1.pdf" << "0cc175b9c0f1b6a831c399e269772661" << "报告 1.pdf";
    QTest::newRow("control characters") << "a\nb\x7f.txt" << "" << "ab.txt";
    QTest::newRow("blanks around dots") << " .. " << " . " << "file";
    QTest::newRow("backslashes") << "..\\..\\y.exe" << "" << "y.exe";
    QTest::newRow("right-to-left override") << QString("photo") + QChar(0x202E) + "gpj.desktop" << ""
                                            << "photogpj.desktop";
    QTest::newRow("every bidirectional control")
        << QString(QChar(0x202A)) + "a" + QChar(0x202B) + QChar(0x202C) + QChar(0x202D) + "b" + QChar(0x2066)
            + QChar(0x2067) + QChar(0x2068) + QChar(0x2069) + QChar(0x200E) + QChar(0x200F) + QChar(0x061C) + ".txt"
        << "" << "ab.txt";
    QTest::newRow("nothing but controls") << QString(QChar(0x202E)) + QChar(0x200F) << "备用.bin"
                                          << "备用.bin";
    QTest::newRow("line and paragraph separators")
        << QString("report.pdf") + QChar(0x2028) + ".desk" + QChar(0x2029) + "top" << "" << "report.pdf.desktop";
    QTest::newRow("C1 controls") << QString("a") + QChar(0x0085) + "b" + QChar(0x009B) + "c" + QChar(0x0080) + ".txt" << ""
                                 << "abc.txt";
    QTest::newRow("invisible format characters")
        << QString("a") + QChar(0x200B) + "b" + QChar(0xFEFF) + "c" + QChar(0x00AD) + "d" + QChar(0x2060) + "e"
            + QString::fromUcs4(U"\U000E0041", 1) + ".txt"
        << "" << "abcde.txt";
    QTest::newRow("runs of blanks fold to one")
        << "invoice.pdf" + QString(60, ' ') + "x" + QChar(0x3000) + QChar(0x00A0) + "\t " + ".desktop" << ""
        << "invoice.pdf x .desktop";
    // Letters and symbols that draw as blanks push the suffix out of sight as spaces do.
    for (const char16_t blank : { u'\u2800', u'\u3164', u'\uFFA0', u'\u115F', u'\u1160' }) {
        QTest::addRow("U+%04X folds", unsigned(blank))
            << "invoice2.pdf" + QString(60, QChar(blank)) + ".desktop" << "" << "invoice2.pdf .desktop";
    }
    // Marks that combine with nothing visible: two names that differ only by them look the same.
    for (const char32_t mark : { U'\u034F', U'\u2065', U'\uFE0F', U'\uFE00', U'\u17B4', U'\u180B', U'\u180F', U'\uFFF0',
             U'\U000E0100', U'\U000E01EF', U'\U000E0FFF' }) {
        // The mark stands inside the name and also after the suffix, where it would make .pdf a
        // different suffix. fromUcs4 is needed since marks such as U+E0100 lie beyond the first
        // plane and take two UTF-16 units.
        QTest::addRow("U+%04X goes", unsigned(mark))
            << "re" + QString::fromUcs4(&mark, 1) + "port.pdf" + QString::fromUcs4(&mark, 1) << "" << "report.pdf";
    }
    // The e followed by U+0301 becomes the single letter U+00E9, so this name and the precomposed
    // one in the next row give the same entry.
    QTest::newRow("visible combining marks compose") << QString::fromUtf8("cafe\xcc\x81.txt") << ""
                                                     << QString::fromUtf8("caf\xc3\xa9.txt");
    QTest::newRow("precomposed letters stay") << QString::fromUtf8("caf\xc3\xa9.txt") << ""
                                              << QString::fromUtf8("caf\xc3\xa9.txt");
    QTest::newRow("a mark that composes with nothing stays")
        << QString::fromUtf8("x\xcc\x81.txt") << "" << QString::fromUtf8("x\xcc\x81.txt");
    QTest::newRow("a hidden name is shown") << ".bashrc" << "" << "bashrc";
    QTest::newRow("dots and blanks before the name") << ". ..profile" << "" << "profile";
    QTest::newRow("only dots falls back") << "..." << "0cc175b9c0f1b6a831c399e269772661"
                                          << "0cc175b9c0f1b6a831c399e269772661";
    QTest::newRow("a hidden fallback is shown") << "" << ".hidden" << "hidden";
    QTest::newRow("blanks around the name go") << QString(QChar(0x3000)) + " a b " + QChar(0x2029) << "" << "a b";
    QTest::newRow("emoji and letters beyond the first plane stay")
        << QString::fromUtf8("\xF0\x9F\x93\x84\xF0\xA0\x80\x80.txt") << "" << QString::fromUtf8("\xF0\x9F\x93\x84\xF0\xA0\x80\x80.txt");
    QTest::newRow("right-to-left letters stay") << QString::fromUtf8("\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d.txt") << ""
                                                << QString::fromUtf8("\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d.txt");
    // Each of these characters takes three bytes in UTF-8. 86 of them and .txt make 262 bytes; 84
    // would still make 256, so 83 remain, 253 bytes in all.
    QTest::newRow("over 255 bytes") << QString(86, QChar(0x62A5)) + ".txt" << "" << QString(83, QChar(0x62A5)) + ".txt";
}

// Whatever a peer or the server names, the path is an entry directly inside the folder.
void TestEkTransferPath::namesAndFallbacksStayInTheFolder()
{
    QFETCH(QString, name);
    QFETCH(QString, fallback);
    QFETCH(QString, entry);
    const QString folder = QDir::tempPath() + QStringLiteral("/target");
    QCOMPARE(EkTransferPath::confinedName(name, fallback), entry);
    // File name and parent folder are compared separately: together they show that the entry lies
    // directly in the folder, with no subfolder between and no step out.
    const QString path = EkTransferPath::pathInFolder(folder, name, fallback);
    QCOMPARE(QFileInfo(path).fileName(), entry);
    QCOMPARE(QFileInfo(path).absolutePath(), QDir::cleanPath(folder));
    // Without a folder there must be no path either, whatever the name and fallback are.
    QVERIFY(EkTransferPath::pathInFolder(QString(), name, fallback).isEmpty());
}

// A file URL, a plain path and a path already in list form give the same string, with the scheme
// gone and backslashes as separators. The last comparison shows that converting again changes
// nothing.
void TestEkTransferPath::listForm()
{
    QCOMPARE(EkTransferPath::listForm("file:///home/a/b.txt"), QStringLiteral("\\home\\a\\b.txt"));
    QCOMPARE(EkTransferPath::listForm("/home/a/b.txt"), EkTransferPath::listForm("file:///home/a/b.txt"));
    QCOMPARE(EkTransferPath::listForm("\\home\\a\\b.txt"), EkTransferPath::listForm("/home/a/b.txt"));
}

// Limits count UTF-8 bytes, not characters, and include the marker. The suffix is set aside first,
// the marker goes before it, and the room left is filled with whole characters from the front of
// the name.
void TestEkTransferPath::fittedNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("marker");
    QTest::addColumn<QString>("fitted");
    const QString bao(QChar(0x62A5)); // three bytes
    const QString emoji = QString::fromUtf8("\xf0\x9f\x98\x80"); // a surrogate pair, four bytes
    QTest::newRow("fits") << "报告.pdf" << 255 << "" << "报告.pdf";
    QTest::newRow("fits with its marker") << "report.pdf" << 255 << "(1)" << "report(1).pdf";
    QTest::newRow("complete suffix takes the marker") << "archive.tar.gz" << 255 << "(2)" << "archive(2).tar.gz";
    // 12 less 4 for .txt leaves 8 bytes: two characters take 6, a third would need 9.
    QTest::newRow("cut at a whole character") << bao.repeated(5) + ".txt" << 12 << "" << bao.repeated(2) + ".txt";
    QTest::newRow("cut with the marker") << bao.repeated(5) + ".txt" << 14 << "(1)" << bao.repeated(2) + "(1).txt";
    QTest::newRow("a surrogate pair stays whole") << emoji.repeated(4) + ".md" << 13 << "" << emoji.repeated(2) + ".md";
    // The complete suffix .bcdefghij.txt alone has 14 bytes, over the limit of 12. So only .txt is
    // set aside, and the remaining 8 bytes hold a.bcdefg.
    QTest::newRow("a long complete suffix keeps the last") << "a.bcdefghij.txt" << 12 << "" << "a.bcdefg.txt";
    // Even the last suffix, 9 bytes with its dot, exceeds 6; the name is then cut like one without
    // a suffix.
    QTest::newRow("no suffix short enough") << "abcdefgh.ijklmnop" << 6 << "" << "abcdef";
    QTest::newRow("no suffix at all") << QString(300, 'x') << 255 << "" << QString(255, 'x');
}

void TestEkTransferPath::fittedNames()
{
    QFETCH(QString, name);
    QFETCH(int, limit);
    QFETCH(QString, marker);
    QFETCH(QString, fitted);
    QCOMPARE(EkTransferPath::fittedName(name, limit, marker), fitted);
    QVERIFY(EkTransferPath::nameBytes(fitted) <= limit);
}

// A name from outside longer than the folder's file system takes becomes one that can be made
// there.
void TestEkTransferPath::longNamesFitTheFolder()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // Needs a temporary folder on a file system that takes names of 255 bytes; on one with a lower
    // limit this fails before any name is tried.
    QCOMPARE(EkTransferPath::nameLimit(folder.path()), 255);
    QCOMPARE(EkTransferPath::nameLimit(folder.filePath("not/made/yet")), 255);
    for (const QString &name : { QString(86, QChar(0x62A5)) + ".txt", QString(400, 'a') + ".tar.gz",
             QString(200, QChar(0x62A5)) }) {
        const QString path = EkTransferPath::pathInFolder(folder.path(), name);
        QCOMPARE(QFileInfo(path).absolutePath(), QDir(folder.path()).absolutePath());
        QVERIFY(EkTransferPath::nameBytes(QFileInfo(path).fileName()) <= 255);
        QFile made(path);
        // Opening for writing creates the file, so the file system itself confirms that it accepts
        // the name. The temporary folder is removed with its content at the end.
        QVERIFY2(made.open(QIODevice::WriteOnly), qPrintable(made.errorString()));
    }
}

EK_TEST_GUILESS_MAIN(TestEkTransferPath)
#include "tst_ektransferpath.moc"
