#pragma once

#include "ek_file_thransfer_item.h"
#include "eksdk_global.h"
#include "eksingleton.h"

#include <QObject>
#include <QString>

EKSDK_BEGIN_NAMESPACE

class EKFileTransferManagerPrivate;

// File transfer for the widget interface: uploads and downloads through the file server, online
// transfers of files and folders to a colleague, and the move of an online send to the file
// server. A fixed pool of twenty workers, each on a thread of its own, carries the transfers; a
// transfer that finds every worker busy waits (status 0) until one is free. Every change of a
// transfer comes back as sigTranferDataChanged. Call it on the thread that created it.
class EKSDK_EXPORT EKFileTransferManager : public QObject, public EkSingleton<EKFileTransferManager>
{
    Q_OBJECT
public:
    EKFileTransferManager();
    // Stops the workers, waiting a bounded time; transfers still running are dropped.
    ~EKFileTransferManager() override;

    // A file or folder; uuid is the file message's, transferType 2 through the file server, else
    // online (0 also allowing the direct link). The new transfer id, or 0 when the path is already
    // in transfer.
    Q_INVOKABLE uint uploadFile(const QString &localPath, const QString &uuid, quint8 transferType);
    // 0 when transferType is 2 and the path is already in transfer. offeredSize: the size text the
    // file's offer named; a file on the server that it cannot stand for is refused
    // (ResultSizeMismatch) before a byte is written
    // (EkOfferedSize::admits; an offer's own text goes through EkOfferedSize::ofOffer, so that one
    // naming no size holds the download to none; only a download no offer names passes none).
    Q_INVOKABLE uint downloadFile(const QString &localPath, const QString &uuid, bool resume,
        const QString &remoteName, quint8 transferType, const QString &offeredSize = QString());
    // The receiving side accepts an online transfer into localPath.
    Q_INVOKABLE bool startOnlineTransfer(uint transferId, const QString &localPath);
    // The sending side moves an online transfer to the file server.
    Q_INVOKABLE void switchOfflineSend(uint transferId);
    Q_INVOKABLE bool cancelTransfer(uint transferId);
    // -1 (all bits set) for an unknown id.
    EkFileTransferStatus transferStatus(uint transferId);
    // A default record for an unknown id.
    Q_INVOKABLE EK_FILE_THRANSFER_ITEM transferItem(uint transferId);
    // Forgets one record by its message uuid (nothing is told to any worker).
    Q_INVOKABLE void removeFileByUuid(const QString &uuid);

signals:
    void sigTranferDataChanged(EKFileTransferItem item);

private:
    EKFileTransferManagerPrivate *d;
};

EKSDK_END_NAMESPACE
