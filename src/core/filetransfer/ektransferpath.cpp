/*
 * Turns received names and relative paths into paths under a chosen folder. For a single name,
 * pathInFolder() runs confinedName(), which cleans it through entryName() and oneLineName(), and
 * then shortens it to the folder's limit with fittedName(). For a path of several parts,
 * confinedEntryPath() cleans each part with entryName() and refuses a result that climbs out.
 * Nothing is created on disk; only nameLimit() asks the file system.
 */
#include "ektransferpath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QVector>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

EKSDK_BEGIN_NAMESPACE

bool EkTransferPath::isBareName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

QString EkTransferPath::entryName(const QString &name)
{
    // Both separators count on every platform: "dir\sub/a.txt" gives "a.txt", and a name ending in
    // a separator gives an empty one.
    QString entry = QString(name).replace(QLatin1Char('\\'), QLatin1Char('/')).section(QLatin1Char('/'), -1);
    entry = oneLineName(entry).normalized(QString::NormalizationForm_C).trimmed();
    // Tested after the cleaning, because dropped characters can hide the dots: two dots with a
    // zero-width space between them become ".." only in the step above.
    if (entry == QLatin1String(".") || entry == QLatin1String(".."))
        return QString();
    return entry;
}

namespace {
// The name shown in the folder it lands in: without the leading dots (and the blanks after them)
// that would hide it there.
QString shownName(const QString &entry)
{
    // ". .profile" becomes "profile"; a name of dots alone becomes empty, which sends
    // confinedName() to its fallback.
    int start = 0;
    while (start < entry.size() && (entry.at(start) == QLatin1Char('.') || entry.at(start).isSpace()))
        ++start;
    return entry.mid(start);
}
} // namespace

QString EkTransferPath::confinedName(const QString &name, const QString &fallback)
{
    QString entry = shownName(entryName(name));
    if (entry.isEmpty())
        entry = shownName(entryName(fallback));
    return entry.isEmpty() ? QStringLiteral("file") : fittedName(entry, NameMax);
}

QString EkTransferPath::pathInFolder(const QString &folder, const QString &name, const QString &fallback)
{
    // With an empty folder the path built below would start at the root.
    if (folder.isEmpty())
        return QString();
    // confinedName() fits the name to NameMax only; this folder's file system may allow less.
    const QString entry = fittedName(confinedName(name, fallback), nameLimit(folder));
    return QDir::toNativeSeparators(QDir::cleanPath(folder + QLatin1Char('/') + entry));
}

bool EkTransferPath::drawsAsBlank(uint character)
{
    switch (character) {
    case 0x115F: // Hangul choseong filler
    case 0x1160: // Hangul jungseong filler
    case 0x2800: // braille pattern blank
    case 0x3164: // Hangul filler
    case 0xFFA0: // halfwidth Hangul filler
        return true;
    default:
        // The characters listed above are letters or symbols by category, so this test would miss
        // them.
        return QChar::category(character) == QChar::Separator_Space;
    }
}

bool EkTransferPath::isInvisibleMark(uint character)
{
    return character == 0x034F // combining grapheme joiner
        || character == 0x2065 // reserved among the invisible operators
        || (character >= 0x17B4 && character <= 0x17B5) // Khmer inherent vowels
        || (character >= 0x180B && character <= 0x180F) // Mongolian variation selectors
        || (character >= 0xFE00 && character <= 0xFE0F) // variation selectors
        || (character >= 0xFFF0 && character <= 0xFFF8) // reserved, ignored where drawn
        || (character >= 0xE0000 && character <= 0xE0FFF); // tags and variation selectors 17-256
}

QString EkTransferPath::oneLineName(const QString &text)
{
    QString line;
    line.reserve(text.size());
    // A run of blanks is remembered here and written as one space before the next visible
    // character. Dropped characters do not end the run. Tabs and line breaks are control
    // characters and leave no space: "a", tab, "b" gives "ab".
    bool blank = false;
    const QVector<uint> characters = text.toUcs4();
    for (const uint character : characters) {
        switch (QChar::category(character)) {
        case QChar::Other_Control:
        case QChar::Other_Format:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            continue;
        default:
            break;
        }
        if (isInvisibleMark(character))
            continue;
        if (drawsAsBlank(character)) {
            blank = true;
            continue;
        }
        if (blank)
            line += QLatin1Char(' ');
        blank = false;
        if (QChar::requiresSurrogates(character)) {
            line += QChar(QChar::highSurrogate(character));
            line += QChar(QChar::lowSurrogate(character));
        } else {
            line += QChar(character);
        }
    }
    if (blank)
        line += QLatin1Char(' ');
    return line;
}

