#pragma once

#include "eksdk_global.h"

#include <QString>

class QNetworkReply;

EKSDK_BEGIN_NAMESPACE

// The bound on what one HTTP answer may bring, by what it is: past it the answer is aborted (one
// log line names the answer and its bound), and the reader learns why it ended. An answer that
// says it is longer is aborted before its body comes.
class EKSDK_EXPORT EkReplyLimit
{
public:
    // The bounds of the answers the program and the library read.
    static constexpr qint64 DepartmentListBytes = 16 * 1024 * 1024; // a directory page of departments, or all of them
    static constexpr qint64 EmployeeListBytes = 64 * 1024 * 1024; // a directory page of employees, or all of them
    static constexpr qint64 DirectoryEntryBytes = 64 * 1024; // one department or employee of a list
    static constexpr qint64 SearchBytes = 1024 * 1024; // a page of found customers
    static constexpr qint64 VersionFileBytes = 64 * 1024; // the update site's version file
    static constexpr qint64 SiteAnswerBytes = 64 * 1024; // the web site's answer to an upload
    static constexpr qint64 MapPictureBytes = 8 * 1024 * 1024; // a map service's picture

    // Watches the reply: once more than maxBytes wait in it unread, or its head names more, it is
    // aborted. A reader that takes the answer in as it comes counts what it took itself and calls
    // abortAsTooLarge past the bound. what names the answer in the log ("Updater: the version
    // file").
    static void watch(QNetworkReply *reply, qint64 maxBytes, const QString &what);
    // Aborts the reply now, as past its bound (a reader that found a part of it too long); logged.
    static void abortAsTooLarge(QNetworkReply *reply, const QString &why);
    // Whether the reply was aborted for going past its bound.
    static bool exceeded(const QNetworkReply *reply);
};

EKSDK_END_NAMESPACE
