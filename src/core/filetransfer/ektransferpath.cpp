#include "ektransferpath.h"

#include <QDir>
#include <QRegularExpression>

EKSDK_BEGIN_NAMESPACE

bool EkTransferPath::isBareName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

QString EkTransferPath::entryName(const QString &name)
{
    QString entry = QString(name).replace(QLatin1Char('\\'), QLatin1Char('/')).section(QLatin1Char('/'), -1);
    static const QRegularExpression controls(QStringLiteral("[\\x00-\\x1f\\x7f]"));
    entry = withoutBidiControls(entry.remove(controls)).trimmed();
    if (entry == QLatin1String(".") || entry == QLatin1String(".."))
        return QString();
    return entry;
}

QString EkTransferPath::confinedName(const QString &name, const QString &fallback)
{
    QString entry = entryName(name);
    if (entry.isEmpty())
        entry = entryName(fallback);
    return entry.isEmpty() ? QStringLiteral("file") : entry;
}

QString EkTransferPath::pathInFolder(const QString &folder, const QString &name, const QString &fallback)
{
    if (folder.isEmpty())
        return QString();
    return QDir::toNativeSeparators(QDir::cleanPath(folder + QLatin1Char('/') + confinedName(name, fallback)));
}

QString EkTransferPath::withoutBidiControls(const QString &text)
{
    static const QRegularExpression bidi(QStringLiteral("[\\x{202A}-\\x{202E}\\x{2066}-\\x{2069}\\x{200E}\\x{200F}\\x{061C}]"));
    return QString(text).remove(bidi);
}

QString EkTransferPath::confinedEntryPath(const QString &folder, const QString &relativePath)
{
    QString relative = relativePath;
    relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (relative.isEmpty() || relative.contains(QChar(0)) || QDir::isAbsolutePath(relative))
        return QString();
    const QString cleaned = QDir::cleanPath(relative);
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
    form.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return form;
}

EKSDK_END_NAMESPACE
