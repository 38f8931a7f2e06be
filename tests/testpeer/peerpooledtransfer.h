#pragma once

#include "eksdk_global.h"

#include <QMap>
#include <QObject>
#include <QString>

class PeerConverters;
class PeerDispatcher;

namespace EKSDK_NAMESPACE {
class EkLockedFile;
}

// The pooled transfer stack in the test peer: the transfer manager by name with its record as the
// object of its fields, and file locks held by the peer process (for tests of two processes that
// lock one file).
namespace PeerPooledTransfer {

// EK_FILE_THRANSFER_ITEM (also "EKFileTransferItem") as {"nTransferId","strUuid",...} by field.
void registerConverters(PeerConverters &converters);

// "EKFileTransferManager" (its invokable methods and sigTranferDataChanged),
// EKFileTransferManager.transferStatus [id] -> the status number (-1 for an unknown id),
// "PeerLocks".
void registerObjects(PeerDispatcher &dispatcher);

} // namespace PeerPooledTransfer

// Locks on files, each held by its own open until unlock: tryLock [path, "read"|"write"] -> bool
// (does not wait), waitLock [path, mode] (waits on a thread of its own; locked(path, mode) when
// granted), unlock [path] -> bool. A relative path is taken from HOME.
class PeerLocks : public QObject
{
    Q_OBJECT
public:
    explicit PeerLocks(QObject *parent = nullptr);
    ~PeerLocks() override;

    Q_INVOKABLE bool tryLock(const QString &path, const QString &mode);
    Q_INVOKABLE void waitLock(const QString &path, const QString &mode);
    Q_INVOKABLE bool unlock(const QString &path);

signals:
    void locked(QString path, QString mode);

private:
    QMap<QString, EKSDK_NAMESPACE::EkLockedFile *> m_held;
};
