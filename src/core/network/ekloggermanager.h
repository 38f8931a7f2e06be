#pragma once

#include "eksdk_global.h"
#include "eklog.h"

#include <QMap>
#include <QString>
#include <QStringList>

class QMutex;

EKSDK_BEGIN_NAMESPACE

class EkLoggerWriter;

// The process's one log: module name -> writer. Lives until the process ends.
class EKSDK_EXPORT EkLoggerManager
{
public:
    static EkLoggerManager *getInstance();

    // Registers each module not yet known to a writer of its own for fileName; a module that is
    // already registered keeps its first writer.
    void addDestination(const QString &fileName, const QStringList &modules, LogLevel level);

    // "Trace" ... "Fatal"; the empty text outside 0..5.
    static QString levelToText(const LogLevel &level);

    // One line for a registered module whose minimum level is reached; the lock is held until
    // the file is closed again, so lines never interleave and rotation runs once.
    void log(const QString &module, LogLevel level, const QString &text);

private:
    EkLoggerManager();
    ~EkLoggerManager();
    EkLoggerManager(const EkLoggerManager &) = delete;
    EkLoggerManager &operator=(const EkLoggerManager &) = delete;

    static EkLoggerManager *instance;

    QMutex *m_mutex;
    QMap<QString, EkLoggerWriter *> *m_writers;
};

EKSDK_END_NAMESPACE
