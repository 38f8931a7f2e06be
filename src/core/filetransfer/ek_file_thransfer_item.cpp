/*
 * Fills the transfer record either from its in-class defaults or from a full set of values, moving
 * the by-value texts and the time into place instead of copying them twice.
 */
#include "ek_file_thransfer_item.h"

EKSDK_BEGIN_NAMESPACE

EK_FILE_THRANSFER_ITEM::EK_FILE_THRANSFER_ITEM() = default;

// Members missing from this list, such as nLeftOut and strOfferedSize, start with their in-class
// defaults.
EK_FILE_THRANSFER_ITEM::EK_FILE_THRANSFER_ITEM(uint id, QString cid, QString localPath, QString remoteName,
    EkFileTransferMode mode, EkFileTransferTypes transType, EkTransferFileTypes fileKind, EkFileTransferStatus status,
    EkFileTransferResults result, QString text, quint64 doneBytes, quint64 totalBytes, double speed, QDateTime time,
    bool resume)
    : nTransferId(id)
    , strUuid(std::move(cid))
    , strLocalPath(std::move(localPath))
    , strRemoteName(std::move(remoteName))
    , eMode(mode)
    , eTransferType(transType)
    , eFileType(fileKind)
    , eStatus(status)
    , eResult(result)
    , nTransferredSize(doneBytes)
    , nTotalSize(totalBytes)
    , dSpeed(speed)
    , bResume(resume)
    , dtTime(std::move(time))
{
    Q_UNUSED(text)
}

EKSDK_END_NAMESPACE
