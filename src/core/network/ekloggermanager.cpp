/*
 * Routes a log line by its module name to a writer, which this code creates on registration and
 * owns. A module has to be registered through addDestination before log() keeps its lines. One
 * mutex guards the map in both calls.
 */
#include "ekloggermanager.h"

#include "ekloggerwriter.h"

#include <QMutex>
#include <QMutexLocker>

EKSDK_BEGIN_NAMESPACE

EkLoggerManager *EkLoggerManager::instance = nullptr;

EkLoggerManager::EkLoggerManager()
    : m_mutex(new QMutex(QMutex::Recursive))
    , m_writers(new QMap<QString, EkLoggerWriter *>)
{
}

EkLoggerManager::~EkLoggerManager()
{
    qDeleteAll(*m_writers);
    delete m_writers;
    delete m_mutex;
}

EkLoggerManager *EkLoggerManager::getInstance()
{
    // Never destroyed: lines may still be written while the process's statics go away.
    static EkLoggerManager *const created = instance = new EkLoggerManager;
    return created;
}

void EkLoggerManager::addDestination(const QString &fileName, const QStringList &modules, LogLevel level)
{
    QMutexLocker locker(m_mutex);
    for (const QString &module : modules) {
        // The check also covers a name listed twice in modules: the second one finds the writer of
        // the first, which a plain insert would overwrite and leak.
        if (!m_writers->contains(module))
            m_writers->insert(module, new EkLoggerWriter(fileName, level));
    }
}

QString EkLoggerManager::levelToText(const LogLevel &level)
{
    switch (level) {
    case Trace:
        return QStringLiteral("Trace");
    case Debug:
        return QStringLiteral("Debug");
    case Info:
        return QStringLiteral("Info");
    case Warning:
        return QStringLiteral("Warning");
    case Error:
        return QStringLiteral("Error");
    case Fatal:
        return QStringLiteral("Fatal");
    }
    return QString();
}

void EkLoggerManager::log(const QString &module, LogLevel level, const QString &text)
{
    QMutexLocker locker(m_mutex);
    // value() gives null for an unknown module and adds no entry, so its line is dropped. A writer
    // at Error (4) drops a Warning (3) line as well, since 4 > 3.
    EkLoggerWriter *writer = m_writers->value(module);
    if (!writer || writer->level() > level)
        return;
    writer->write(module, text, level);
}

EKSDK_END_NAMESPACE
