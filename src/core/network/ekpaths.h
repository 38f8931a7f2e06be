#pragma once

#include "eksdk_global.h"

#include <QString>

EKSDK_BEGIN_NAMESPACE

// Folders and files of the client under the user's Documents and configuration locations.
// Every path is absolute and uses native separators. What lies under appRoot() (every message,
// the settings, the log) is the user's alone: its folders are made 0700 and its files 0600.
class EKSDK_EXPORT EkPaths
{
public:
    // Documents/Ekvo Enterprise
    static QString appRoot();
    // appRoot()/<name>, created with its parents when missing
    static QString appFolder(const QString &name);
    // appRoot()/config/config.ini; the folder is created when missing
    static QString configFile();
    // The same for writing settings: a missing file is first created, empty, for the user alone.
    static QString writableConfigFile();
    // appRoot()/log; the folder is created when missing
    static QString logFolder();
    // ConfigLocation/uuid.ini
    static QString uuidFile();

    // Creates a missing folder with its missing parents; those from appRoot() down are made for
    // the user alone (0700). True when the folder exists.
    static bool makeFolder(const QString &path);
    // Makes a file the user's alone (0600); with create, a missing one is first created empty
    // (0600 from the start). False when it is not there.
    static bool makePrivateFile(const QString &path, bool create = false);
    // Once at start: appRoot(), every folder directly under it and the files of its config and
    // log folders become the user's alone, also when an older version made them readable by all.
    static void tightenAppFolder();
};

EKSDK_END_NAMESPACE
