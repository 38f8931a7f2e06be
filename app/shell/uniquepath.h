#pragma once

#include <QString>

// A file name that is free in its folder: two pictures saved within the same second (a paste, a
// capture, a voice clip) never overwrite each other.
namespace UniquePath {
// folder/stem + suffix, or folder/stem-2 + suffix, -3 ... when that file exists already.
QString of(const QString &folder, const QString &stem, const QString &suffix);
} // namespace UniquePath
