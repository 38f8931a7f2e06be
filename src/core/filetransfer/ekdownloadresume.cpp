/*
 * Keeps an interrupted receive resumable through a partial data file and a one-line text record,
 * both named from one base path. write() and read() are the two ends of the record's format, and
 * startPosition() accepts a record only after comparing it with the announced size and the data on
 * disk. The object holds only the parts of the names, so every call looks at the files afresh.
 * startPosition() and leaveAfterBreak() check isUsable() first; the other methods leave that to
 * their caller.
 */
#include "ekdownloadresume.h"

#include "ektransferpath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

EKSDK_BEGIN_NAMESPACE

EkDownloadResume::EkDownloadResume(
    const QString &targetPath, const QString &remoteName, const QString &orgId, const QString &ekid)
    : m_folder(QFileInfo(targetPath).absolutePath())
    , m_remoteName(remoteName)
    , m_orgId(orgId)
    , m_ekid(ekid)
{
}

bool EkDownloadResume::isUsable() const
{
    // The organisation and account parts end up in the file name too, so the joined name has to
    // pass as well as the remote name alone.
    return EkTransferPath::isBareName(m_remoteName) && EkTransferPath::isBareName(m_remoteName + m_orgId + m_ekid);
}

QString EkDownloadResume::basePath() const
{
    return m_folder + QLatin1Char('/') + m_remoteName + m_orgId + m_ekid;
}

QString EkDownloadResume::dataPath() const
{
    return QDir::toNativeSeparators(basePath() + QStringLiteral(".ekdownloading"));
}

QString EkDownloadResume::recordPath() const
{
    return QDir::toNativeSeparators(basePath() + QStringLiteral(".ekdownloadingcfg"));
}

QVariantMap EkDownloadResume::read() const
{
    QFile file(recordPath());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QVariantMap();
    QTextStream stream(&file);
    // Words are matched by position, not by the key written in front of "=", so this order must
    // stay the one write() uses.
    const QStringList keys { QStringLiteral("RemoteName"), QStringLiteral("Size"), QStringLiteral("Pos"),
        QStringLiteral("Finish") };
    QVariantMap record;
    for (const QString &key : keys) {
        QString word;
        stream >> word;
        const int equals = word.indexOf(QLatin1Char('='));
        // A record cut short runs out of words, and an empty word has no "=", so the whole record
        // counts as unreadable.
        if (equals < 0)
            return QVariantMap();
        record.insert(key, word.mid(equals + 1));
    }
    return record;
}

bool EkDownloadResume::write(qint64 size, qint64 position, int finish) const
{
    QFile file(recordPath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Truncate))
        return false;
    const QString line = QStringLiteral("RemoteName=%1 Size=%2 Pos=%3 Finish=%4\n")
                             .arg(m_remoteName)
                             .arg(size)
                             .arg(position)
                             .arg(finish);
    const QByteArray bytes = line.toUtf8();
    const bool written = file.write(bytes) == bytes.size();
    file.close();
    return written;
}

bool EkDownloadResume::removeRecord() const
{
    return QFile::remove(recordPath());
}

void EkDownloadResume::leaveAfterBreak(bool online, bool switched, qint64 size, qint64 arrived) const
{
    if (!isUsable())
        return;
    if (online) {
        if (!switched) {
            removeData();
            removeRecord();
        }
        return;
    }
    // Only a real part is worth a record: of 1000 bytes, 400 arrived gives Pos=400, while 0 or
    // 1000 writes nothing.
    if (arrived > 0 && arrived < size && QFile::exists(dataPath()))
        write(size, arrived);
}

bool EkDownloadResume::removeData() const
{
    return QFile::remove(dataPath());
}

qint64 EkDownloadResume::startPosition(qint64 announcedSize) const
{
    if (!isUsable())
        return 0;
    const QVariantMap record = read();
    // A missing record also reads as empty, hence the existence test before removing one.
    if (record.isEmpty()) {
        if (QFile::exists(recordPath()))
            removeRecord();
        return 0;
    }
    bool isNumber = false;
    const qint64 position = record.value(QStringLiteral("Pos")).toString().toLongLong(&isNumber);
    if (!isNumber || position <= 0 || position >= announcedSize
        || record.value(QStringLiteral("RemoteName")).toString() != m_remoteName)
        return 0;
    QFile data(dataPath());
    // With Pos=400, 450 bytes of data are cut to 400 so that new bytes join exactly there; 300
    // bytes, or no file (size 0), mean a start from 0.
    if (data.size() < position || !data.resize(position))
        return 0;
    return position;
}

EKSDK_END_NAMESPACE
