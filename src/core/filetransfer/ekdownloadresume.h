#pragma once

#include "eksdk_global.h"

#include <QString>
#include <QVariantMap>

EKSDK_BEGIN_NAMESPACE

// The two resume files of one resumable receive, next to its target: the partial data
// (<remote><org><account>.ekdownloading) and the one-line resume record
// (<remote><org><account>.ekdownloadingcfg: "RemoteName=%1 Size=%2 Pos=%3 Finish=%4").
class EKSDK_PRIVATE_EXPORT EkDownloadResume
{
public:
    EkDownloadResume(const QString &targetPath, const QString &remoteName, const QString &orgId, const QString &ekid);

    // The remote name is one bare path component, so both files stay next to the target.
    bool isUsable() const;

    QString dataPath() const;
    QString recordPath() const;

    // "RemoteName", "Size", "Pos", "Finish" as texts; empty when the record cannot be read.
    QVariantMap read() const;
    bool write(qint64 size, qint64 position, int finish = 1) const;
    // What a receive that ended unfinished leaves, once its data is closed: of an online one (that
    // was not switched to the file server) nothing, no download goes on from it; of one through the
    // file server the record of the arrived bytes, which the record written on the way lags behind.
    void leaveAfterBreak(bool online, bool switched, qint64 size, qint64 arrived) const;
    bool removeRecord() const;
    bool removeData() const;

    // Where a receive of announcedSize bytes goes on: the record's position when the record is
    // this remote name's, lies below the size and the partial data holds at least that many bytes
    // (the data is then cut back to it); else 0. An unreadable record is removed.
    qint64 startPosition(qint64 announcedSize) const;

private:
    QString basePath() const;

    QString m_folder;
    QString m_remoteName;
    QString m_orgId;
    QString m_ekid;
};

EKSDK_END_NAMESPACE
