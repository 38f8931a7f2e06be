#pragma once

#include "eksdk_global.h"
#include "eklog.h"

#include <QObject>
#include <QString>

EKSDK_BEGIN_NAMESPACE

// Appends lines to one file of the log folder. Opens, checks the size (rotating the file at
// 1 MiB), writes and closes again for every line; keeps nothing open.
class EKSDK_EXPORT EkLoggerWriter : public QObject
{
    Q_OBJECT
public:
    // Stores the bare file name (such as "eksdk.log") and the minimum level; opens nothing.
    EkLoggerWriter(const QString &fileName, LogLevel level);
    ~EkLoggerWriter() override;

    void write(const QString &module, const QString &text, const LogLevel &level);

    QString fileName() const;
    LogLevel level() const;

    // Size at which the file is moved aside before the next line.
    static constexpr qint64 RotateSize = 0x100000;

private:
    QString rotatedFileName() const;
    // Moves a full file aside; the new name when that worked, else the empty text.
    QString rotateIfFull(const QString &folder, const QString &path) const;

    QString m_fileName;
    LogLevel m_level;
};

EKSDK_END_NAMESPACE
