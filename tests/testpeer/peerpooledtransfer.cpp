/*
 * Gives the peer's callers the file transfer manager and a set of file locks by name. Transfer
 * records go out as JSON objects, while PeerLocks opens a file, locks it and keeps the open object
 * in a map under its resolved path until unlock or destruction. A lock that has to be waited for
 * is taken on a thread of its own and then handed back to the thread PeerLocks lives in, so the
 * map is changed there.
 */
#include "peerpooledtransfer.h"

#include "ek_file_thransfer_item.h"
#include "ekfiletransfermanager.h"
#include "eklockedfile.h"
#include "peerconverters.h"
#include "peerdispatcher.h"
#include "peerrecords.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonObject>
#include <QThread>

using namespace EKSDK_NAMESPACE;

namespace {

// With a home of /home/peer, "a/../b.txt" becomes /home/peer/b.txt. Cleaning matters because the
// result is the key of the lock map: two spellings of one path must meet in one entry.
QString pathFrom(const QString &path)
{
    return QDir::isAbsolutePath(path) ? QDir::cleanPath(path)
                                      : QDir::cleanPath(QDir::homePath() + QLatin1Char('/') + path);
}

QJsonValue itemToJson(const EK_FILE_THRANSFER_ITEM &item)
{
    // Ids and sizes go out as double, the number type of JSON, which is exact up to 2^53. An
    // invalid dtTime becomes an empty string.
    return QJsonObject { { QStringLiteral("nTransferId"), double(item.nTransferId) },
        { QStringLiteral("strUuid"), item.strUuid }, { QStringLiteral("strLocalPath"), item.strLocalPath },
        { QStringLiteral("strRemoteName"), item.strRemoteName }, { QStringLiteral("eMode"), int(item.eMode) },
        { QStringLiteral("eTransferType"), int(item.eTransferType) },
        { QStringLiteral("eFileType"), int(item.eFileType) }, { QStringLiteral("eStatus"), int(item.eStatus) },
        { QStringLiteral("eResult"), int(item.eResult) },
        { QStringLiteral("nTransferredSize"), double(item.nTransferredSize) },
        { QStringLiteral("nTotalSize"), double(item.nTotalSize) }, { QStringLiteral("dSpeed"), item.dSpeed },
        { QStringLiteral("bResume"), item.bResume }, { QStringLiteral("bHasNextItem"), item.bHasNextItem },
        { QStringLiteral("bOnlineStart"), item.bOnlineStart }, { QStringLiteral("nLeftOut"), double(item.nLeftOut) },
        { QStringLiteral("dtTime"), item.dtTime.isValid() ? item.dtTime.toString(Qt::ISODate) : QString() } };
}

// A lock of the mode on its own open of the file; null when the file cannot be opened for it.
EkLockedFile *openFor(const QString &path, bool write)
{
    // Created without a parent: the caller owns it, and waitLock could not move an object with a
    // parent to another thread.
    auto *file = new EkLockedFile(path);
    if (!file->open(write ? QIODevice::ReadWrite : QIODevice::ReadOnly)) {
        delete file;
        return nullptr;
    }
    return file;
}

} // namespace

void PeerPooledTransfer::registerConverters(PeerConverters &converters)
{
    PeerRecords::registerRecord<EK_FILE_THRANSFER_ITEM>(converters, "EK_FILE_THRANSFER_ITEM", itemToJson);
    // A second name for the same type, so that signatures spelling it this way resolve to the
    // converter registered above.
    qRegisterMetaType<EK_FILE_THRANSFER_ITEM>("EKFileTransferItem");
}

void PeerPooledTransfer::registerObjects(PeerDispatcher &dispatcher)
{
    dispatcher.registerObject(QStringLiteral("EKFileTransferManager"), EKFileTransferManager::getInstance());
    // Registered as a function of its own so that the status enumeration goes out as a plain
    // number. The id is read as a double because toInt would give 0 for ids above 2147483647.
    dispatcher.registerFunction(
        QStringLiteral("EKFileTransferManager.transferStatus"), [](const QJsonArray &args, QString &error) {
            if (!PeerDispatcher::expectArguments(args, 1, error))
                return QJsonValue();
            return QJsonValue(int(EKFileTransferManager::getInstance()->transferStatus(uint(args.at(0).toDouble()))));
        });
    dispatcher.registerObject(QStringLiteral("PeerLocks"), new PeerLocks(QCoreApplication::instance()));
}

PeerLocks::PeerLocks(QObject *parent)
    : QObject(parent)
{
}

PeerLocks::~PeerLocks()
{
    // The held files have no parent, so nothing else deletes them.
    qDeleteAll(m_held);
}

bool PeerLocks::tryLock(const QString &path, const QString &mode)
{
    const QString file = pathFrom(path);
    // One lock per path in this process: a second request is refused here even when both are for
    // reading.
    if (m_held.contains(file))
        return false;
    // Any mode other than "write" counts as a read lock.
    const bool write = mode == QLatin1String("write");
    EkLockedFile *locked = openFor(file, write);
    if (!locked || !locked->lock(write ? EkLockedFile::WriteLock : EkLockedFile::ReadLock, false)) {
        delete locked;
        return false;
    }
    m_held.insert(file, locked);
    return true;
}

void PeerLocks::waitLock(const QString &path, const QString &mode)
{
    const QString file = pathFrom(path);
    const bool write = mode == QLatin1String("write");
    // Taken here, since inside the lambda the current thread is the waiter.
    QThread *mainThread = thread();
    QThread *waiter = QThread::create([this, file, mode, write, mainThread] {
        EkLockedFile *held = openFor(file, write);
        if (held && !held->lock(write ? EkLockedFile::WriteLock : EkLockedFile::ReadLock, true)) {
            delete held;
            held = nullptr;
        }
        // An object can only be pushed to another thread from the one it lives in, so this has to
        // happen on the waiter, before the result is posted.
        if (held)
            held->moveToThread(mainThread);
        QMetaObject::invokeMethod(
            this,
            [this, file, mode, held] {
                // A failed open or lock ends without a signal; the caller only ever hears of a
                // granted lock.
                if (!held)
                    return;
                m_held.insert(file, held);
                // Carries the resolved absolute path, not the spelling given to waitLock.
                emit locked(file, mode);
            },
            Qt::QueuedConnection);
    });
    connect(waiter, &QThread::finished, waiter, &QObject::deleteLater);
    waiter->start();
}

bool PeerLocks::unlock(const QString &path)
{
    // take gives null for a path that is not held, which makes a second unlock return false.
    EkLockedFile *locked = m_held.take(pathFrom(path));
    if (!locked)
        return false;
    locked->close();
    delete locked;
    return true;
}
