/*
 * Packs and unpacks the extra lists of media messages and file notices, and turns names from a
 * peer into local paths. The lists are positional, so extraList and read must keep the same order,
 * as must the two notice builders and readFileControl. Path building goes through EkTransferPath,
 * while isInside checks an existing path by comparing resolved forms.
 */
#include "mediamsgcontent.h"

#include "ektransferpath.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>

namespace {

const int RequiredEntries = 4;

// The canonical form of a path whose last parts may not exist yet.
QString resolved(const QString &path)
{
    const QString clean = QDir::cleanPath(QDir::fromNativeSeparators(path));
    const QFileInfo info(clean);
    if (info.exists())
        return info.canonicalFilePath();
    // Climbs to the nearest existing ancestor and puts the missing parts back: with only /a/b on
    // disk, /a/b/new/x becomes the canonical /a/b plus /new/x. A root is its own parent, which
    // ends the recursion.
    const QString parent = QFileInfo(clean).absolutePath();
    if (parent == clean)
        return clean;
    return resolved(parent) + QLatin1Char('/') + info.fileName();
}

} // namespace

QStringList MediaMsgContent::extraList() const
{
    return { fileName, sizeText, createDate, suffix, QString::number(seconds), QString::number(transferType) };
}

bool MediaMsgContent::read(const QString &text, const QStringList &extra, MediaMsgContent *out)
{
    if (extra.size() < RequiredEntries)
        return false;
    MediaMsgContent content;
    content.remoteName = text;
    content.fileName = extra.at(0);
    content.sizeText = extra.at(1);
    content.createDate = extra.at(2);
    content.suffix = extra.at(3);
    content.seconds = extra.size() > 4 ? extra.at(4).toUInt() : 0;
    // An entry that is present but not a number reads 0, a direct transfer; only a missing entry
    // falls back to the server.
    content.transferType = extra.size() > 5 ? extra.at(5).toInt() : ServerTransfer;
    *out = content;
    return true;
}

QString MediaMsgContent::noticedUuid(const QString &text)
{
    QString uuid = text.trimmed();
    // Unless both braces are present a pair is added, so "AB12" becomes "{ab12}".
    if (!uuid.contains(QLatin1Char('{')) || !uuid.contains(QLatin1Char('}')))
        uuid = QLatin1Char('{') + uuid + QLatin1Char('}');
    return uuid.toLower();
}

QStringList MediaMsgContent::switchedExtra(const QString &fileMsgUuid)
{
    return { QString::number(SwitchedToServer), fileMsgUuid };
}

QStringList MediaMsgContent::senderCancelledExtra(const QString &fileMsgUuid)
{
    return { QString::number(SenderCancelled), fileMsgUuid };
}

bool MediaMsgContent::readFileControl(const QStringList &extra, int *code, QString *fileMsgUuid)
{
    if (extra.size() < 2)
        return false;
    bool number = false;
    *code = extra.at(0).toInt(&number);
    // toInt leaves 0 for text that is no number; -1 keeps that apart from a real code 0. The
    // message still counts as read.
    if (!number)
        *code = -1;
    *fileMsgUuid = extra.at(1);
    return true;
}

QString MediaMsgContent::confinedName(const QString &name, const QString &fallback)
{
    return EKSDK_NAMESPACE::EkTransferPath::confinedName(name, fallback);
}

QString MediaMsgContent::pathInFolder(const QString &folder, const QString &name, const QString &fallback)
{
    return EKSDK_NAMESPACE::EkTransferPath::pathInFolder(folder, name, fallback);
}

QString MediaMsgContent::cachePath(const QString &cacheFolder, const QString &msgUuid, const QString &name)
{
    // Braced, bare and upper-case spellings of one uuid give the same key, hence the same file.
    // Text that does not parse as a uuid only loses its braces.
    const QString key = QUuid(msgUuid).isNull() ? QString(msgUuid).remove(QLatin1Char('{')).remove(QLatin1Char('}'))
                                                : QUuid(msgUuid).toString(QUuid::WithoutBraces);
    return pathInFolder(cacheFolder, confinedName(key) + QLatin1Char('_') + confinedName(name));
}

bool MediaMsgContent::isInside(const QString &folder, const QString &path)
{
    if (folder.isEmpty() || path.isEmpty())
        return false;
    const QString root = resolved(folder);
    const QString target = resolved(path);
    // The added slash keeps /data/cache2 from counting as inside /data/cache; the folder itself
    // does not count either.
    return target.startsWith(root + QLatin1Char('/')) && target.size() > root.size() + 1;
}
