#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QUuid>

// Files the cache already holds where a peer's clip, picture or thumbnail could be written, each
// with known bytes, so that a test can tell a receive left them alone.
class CacheDecoys
{
public:
    // The names a picture's thumbnail of that server name and message could take in the cache:
    // the server's name alone, and with the message's uuid before it.
    static QStringList thumbnailPaths(const QString &cache, const QString &uuid, const QString &remote)
    {
        const QString name = remote + QStringLiteral("_min.png");
        return { cache + '/' + name, cache + '/' + QUuid(uuid).toString(QUuid::WithoutBraces) + '_' + name };
    }

    explicit CacheDecoys(const QStringList &paths)
        : m_paths(paths)
    {
        for (const QString &path : m_paths) {
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile file(path);
            m_written = file.open(QIODevice::WriteOnly) && file.write(Bytes) == Bytes.size() && m_written;
        }
    }

    bool written() const { return m_written; }
    bool contains(const QString &path) const { return m_paths.contains(path); }

    // Whether every decoy still holds its bytes.
    bool untouched() const
    {
        for (const QString &path : m_paths) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly) || file.readAll() != Bytes)
                return false;
        }
        return true;
    }

private:
    inline static const QByteArray Bytes = QByteArrayLiteral("another file of the cache");
    QStringList m_paths;
    bool m_written = true;
};
