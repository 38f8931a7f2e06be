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
// left out, so nothing outside the chosen folder is read or sent. Each entry keeps its identity:
// an entry replaced after the listing (by a link to a file outside, or by another file), or a file
// written to in place since (its size or last change differs), is not read as if it were the one
// listed, so that no file goes cut, or part old and part new, under the listed size and MD5.
class EKSDK_PRIVATE_EXPORT EkFolderListing
{
public:
    // Which file or folder an entry was when listed: the entry itself, not what a link leads to;
    // for a file also its size and last change.
    struct Identity
    {
        quint64 device = 0;
        quint64 inode = 0;
        qint64 size = 0;
        qint64 modifiedNs = 0; // nanoseconds since the epoch
    };

    struct Entry
    {
        QString remoteName; // the file's MD5; empty for a folder
        QString relativePath; // "/"-separated, no leading separator
        int itemType = 0; // EkTransferFileTypes: 0 a file, 1 a leaf folder
        qint64 size = 0; // a file's size; a leaf folder's: the sum of its files
        QString absolutePath;
        Identity identity;
    };

    // False when keepRunning was cleared during the walk (the entries found so far stay).
    static bool list(const QString &folder, QList<Entry> *entries, qint64 *totalFileBytes,
        const std::atomic<bool> *keepRunning = nullptr);

    // Whether the entry at path is still the plain file (itemType 0) or folder that was listed:
    // neither a link nor anything else now, the same device and inode, and a file of the same size
    // and last change.
    static bool stillListed(const QString &path, int itemType, const Identity &listed);
    // The listed plain file at path opened for reading, a link at its place not followed, and
    // checked on the open descriptor to be what was listed; -1 when it is not (nothing stays open).
    // The caller owns the descriptor.
    static int openListed(const QString &path, const Identity &listed);
    // Whether the listed file open on descriptor is still as listed: false once it was written to
    // since (what was read of it may be part old and part new). Checked before its last bytes go.
    static bool unchangedSinceListed(int descriptor, const Identity &listed);

    static bool hasSubFolders(const QString &folder);
    // The sum of the sizes of the visible plain files directly in the folder.
    static qint64 filesSize(const QString &folder);
};

EKSDK_END_NAMESPACE
