#pragma once

#include "eksdk_global.h"

#include <QString>
#include <QThread>

#include <atomic>

class QIODevice;

EKSDK_BEGIN_NAMESPACE

// Hashes or copies one file on a thread of its own; the end of a job is QThread::finished().
// The owner reads the result only after finished() and starts one job at a time; the destructor
// waits for a running job.
class EKSDK_PRIVATE_EXPORT EkFileUtils : public QThread
{
public:
    EkFileUtils();
    ~EkFileUtils() override;

    void startGetMd5ForThread(QString path);
    // QFile::copy: an existing target is left unchanged.
    void startCopyFileForThread(QString source, QString target);

    // 32 lower-case hex digits of the file's MD5 on the calling thread; empty when it cannot be
    // opened.
    QString getMd5(QString path);
    bool copyFile(QString source, QString target);

    // The last finished MD5 job's result.
    QString md5Result() const { return m_md5Result; }

    // The MD5 read in blocks of 4096 bytes up to the size at the opening; a read that ends early
    // (the file shrank) ends the hash. Stops and gives an empty text once keepRunning is cleared.
    static QString md5(const QString &path, const std::atomic<bool> *keepRunning = nullptr);
    // The MD5 of the next size bytes of an open device, read in blocks; empty when stopped. A
    // device that ends early gives the digest of what was there.
    static QString md5(QIODevice &device, qint64 size, const std::atomic<bool> *keepRunning = nullptr);

protected:
    void run() override;

private:
    QString m_md5Result;
    QString m_job;
    QString m_md5Path;
    QString m_copySource;
    QString m_copyTarget;
};

EKSDK_END_NAMESPACE
