#pragma once

#include "eksdk_global.h"

#include <QString>

EKSDK_BEGIN_NAMESPACE

// Confinement of names that come from a peer or a server before they touch the disk.
class EKSDK_PRIVATE_EXPORT EkTransferPath
{
public:
    // One bare path component: not empty, not "." or "..", no "/" or "\", no NUL.
    static bool isBareName(const QString &name);

    // The cleaned absolute path of a folder entry below folder, with "\" taken as a separator;
    // an empty text when the entry is empty, absolute, names the folder itself or leaves it.
    static QString confinedEntryPath(const QString &folder, const QString &relativePath);

    // The form in which the facade lists paths in transfer: every "file://" removed (a local file
    // URL becomes its absolute path), then every "/" replaced by "\".
    static QString listForm(const QString &path);
};

EKSDK_END_NAMESPACE
