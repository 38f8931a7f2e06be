#pragma once

#include "eksdk_global.h"

#include <QHash>
#include <QMutex>
#include <QString>

#include <atomic>

EKSDK_BEGIN_NAMESPACE

// The MD5 that names a file, kept by path, size and modification time: a file hashed once (when it
// is chosen) is not read again by the check before its upload; a file whose size or modification
// time changed is hashed again. Thread-safe; one per process.
class EKSDK_PRIVATE_EXPORT EkFileHashCache
{
public:
    static EkFileHashCache *instance();

    // The stored MD5 while the file has the size and modification time it was hashed at; else empty.
    QString known(const QString &path) const;
    // The stored MD5, or the file hashed now on the calling thread (and stored when it did not
    // change meanwhile); empty when it cannot be read or keepRunning was cleared.
    QString md5(const QString &path, const std::atomic<bool> *keepRunning = nullptr);
    void clear();

private:
    struct Stamp
    {
        qint64 size = -1;
        qint64 modifiedMs = 0;
        bool operator==(const Stamp &other) const { return size == other.size && modifiedMs == other.modifiedMs; }
    };
    struct Entry
    {
        Stamp stamp;
        QString md5;
    };

    static QString keyOf(const QString &path);
    static Stamp stampOf(const QString &path);
    void store(const QString &key, const Stamp &stamp, const QString &md5);

    mutable QMutex m_mutex;
    QHash<QString, Entry> m_entries;
};

EKSDK_END_NAMESPACE
