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
// left out, so nothing outside the chosen folder is read or sent.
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
    };

    // False when keepRunning was cleared during the walk (the entries found so far stay).
    static bool list(const QString &folder, QList<Entry> *entries, qint64 *totalFileBytes,
        const std::atomic<bool> *keepRunning = nullptr);

    static bool hasSubFolders(const QString &folder);
    // The sum of the sizes of the visible plain files directly in the folder.
    static qint64 filesSize(const QString &folder);
};

EKSDK_END_NAMESPACE
