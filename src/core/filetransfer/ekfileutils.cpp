/*
 * Runs an MD5 or a copy, either at once on the calling thread or as a job on the object's own
 * thread. A job is described by fields set before start(); run() picks the work by m_job and
 * leaves a digest in m_md5Result.
 */
#include "ekfileutils.h"

#include <QCryptographicHash>
#include <QFile>

EKSDK_BEGIN_NAMESPACE

namespace {
const QString kGetMd5 = QStringLiteral("getmd5");
const QString kCopy = QStringLiteral("copy");
// 1048576 bytes: the most one read asks for, and so the distance between two looks at keepRunning.
const qint64 kBlockSize = 1 << 20;
} // namespace

EkFileUtils::EkFileUtils() = default;

EkFileUtils::~EkFileUtils()
{
    // run() uses the members, so they must outlive it.
    wait();
}

void EkFileUtils::startGetMd5ForThread(QString path)
{
    m_md5Path = std::move(path);
    m_job = kGetMd5;
    start(InheritPriority);
}

void EkFileUtils::startCopyFileForThread(QString source, QString target)
{
    m_copySource = std::move(source);
    m_copyTarget = std::move(target);
    m_job = kCopy;
    start(InheritPriority);
}

QString EkFileUtils::getMd5(QString path)
{
    return md5(path);
}

bool EkFileUtils::copyFile(QString source, QString target)
{
    return QFile::copy(source, target);
}

QString EkFileUtils::md5(const QString &path, const std::atomic<bool> *keepRunning)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return md5(file, file.size(), keepRunning);
}

QString EkFileUtils::md5(QIODevice &device, qint64 size, const std::atomic<bool> *keepRunning)
{
    QCryptographicHash hash(QCryptographicHash::Md5);
    qint64 done = 0;
    while (done < size) {
        if (keepRunning && !keepRunning->load())
            return QString();
        const QByteArray block = device.read(qMin(kBlockSize, size - done));
        // Covers the end of the data and a read error alike; without it done would stop growing
        // and the loop would not end.
        if (block.isEmpty())
            break;
        hash.addData(block);
        done += block.size();
    }
    return QString::fromLatin1(hash.result().toHex());
}

void EkFileUtils::run()
{
    if (m_job == kGetMd5)
        m_md5Result = md5(m_md5Path);
    else if (m_job == kCopy)
        QFile::copy(m_copySource, m_copyTarget);
}

EKSDK_END_NAMESPACE
