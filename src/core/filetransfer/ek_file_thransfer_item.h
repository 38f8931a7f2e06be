#pragma once

#include "ekfiletranstypes.h"
#include "eksdk_global.h"

#include <QDateTime>
#include <QMetaType>
#include <QString>

EKSDK_BEGIN_NAMESPACE

// The state of one transfer of the pooled stack, a plain value copied into every report.
struct EKSDK_EXPORT EK_FILE_THRANSFER_ITEM
{
    // id 0, empty texts, mode 2, type 2, a single file, status 0, result -1, nothing done, resume on.
    EK_FILE_THRANSFER_ITEM();
    // text is accepted and not kept; the more-entries and online-started flags start false.
    EK_FILE_THRANSFER_ITEM(uint id, QString cid, QString localPath, QString remoteName, EkFileTransferMode mode,
        EkFileTransferTypes transType, EkTransferFileTypes fileKind, EkFileTransferStatus status,
        EkFileTransferResults result, QString text, quint64 doneBytes, quint64 totalBytes, double speed, QDateTime time,
        bool resume = true);

    uint nTransferId = 0;
    QString strUuid;
    QString strLocalPath;
    QString strRemoteName;
    EkFileTransferMode eMode = ModeDownload;
    EkFileTransferTypes eTransferType = TransferOffline;
    EkTransferFileTypes eFileType = SingleFile;
    EkFileTransferStatus eStatus = StatusNew;
    EkFileTransferResults eResult = ResultNone;
    quint64 nTransferredSize = 0;
    quint64 nTotalSize = 0;
    double dSpeed = 0; // kibibytes in the last 1000 ms
    bool bResume = true; // write into interim files and resume
    bool bHasNextItem = false; // receiving a folder: more entries follow
    bool bOnlineStart = false; // the receiving side started the online transfer
    // a folder: entries the sender left out, changed since they were listed (the receiver hears
    // the count with the folder's announcement)
    quint32 nLeftOut = 0;
    // a download: the size its offer named, as the offer wrote it ("80B"); empty when it named none
    QString strOfferedSize;
    QDateTime dtTime; // "servertime" of the log-out answer
};

// The name under which the record crosses threads in signals ("EKFileTransferItem").
using EKFileTransferItem = EK_FILE_THRANSFER_ITEM;

EKSDK_END_NAMESPACE

Q_DECLARE_METATYPE(EKSDK_NAMESPACE::EK_FILE_THRANSFER_ITEM)
