#pragma once

#include <QString>

// "--profile <folder>": keep every file of this run (configuration, database, logs, downloads)
// under that folder instead of the user's own, so that two clients can run side by side.
class ProfileOption
{
public:
    // Reads the option from the raw command line and, when given, points HOME and the XDG
    // folders at it. Must run before the application object is created.
    static QString apply(int argc, char *argv[]);
};
