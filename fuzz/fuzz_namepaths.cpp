// Every name-to-path step of a name from a peer or the server: the input's lines are the name, a
// fallback (the server's MD5 field) and a message uuid; whatever they hold, each path is an entry
// directly inside its folder, a received name and the file it names show on one line (every blank
// folded to one space), a name cut to its place keeps its suffix in sight, and a folder entry's
// relative path stays below its folder, each of its names on one line.
#include "core.h"
#include "datamanager.h"
#include "ektransferpath.h"
#include "fuzzsupport.h"
#include "mediamsgcontent.h"
#include "mediareceiverule.h"
#include "orgcrmmsgenclosuretablemodel.h"
#include "utils.h"

#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QSet>
#include <QVector>

namespace {

QString line(const QStringList &lines, int index)
{
    return index < lines.size() ? lines.at(index) : QString();
}

void expectEntryOf(const QString &folder, const QString &path)
{
    if (path.isEmpty())
        EkFuzz::fail("no path for a name");
    const QFileInfo entry(path);
    const QString name = entry.fileName();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        EkFuzz::fail("the path names no entry");
    if (entry.absolutePath() != QFileInfo(folder).absoluteFilePath())
        EkFuzz::fail("a name led out of its folder");
}

// Spaces of any width, and the letters and symbols that are drawn with no ink: the Hangul fillers
// and the blank braille pattern.
bool drawsAsBlank(uint character)
{
    static const QSet<uint> inkless { 0x115F, 0x1160, 0x2800, 0x3164, 0xFFA0 };
    return QChar::category(character) == QChar::Separator_Space || inkless.contains(character);
}

// A received name shows on one line: no control, line or paragraph separator or invisible format
// character, no run of blanks and no blank at its start (a shortened one may end in one).
void expectOneLine(const QString &name)
{
    const QVector<uint> characters = name.toUcs4();
    bool blankBefore = true;
    for (const uint character : characters) {
        switch (QChar::category(character)) {
        case QChar::Other_Control:
            EkFuzz::fail("a name kept a control character");
            break;
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            EkFuzz::fail("a name kept a line or paragraph separator");
            break;
        case QChar::Other_Format:
            EkFuzz::fail("a name kept an invisible format character");
            break;
        default:
            break;
        }
        const bool blank = drawsAsBlank(character);
        if (blank && character != ' ')
            EkFuzz::fail("a name kept a blank other than a space");
        if (blank && blankBefore)
            EkFuzz::fail("a name kept two blanks in a row or one at its start");
        blankBefore = blank;
    }
}

// The file name of a path, which must be on one line.
void expectOneLineEntry(const QString &path)
{
    expectOneLine(QFileInfo(path).fileName());
}

// A folder entry's path stays below its folder, each name on the way on one line.
void expectBelow(const QString &folder, const QString &path)
{
    if (path.isEmpty())
        return;
    const QString root = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    if (QDir::cleanPath(path) != path || !path.startsWith(root + QLatin1Char('/')))
        EkFuzz::fail("a folder entry led out of its folder");
    for (const QString &name : path.mid(root.size() + 1).split(QLatin1Char('/'))) {
        expectOneLine(name);
        if (name.endsWith(QLatin1Char(' ')))
            EkFuzz::fail("a folder entry's name ends in a blank");
    }
}

// A name too long for its place, as both interfaces cut it: its suffix in sight whenever that
// takes at most two thirds of the place, and on one line.
void expectSuffixInSight(const QString &name, int width)
{
    static const QFontMetrics metrics(QGuiApplication::font());
    const QString shown = Utils::getInstance()->shownFileName(name);
    const QString cut = Utils::elidedName(shown, metrics, width);
    const int dot = shown.lastIndexOf(QLatin1Char('.'));
    const QString suffix = dot > 0 ? shown.mid(dot) : QString();
    if (!suffix.isEmpty() && metrics.horizontalAdvance(suffix) <= width * 2 / 3 && !cut.endsWith(suffix))
        EkFuzz::fail("a name cut to its place lost its suffix");
    // Around the ellipsis Qt joins a cut letter of a joining script (Arabic) with U+200D, so that it
    // keeps the form it had; the name itself holds none.
    QString line = QString(cut).remove(QChar(0x2068)).remove(QChar(0x2069)).replace(QChar(0x2026), QLatin1Char('x'));
    expectOneLine(line.remove(QChar(0x200D)));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    EkFuzz::setUp(EkFuzz::App::Widgets);
    const QStringList lines = EkFuzz::text(data, size).split(QLatin1Char('\n'));
    const QString name = line(lines, 0);
    const QString fallback = line(lines, 1);
    const QString uuid = line(lines, 2);
    using EKSDK_NAMESPACE::EkTransferPath;

    static const QString folder = QDir::tempPath() + QStringLiteral("/ekvo-fuzz-folder");
    expectEntryOf(folder, EkTransferPath::pathInFolder(folder, name, fallback));
    expectOneLine(EkTransferPath::entryName(name));
    expectOneLine(EkTransferPath::confinedName(name, fallback));
    expectOneLineEntry(EkTransferPath::pathInFolder(folder, name, fallback));
    expectEntryOf(folder, MediaMsgContent::pathInFolder(folder, name));
    expectEntryOf(folder, MediaMsgContent::cachePath(folder, uuid, name));
    expectBelow(folder, EkTransferPath::confinedEntryPath(folder, name));
    if (EkTransferPath::pathInFolder(QString(), name, fallback) != QString())
        EkFuzz::fail("a name without a folder gave a path");

    // The program's own folders: received files, the cache, the customer attachments.
    const QString downloads = Core::getInstance()->getDefaultDir();
    const QString cache = DataManager::getInstance()->getTempDir();
    MediaMsgContent content;
    content.fileName = name;
    content.remoteName = fallback;
    content.suffix = uuid;
    expectEntryOf(downloads, MediaReceiveRule::offeredPath(content));
    expectOneLine(MediaReceiveRule::listedName(content));
    expectOneLineEntry(MediaReceiveRule::offeredPath(content));
    expectOneLineEntry(MediaMsgContent::pathInFolder(folder, name));
    expectEntryOf(downloads, MediaReceiveRule::takenTarget(QUrl(), MediaReceiveRule::listedName(content)).toLocalFile());
    expectEntryOf(cache, MediaReceiveRule::mediaPath(uuid, content));
    expectEntryOf(cache, MediaReceiveRule::thumbnailPath(uuid, content));
    expectEntryOf(downloads, OrgCrmMsgEnClosureTableModel::downloadPath(name, fallback));
    expectSuffixInSight(EkTransferPath::confinedName(name, fallback), 20 + int(qHash(uuid) % 400));
    expectSuffixInSight(MediaReceiveRule::listedName(content), 20 + int(qHash(fallback) % 400));
    return 0;
}
