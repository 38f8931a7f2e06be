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
    // (other clients round or count another way). A text "<=" and a size stands for any number of
    // bytes up to that size. The text is read as a person reads it (see names). An empty text is
    // a download no offer names: nothing holds it. A text that names no size the check can read
    // (another unit, another form, letters that look like digits) stands for none.
    static bool admits(const QString &sizeText, qint64 bytes);
    // Whether the text names a size the check can read, after compatibility forms are folded
    // (full-width digits and letters, a no-break space), format characters (zero-width, direction
    // marks) are dropped and the digits of any script are read as their values.
    static bool names(const QString &sizeText);
    // The text that holds a download to at most the larger of these bytes and the size a text
    // names; a text that names none holds it to none.
    static QString atMost(const QString &sizeText, qint64 bytes);
    // The text that holds a download of an offer to the size the offer's text names: an offer
    // that names none (an empty text) holds it to none.
    static QString ofOffer(const QString &sizeText);
};

EKSDK_END_NAMESPACE
