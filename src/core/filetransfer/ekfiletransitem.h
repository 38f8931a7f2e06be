#pragma once

#include "ekargs.h"
#include "ekfiletranstypes.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

EKSDK_BEGIN_NAMESPACE

// The state of one transfer of the per-transfer stack (EkFileTrans). Copied by value into every
// report; the session keeps its own copy. The password field is never filled: the file-server
// log-in takes the password from the library's session data, so no record handed to the program
// carries it.
class EKSDK_EXPORT EkFileTransItem : public EkArgs
{
public:
    EkFileTransItem();
    EkFileTransItem(EkObject *facade, QString localPath, QString url, QString remoteName, QString ekid,
        QString password, EkFileTransMode mode, QString cid, int transType);
    EkFileTransItem(const EkFileTransItem &other);
    EkFileTransItem &operator=(const EkFileTransItem &other);
    ~EkFileTransItem() override;

    // Appends one folder entry: a map with "remoteName", "filePath", "itemtype", "size", "abspath",
    // and "device", "inode" and "modified" (a file's last change, in nanoseconds since the epoch),
    // which file or folder it was when listed.
    void appendFilesInfo(const QString &remoteName, const QString &filePath, int itemtype, qint64 size,
        const QString &abspath, quint64 device = 0, quint64 inode = 0, qint64 modifiedNs = 0);
    // Takes the first folder entry off the list; an empty map when there is none.
    QVariantMap firstItem();

    // Every field but the password and the folder entries, keyed by the field names below
    // ("transId" for the transfer id, "entryCount" for the number of folder entries left).
    QVariantMap toVariantMap() const;

    QString cid; // the caller's message uuid: "sessionid" and "cid" on the wire
    int transId = 0; // given by the facade, from 0
    QString localPath; // upload source, or download target (file or folder)
    QString url; // "ftp://<sub-server host>/<remote name>", informational
    QString remoteName; // name on the file server: the file's MD5, or a folder's own name
    QString ekid; // own account number, decimal
    QString password; // always empty (see above)
    qint64 doneBytes = 0; // position reached in the file, or in the folder
    qint64 totalBytes = 0; // size of the file, or of the whole folder
    double speed = 0; // bytes per millisecond over the last interval
    QString serverTime; // "servertime" of the server's log-in, log-out or cancel answer
    EkFileTransMode mode = EkFileTransMode(0);
    EkFileTransStatus status = StatusNew;
    int transType = 0; // 2 through the file server, else online
    EkFileTransResults result = EkFileTransResults(0);
    int fileKind = SingleFile; // EkTransferFileTypes: 0 a file, 2 a folder
    bool isFolder = false; // a folder upload
    qint64 folderSize = 0; // sum of the sizes of the files of an uploaded folder
    bool resumable = false; // a broken download may go on from its resume files
    QList<QVariant> folderEntries;
    bool moreEntries = false; // receiving a folder: the sender announced more entries
    QString currentEntryPath; // folder entry being sent (absolute) or received (relative)
    QDateTime serverTimeDate; // local time at which serverTime was stored
    int directLink = 0; // 1 while the data flows over the direct link
    // a folder: entries the sender left out, changed since they were listed (the receiver hears
    // the count with the folder's announcement)
    int leftOut = 0;
    // a download: the size its offer named, as the offer wrote it ("80B"); empty when it named none
    QString offeredSize;
};

EKSDK_END_NAMESPACE

Q_DECLARE_METATYPE(EKSDK_NAMESPACE::EkFileTransItem)
