/*
 * Appends one formatted line to a log file per call, after moving a full file aside. The rotation
 * comes before the open, so the next line starts a new file that first names the old one. No lock
 * is taken here: callers that share a file must take turns, as EkLoggerManager::log makes them.
 */
#include "ekloggerwriter.h"

#include "ekloggermanager.h"
#include "ekpaths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextCodec>
#include <QTextStream>

EKSDK_BEGIN_NAMESPACE

EkLoggerWriter::EkLoggerWriter(const QString &fileName, LogLevel level)
    : m_fileName(fileName)
    , m_level(level)
{
}

EkLoggerWriter::~EkLoggerWriter() = default;

QString EkLoggerWriter::fileName() const
{
    return m_fileName;
}

LogLevel EkLoggerWriter::level() const
{
    return m_level;
}

QString EkLoggerWriter::rotatedFileName() const
{
    // Cuts at the last dot only, so "eksdk.log" gives the base "eksdk"; a name without a dot is
    // kept whole.
    const int dot = m_fileName.lastIndexOf(QLatin1Char('.'));
    const QString base = dot < 0 ? m_fileName : m_fileName.left(dot);
    const QDateTime now = QDateTime::currentDateTime();
    return base + QStringLiteral("_%1__%2.log")
                      .arg(now.toString(QStringLiteral("yyyy_MM_dd")), now.toString(QStringLiteral("hh_mm_ss")));
}

QString EkLoggerWriter::rotateIfFull(const QString &folder, const QString &path) const
{
    // A missing file has size 0 and is not rotated. At 1048575 bytes the file stays, at 1048576 it
    // is moved.
    if (QFileInfo(path).size() < RotateSize)
        return QString();
    const QString rotated = rotatedFileName();
    // Fails when a file of that name exists (two rotations within a second): keep appending.
    if (!QFile::rename(path, folder + QLatin1Char('/') + rotated))
        return QString();
    return rotated;
}

void EkLoggerWriter::write(const QString &module, const QString &text, const LogLevel &level)
{
    // EkPaths creates the folder when it is missing.
    const QString folder = QDir::fromNativeSeparators(EkPaths::logFolder());
    const QString path = folder + QLatin1Char('/') + m_fileName;
    const QString rotated = rotateIfFull(folder, path);

    QFile file(path);
    // Asked before open(), which creates the file; asked later, it would always exist and
    // makePrivateFile would not run.
    const bool fresh = !file.exists();
    if (!file.open(QIODevice::ReadWrite | QIODevice::Append | QIODevice::Text))
        return;
    if (fresh)
        EkPaths::makePrivateFile(path);
    const QString time = QDateTime::currentDateTime().toString(QStringLiteral("yyyy/MM/dd hh:mm:ss.zzz"));
    QTextStream stream(&file);
    stream.setCodec(QTextCodec::codecForName("UTF-8"));
    if (!rotated.isEmpty())
        stream << QStringLiteral("%1 - Previuous log %2\n").arg(time, rotated);
    // One arg() call with four texts fills the places in a single pass, so a "%1" inside the
    // logged text stays as written; chained calls would substitute into it.
    stream << QStringLiteral("[%1] [%2] {%3} %4").arg(time, EkLoggerManager::levelToText(level), module, text)
           << '\n';
    stream.flush();
    file.close();
}

EKSDK_END_NAMESPACE
