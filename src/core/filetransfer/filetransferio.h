#pragma once

#include "ek_folder_sub_file_info.h"
#include "eksdk_global.h"

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>

EKSDK_BEGIN_NAMESPACE

class EkLockedFile;

// The local-file side of one worker of the pooled transfer stack: one file open at a time, under
// a read lock while it is sent and a write lock while it is received; the entry table of a folder
// to send or being received; the remote name (the MD5 of a file, the name of a folder).
//
// The lock is held by the open of m_pLockedFile (see EkLockedFile). The MD5 of the open file is
// read through that open; any other file is hashed without a lock. So a hash never drops the
// transfer's lock, and the worker never waits for a lock of its own.
class EKSDK_PRIVATE_EXPORT FileTransferIO : public QObject
{
public:
    explicit FileTransferIO(QObject *parent = nullptr);
    ~FileTransferIO() override;

    // A file: opened read-only under a read lock (waits for it). A folder: its entry table is
    // built, nothing is opened.
    bool initReadFile(const QString &path);
    // The entry's file, read-only under a read lock: the file that was listed, or nothing (a link
    // at its place is not followed).
    bool initReadFolderFile(quint32 index);
    // Sending a folder: drops the entries that are no longer the plain files and folders listed
    // (a file written to since included), the total and the entries' order following; the count
    // dropped.
    int leaveOutChangedEntries();
    // Whether the open file is the entry's file as it was listed, not written to since it was.
    bool openEntryUnchanged(quint32 index) const;
    // Creates a missing file, then opens it for positioned writes (neither emptied nor in append
    // mode) under a write lock. A folder path opens nothing. The read path is left as it is.
    bool initWriteFile(const QString &path);

    QString getRemoteName();
    // Lower-case hex MD5 of the file's content; empty when it cannot be read.
    QString encryptFile(const QString &path);
    // The folder total, else the open file's size.
    qint64 totalSize() const;

    // Exactly nReadSize bytes from nStartPos, or false.
    bool readFile(quint64 nStartPos, quint64 nReadSize, QByteArray &data);
    // Bytes written at nStartPos (-1 for a write error); 0 when not open or the seek failed.
    qint64 writeFile(quint64 nStartPos, const QByteArray &data);
    // Closes the open file (releasing its lock) and renames it.
    bool renameFile(const QString &newName);
    // Unlocks and closes; with reset also forgets the path, the folder and its table.
    void closeFile(bool reset);
    // Cuts or extends the open file to size bytes.
    bool resizeFile(qint64 size);

    void updateFolderFileInfo(quint32 index, const EK_FOLDER_SUB_FILE_INFO &info);
    bool isOpenLockFile() const;
    EK_FOLDER_SUB_FILE_INFO getSubFileInfo(quint32 index) const;
    quint32 insertSubFileInfo(const EK_FOLDER_SUB_FILE_INFO &info);
    int subFileCount() const { return m_mapSubFiles.size(); }
    // A folder: the current entry's path while its file is the open one, else empty. A file: the
    // path of the last opening for reading.
    QString getIOFilePath();
    // The name of the open file; empty when none is open.
    QString openFileName() const;

    bool isFolder() const { return m_bFolder; }
    quint32 currentIndex() const { return m_nCurrentIndex; }
    void setCurrentIndex(quint32 index) { m_nCurrentIndex = index; }

private:
    void _getFolderInfo();
    bool openLocked(const QString &path, bool forWriting, const QString &openFailure, const QString &lockFailure);
    QString hashOpenFile();

    bool m_bFolder = false;
    QString m_strPath;
    EkLockedFile *m_pLockedFile;
    QString m_openPath;
    quint64 m_nTotalSize = 0;
    QMap<quint32, EK_FOLDER_SUB_FILE_INFO> m_mapSubFiles;
    quint32 m_nCurrentIndex = 0;
};

EKSDK_END_NAMESPACE
