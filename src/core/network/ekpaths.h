#pragma once

#include "eksdk_global.h"

#include <QString>

EKSDK_BEGIN_NAMESPACE

// Folders and files of the client under the user's Documents and configuration locations.
// Every path is absolute and uses native separators.
class EKSDK_EXPORT EkPaths
{
public:
    // Documents/Ekvo Enterprise
    static QString appRoot();
    // appRoot()/<name>, created with its parents when missing
    static QString appFolder(const QString &name);
    // appRoot()/config/config.ini; the folder is created when missing
    static QString configFile();
    // appRoot()/log; the folder is created when missing
    static QString logFolder();
    // ConfigLocation/uuid.ini
    static QString uuidFile();
};

EKSDK_END_NAMESPACE
