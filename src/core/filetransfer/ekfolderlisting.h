#pragma once

#include "eksdk_global.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <atomic>

EKSDK_BEGIN_NAMESPACE

// The entries of a folder to send: every visible file, and every leaf folder (one without visible
// sub-folders of its own, empty or holding only files); a folder with sub-folders is made by the
// receiver as a parent of its entries. Walk order, no sorting. Only plain files and folders are
// taken: symbolic links (to files or folders, anywhere on the disk), pipes, sockets and devices are
// left out, so nothing outside the chosen folder is read or sent. Each entry keeps its device and
// inode: an entry replaced after the listing (by a link to a file outside, or by another file) is
// not read as if it were the one listed.
class EKSDK_PRIVATE_EXPORT EkFolderListing
{
public:
    struct Entry
    {
        QString remoteName; // the file's MD5; empty for a folder
        QString relativePath; // "/"-separated, no leading separator
        int itemType = 0; // EkTransferFileTypes: 0 a file, 1 a leaf folder
        qint64 size = 0; // a file's size; a leaf folder's: the sum of its files
        QString absolutePath;
        // Which file or folder it was when listed: the entry itself, not what a link leads to.
        quint64 device = 0;
        quint64 inode = 0;
    };

    // False when keepRunning was cleared during the walk (the entries found so far stay).
    static bool list(const QString &folder, QList<Entry> *entries, qint64 *totalFileBytes,
        const std::atomic<bool> *keepRunning = nullptr);

    // Whether the entry at path is still the plain file (itemType 0) or folder that was listed:
    // neither a link nor anything else now, and the same device and inode.
    static bool stillListed(const QString &path, int itemType, quint64 device, quint64 inode);
    // The listed plain file at path opened for reading, a link at its place not followed, and
    // checked on the open descriptor to be what was listed; -1 when it is not (nothing stays open).
    // The caller owns the descriptor.
    static int openListed(const QString &path, quint64 device, quint64 inode);

    static bool hasSubFolders(const QString &folder);
    // The sum of the sizes of the visible plain files directly in the folder.
    static qint64 filesSize(const QString &folder);
};

EKSDK_END_NAMESPACE
