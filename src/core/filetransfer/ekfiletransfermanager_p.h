#pragma once

#include "ek_file_thransfer_item.h"
#include "eksdk_global.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QThread>

EKSDK_BEGIN_NAMESPACE

class EKFileTransferManager;
class FileTransferThread;

// The manager's state, on the thread that created it: the pool, the waiting and the running
// transfers. Worker reports arrive here queued, so the maps take no lock.
class EKSDK_PRIVATE_EXPORT EKFileTransferManagerPrivate : public QObject
{
    Q_OBJECT
public:
    static constexpr int kWorkerCount = 20;
    // The name each worker thread carries in the system (/proc/<pid>/task/<tid>/comm, top -H, a
    // debugger): what is the pool's among the threads of a process.
    static constexpr char kWorkerThreadName[] = "file transfer";

    explicit EKFileTransferManagerPrivate(EKFileTransferManager *q);
    ~EKFileTransferManagerPrivate() override;

    uint startTransfer(EK_FILE_THRANSFER_ITEM item);
    bool startOnlineTransfer(uint transferId, const QString &localPath);
    void switchOfflineSend(uint transferId);
    bool cancelTransfer(uint transferId);
    EkFileTransferStatus transferStatus(uint transferId) const;
    EK_FILE_THRANSFER_ITEM transferItem(uint transferId) const;
    void removeFileByUuid(const QString &uuid);
    bool _isContainFile(const QString &path, uint except = 0) const;
    // Ends the workers, waiting a bounded time; nothing to do the second time.
    void _releaseFileThreads();

signals:
    void sigRunFileTransfer(EKFileTransferItem item, int nThreadId);
    void sigStartOnlineTransfer(quint32 nTransferId, QString strPath);
    void sigSwitchOffline(quint32 nTransferId);
    void sigCancelTransfer(quint32 nTransferId);
    void sigTranferDataChanged(EKFileTransferItem item);

private slots:
    void _onTranferDataChanged(EKFileTransferItem item);

private:
    void _initFileThreads();
    FileTransferThread *_getTransferThread() const;
    uint _nextTransferId() const;
    void _handOut(EK_FILE_THRANSFER_ITEM item, FileTransferThread *worker);

    QList<FileTransferThread *> m_listFileThreads;
    QList<QPointer<QThread>> m_threads;
    QMap<uint, EK_FILE_THRANSFER_ITEM> m_mapWaitingItems;
    QMap<uint, EK_FILE_THRANSFER_ITEM> m_mapRunningItems;
    // Ids a worker still carries, also while a switched send is in neither map.
    QSet<uint> m_setCarriedIds;
    EKFileTransferManager *q_ptr;
};

EKSDK_END_NAMESPACE
