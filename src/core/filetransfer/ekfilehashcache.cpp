/*
 * Answers digest requests from a map keyed by absolute path, comparing a fresh stamp of the file
 * with the stored one on each lookup. md5() asks known() first and otherwise hashes and stores.
 * The mutex covers only the map, not the hashing, so two threads may hash the same file at once
 * and the later store() simply replaces the entry.
 */
#include "ekfilehashcache.h"

#include "ekfileutils.h"

#include <QDateTime>
#include <QFileInfo>
#include <QMutexLocker>

EKSDK_BEGIN_NAMESPACE

namespace {
// Files chosen in one session: past this the oldest knowledge is dropped wholesale.
const int kMaxEntries = 512;
} // namespace

EkFileHashCache *EkFileHashCache::instance()
{
    static EkFileHashCache cache;
    return &cache;
}

QString EkFileHashCache::keyOf(const QString &path)
{
    return QFileInfo(path).absoluteFilePath();
}

EkFileHashCache::Stamp EkFileHashCache::stampOf(const QString &path)
{
    const QFileInfo info(path);
    Stamp stamp;
    if (info.isFile()) {
        stamp.size = info.size();
        stamp.modifiedMs = info.lastModified().toMSecsSinceEpoch();
    }
    return stamp;
}

QString EkFileHashCache::known(const QString &path) const
{
    const Stamp now = stampOf(path);
    // Size -1 marks a path that is not a regular file; md5() never stores such a stamp.
    if (now.size < 0)
        return QString();
    QMutexLocker lock(&m_mutex);
    const auto entry = m_entries.constFind(keyOf(path));
    return entry != m_entries.constEnd() && entry->stamp == now ? entry->md5 : QString();
}

QString EkFileHashCache::md5(const QString &path, const std::atomic<bool> *keepRunning)
{
    const QString stored = known(path);
    if (!stored.isEmpty())
        return stored;
    const Stamp before = stampOf(path);
    const QString digest = EkFileUtils::md5(path, keepRunning);
    // A file written while it was read may hash to neither its old nor its new content.
    if (!digest.isEmpty() && before.size >= 0 && stampOf(path) == before)
        store(keyOf(path), before, digest);
    return digest;
}

void EkFileHashCache::store(const QString &key, const Stamp &stamp, const QString &md5)
{
    QMutexLocker lock(&m_mutex);
    // Replacing a known key does not grow the map, so only a new path arriving at 512 entries
    // empties it.
    if (m_entries.size() >= kMaxEntries && !m_entries.contains(key))
        m_entries.clear();
    m_entries.insert(key, Entry { stamp, md5 });
}

void EkFileHashCache::clear()
{
    QMutexLocker lock(&m_mutex);
    m_entries.clear();
}

EKSDK_END_NAMESPACE
