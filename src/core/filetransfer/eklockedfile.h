#pragma once

#include "eksdk_global.h"

#include <QFile>

EKSDK_BEGIN_NAMESPACE

// A file with advisory read and write locks that other processes honour when they lock too.
//
// The lock is an open-file-description lock and belongs to this object's own open: closing any
// other descriptor of the same file (a hash pass, a size check) leaves it in place, unlike a
// classic POSIX record lock, which the first close of any descriptor of the process drops. The
// price is that two opens of one file in one process conflict like two processes do: a reader in
// this process reads through this object, or opens the file without taking a lock, so that the
// process never waits for itself. Closing this object releases its lock.
class EKSDK_PRIVATE_EXPORT EkLockedFile : public QFile
{
public:
    enum LockMode { NoLock = 0, ReadLock, WriteLock };

    explicit EkLockedFile(QObject *parent = nullptr);
    explicit EkLockedFile(const QString &name, QObject *parent = nullptr);
    ~EkLockedFile() override;

    // As QFile::open, except that Truncate is refused: emptying a file before its lock is taken
    // would pull the data from under another holder.
    bool open(OpenMode mode) override;
    void close() override;

    // Takes (or changes to) the lock over the whole file; a read lock needs the file open for
    // reading, a write lock open for writing. With block the call waits until the lock is granted;
    // without, it fails at once while another holder keeps a conflicting lock.
    bool lock(LockMode mode, bool block = true);
    bool unlock();
    bool isLocked() const { return m_lockMode != NoLock; }
    LockMode lockMode() const { return m_lockMode; }

private:
    bool setLock(short type, bool block);

    LockMode m_lockMode = NoLock;
};

EKSDK_END_NAMESPACE