int EkTransferPath::nameLimit(const QString &folder)
{
#ifdef Q_OS_UNIX
    // The folder may not exist yet, so the nearest ancestor that gives an answer is asked: for
    // "/data/new/sub" with only "/data" present, the third call succeeds.
    QString existing = QDir::cleanPath(QDir(folder).absolutePath());
    for (;;) {
        const long limit = ::pathconf(QFile::encodeName(existing).constData(), _PC_NAME_MAX);
        if (limit > 0)
            return int(qMin<long>(limit, NameMax));
        const QString parent = QFileInfo(existing).absolutePath();
        // The root is its own parent, which ends the climb.
        if (parent == existing)
            break;
        existing = parent;
    }
#else
    Q_UNUSED(folder)
#endif
    return NameMax;
}

int EkTransferPath::nameBytes(const QString &name)
{
    // File systems on Unix limit encoded bytes, not characters: "é" is one QChar but two bytes in
    // UTF-8.
    return QFile::encodeName(name).size();
}

namespace {

// Where the suffix a shortened name keeps starts: the complete suffix, else the last one, when it
// takes at most half the limit; the name's end when neither does.
int keptSuffixAt(const QString &name, int maxBytes)
{
    // For "a.tar.gz" and a limit of 10, half is 5: ".tar.gz" takes 7 bytes and is too long, ".gz"
    // takes 3 and is kept.
    for (const int dot : { name.indexOf(QLatin1Char('.')), name.lastIndexOf(QLatin1Char('.')) }) {
        if (dot >= 0 && EkTransferPath::nameBytes(name.mid(dot)) <= maxBytes / 2)
            return dot;
    }
    return name.size();
}

// The length of the last whole character of text (a surrogate pair counts as one).
int lastCharacterLength(const QString &text)
{
    const int size = text.size();
    return size >= 2 && text.at(size - 1).isLowSurrogate() && text.at(size - 2).isHighSurrogate() ? 2 : 1;
}

} // namespace

QString EkTransferPath::fittedName(const QString &name, int maxBytes, const QString &marker)
{
    const int split = keptSuffixAt(name, maxBytes);
    // The marker goes before the suffix: "(1)" and "a.txt" give "a(1).txt". Marker and suffix are
    // not cut, so the result keeps to maxBytes only if they fit by themselves.
    const QString tail = marker + name.mid(split);
    QString stem = name.left(split);
    int bytes = nameBytes(stem) + nameBytes(tail);
    // "abcdefgh.txt" with a limit of 10 and no marker starts at 12 bytes and loses "h" and "g",
    // giving "abcdef.txt".
    while (bytes > maxBytes && !stem.isEmpty()) {
        const int length = lastCharacterLength(stem);
        bytes -= nameBytes(stem.right(length));
        stem.chop(length);
    }
    return stem + tail;
}

QString EkTransferPath::confinedEntryPath(const QString &folder, const QString &relativePath)
{
    QString relative = relativePath;
    relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Backslashes were turned first, so a leading one is seen as a root here and the split below
    // finds every part.
    if (relative.isEmpty() || relative.contains(QChar(0)) || QDir::isAbsolutePath(relative))
        return QString();
    QStringList parts = relative.split(QLatin1Char('/'));
    for (QString &part : parts) {
        // Left for cleanPath() to resolve: "a/../b" becomes "b", while "a/../../b" becomes "../b"
        // and is refused below.
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            continue;
        part = entryName(part);
        // One part with nothing left after cleaning refuses the whole path; dropping it would put
        // the entry into another folder.
        if (part.isEmpty())
            return QString();
    }
    const QString cleaned = QDir::cleanPath(parts.join(QLatin1Char('/')));
    // A result of "." names the folder itself, as "a/.." does, and so is no entry in it.
    if (cleaned.isEmpty() || cleaned == QLatin1String(".") || cleaned == QLatin1String("..")
        || cleaned.startsWith(QLatin1String("../")) || QDir::isAbsolutePath(cleaned))
        return QString();
    const QString base = QDir::cleanPath(QDir(folder).absolutePath());
    return QDir::cleanPath(base + QLatin1Char('/') + cleaned);
}

QString EkTransferPath::listForm(const QString &path)
{
    QString form = path;
    // "file:///tmp/a" names "/tmp/a": the path keeps its root.
    form.remove(QStringLiteral("file://"));
    // "/tmp/a" comes out as "\tmp\a": a text to list, which on Unix no longer names the file.
    form.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return form;
}

EKSDK_END_NAMESPACE
