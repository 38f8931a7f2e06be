#pragma once

#include "csqltablemodel.h"

#include <QVariantMap>

// The records of the shared-folder transfers (table filesharemsg): one row per upload or
// download, -1 (an upload) or -2 (a download) while it is listed, then its outcome.
class FileShareMsgTableModel : public CSqlTableModel
{
    Q_OBJECT

public:
    enum Role {
        IdRole = 257,
        LoginEkidRole,
        OrgIdRole,
        FileNameRole,
        SuffixRole,
        FileRemoteNameRole,
        FilePathRole,
        EditDateRole,
        TotalSizeRole,
        FileStateRole,
        ShareUserRole,
        FileShareTypeRole,
        CategoryRole,
        SharePathRole,
    };

    // Values of filestate.
    enum FileState {
        Listed = -1,
        ListedDownload = -2,
        UploadDone = 0,
        DownloadDone = 1,
        UploadCancelled = 2,
        DownloadCancelled = 3,
        UploadFailed = 5,
        DownloadFailed = 6,
    };

    FileShareMsgTableModel(QSqlDatabase db, QObject *parent);
    ~FileShareMsgTableModel() override;

    QHash<int, QByteArray> roleNames() const override;

    // Adds one row from the map's keys ("filename", "suffix", "remotename", "filepath",
    // "editdate", "totalsize", "filestate", "shareuser", "filesharetype", "category",
    // "sharepath"); the new id, -1 when nothing was inserted. Without "category" the column keeps
    // its default; without "sharepath" the target folder is not known (null), while an empty one
    // is the top of the space.
    int addFileShareMsg(QVariantMap map);
    void cleanFileShareMsgs();
    void cleanFileShareMsgById(int id);
    // Sets the outcome of one record of the account; editdate too when it is not empty.
    bool setOutcome(int id, int filestate, const QString &editdate);
    // The account's records still listed, of transfers that ended with the program that listed
    // them (killed, crashed): marked failed, dated at; how many.
    int failListed(const QString &at);
    // The share folder of the account's record, now known; empty for the top of the space.
    bool setSharePath(int id, const QString &sharepath);
    // What a failed upload of the account needs to go again: "filepath", "shareuser",
    // "filesharetype", "category", "sharepath" and "targetknown"; empty for any other record.
    QVariantMap failedUpload(int id) const;
};
