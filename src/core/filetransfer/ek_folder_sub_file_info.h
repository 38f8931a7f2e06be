#pragma once

#include "ekfolderlisting.h"
#include "eksdk_global.h"

#include <QString>

EKSDK_BEGIN_NAMESPACE

// One entry of a folder in transfer on the pooled stack, copied by value: a file, or a folder
// without sub-folders of its own.
struct EKSDK_PRIVATE_EXPORT EK_FOLDER_SUB_FILE_INFO
{
    QString strRemoteName; // the file's MD5 (lower-case hex); empty for a folder
    QString strRelativePath; // below the transferred folder, "/"-separated, no leading separator
    QString strLocalPath; // absolute local path
    quint32 nItemType = 0; // EkTransferFileTypes: 0 a file, 1 a folder
    quint64 nTotalSize = 0; // the file's size; 0 for a folder
    quint64 nTransferredSize = 0; // bytes of the entry done
    bool bHasNext = true; // another entry follows
    // Sending: which file or folder the entry was when listed.
    EkFolderListing::Identity listed;
};

EKSDK_END_NAMESPACE
