#pragma once

#include "eksdk_global.h"

#include <QString>

EKSDK_BEGIN_NAMESPACE

// The size a file offer names, as the text the sender's client wrote ("80B", "117.2KB", "1.25M",
// "2.001G", as EkUtils::getFileSize writes it; "KB", "MB" and "GB" read the same). A download
// through the file server takes the size the server gives; one that the offer's text cannot stand
// for is not the file that was offered.
class EKSDK_PRIVATE_EXPORT EkOfferedSize
{
public:
    // Whether the text stands for bytes: a number of bytes is that number; in kilo-, mega- or
    // gigabytes, of 1024 or of 1000, the number it names is bytes to within its last decimal place
    // (other clients round or count another way). A text that names no size (empty, another form)
    // stands for any: there is nothing to hold the server's size to.
    static bool admits(const QString &sizeText, qint64 bytes);
};

EKSDK_END_NAMESPACE
