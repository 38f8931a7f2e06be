/*
 * Adds a whole-file fcntl lock to QFile and remembers its kind in m_lockMode. lock() and unlock()
 * refuse a file that is not open, skip requests that change nothing and pass the others to
 * setLock(). The remembered mode changes only after fcntl succeeded, so a failed request leaves it
 * as it was.
 */
#include "eklockedfile.h"

#include "eklog.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>

EKSDK_BEGIN_NAMESPACE

namespace {
const QString kModule = QStringLiteral("eksdk");

#if defined(F_OFD_SETLK) && defined(F_OFD_SETLKW)
const int kTryLock = F_OFD_SETLK;
const int kWaitLock = F_OFD_SETLKW;
#else
// Without open-file-description locks the lock is the process's: see the class comment.
const int kTryLock = F_SETLK;
const int kWaitLock = F_SETLKW;
#endif
} // namespace

EkLockedFile::EkLockedFile(QObject *parent)
    : QFile(parent)
{
}

EkLockedFile::EkLockedFile(const QString &name, QObject *parent)
    : QFile(name, parent)
{
}

EkLockedFile::~EkLockedFile()
{
    // Once ~QFile runs, a virtual close() no longer reaches this class, so the lock is given back
    // here.
    if (isOpen())
        unlock();
}

bool EkLockedFile::open(OpenMode mode)
{
    if (mode & QIODevice::Truncate) {
        EkLog_Error(kModule, QStringLiteral("EkLockedFile::open: truncate is not allowed"));
        return false;
    }
    return QFile::open(mode);
}

void EkLockedFile::close()
{
    // Must come before QFile::close(), while handle() is still valid; it also sets the mode back
    // to NoLock for the next open.
    if (isOpen())
        unlock();
    QFile::close();
}

bool EkLockedFile::lock(LockMode mode, bool block)
{
    if (!isOpen()) {
        EkLog_Error(kModule, QStringLiteral("EkLockedFile::lock: file is not open"));
        return false;
    }
    if (mode == NoLock)
        return unlock();
    if (mode == m_lockMode)
        return true;
    // fcntl changes a held lock to the new kind in one step.
    if (!setLock(mode == ReadLock ? F_RDLCK : F_WRLCK, block))
        return false;
    m_lockMode = mode;
    return true;
}

bool EkLockedFile::unlock()
{
    if (!isOpen()) {
        EkLog_Error(kModule, QStringLiteral("EkLockedFile::unlock: file is not open"));
        return false;
    }
    if (m_lockMode == NoLock)
        return true;
    if (!setLock(F_UNLCK, false))
        return false;
    m_lockMode = NoLock;
    return true;
}

bool EkLockedFile::setLock(short type, bool block)
{
    struct flock request;
    // Linux demands an l_pid of 0 for open-file-description locks and refuses the request
    // otherwise.
    std::memset(&request, 0, sizeof request);
    request.l_type = type;
    request.l_whence = SEEK_SET;
    request.l_start = 0;
    request.l_len = 0; // to the end, however the file grows
    int result = 0;
    do {
        // A signal can interrupt a waiting call; that is no refusal, so the request is made again.
        result = ::fcntl(handle(), block ? kWaitLock : kTryLock, &request);
    } while (result == -1 && errno == EINTR);
    if (result == -1) {
        // These two codes mean that another holder has a conflicting lock, an expected answer when
        // not waiting, so they are not logged.
        if (errno != EAGAIN && errno != EACCES)
            EkLog_Error(kModule,
                QStringLiteral("EkLockedFile::setLock: %1: %2")
                    .arg(fileName(), QString::fromLocal8Bit(strerror(errno))));
        return false;
    }
    return true;
}

EKSDK_END_NAMESPACE
