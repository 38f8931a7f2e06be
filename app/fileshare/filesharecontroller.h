#pragma once

#include "ekfiletransitem.h"
#include "eksingleton.h"
#include "pendingshareupload.h"
#include "sharefolderplan.h"

#include <QHash>
#include <QJsonArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QPointer>
#include <QSet>
#include <QUrl>
#include <QVariant>

#include <memory>

class CircleTableModel;
class CircleUserTableModel;
class File;
class FileListModel;
class FileShareMsgTableModel;
class FileShareTableModel;
class FileShareThemeModel;
class FileShareTreeModel;
class FolderShareTableModel;
class FTShareMsgListModel;

namespace EKSDK_NAMESPACE {
class EkAsyncTask;
class EkFileShare;
class EkFileTrans;
} // namespace EKSDK_NAMESPACE

// The shared folders of the QML interface: the share spaces, the listing on screen built from the
// cached file and folder tables, permissions and counts, one upload and one download at a time
// with a queue per direction, the transfer records, and the requests and answers of the
// shared-folder service. Lives and is used on the GUI thread only.
class FileShareController : public QObject, public EkSingleton<FileShareController>
{
    Q_OBJECT
    friend class EkSingleton<FileShareController>;

public:
    enum FSCategory { FSCircle = 0, FSOrg = 1 };
    Q_ENUM(FSCategory)

    ~FileShareController() override;

    // Browsing.
    Q_INVOKABLE void setCurrentShareModel(QString strRoomId, int sharetype, QString strPath = QString());
    Q_INVOKABLE void setSelectedModel(QString strRoomId, int sharetype, QString content);
    Q_INVOKABLE QVariantList getCurrentShareFileList();
    Q_INVOKABLE QVariantList getCurrentShareFolderList();
    Q_INVOKABLE int getCurFileShareCount();
    Q_INVOKABLE void delFileShareTreeModel(FSCategory category = FSOrg);
    Q_INVOKABLE QObject *getFileShareThemeModel();
    Q_INVOKABLE QObject *getFileShareTreeModel();
    Q_INVOKABLE void getItemList();
    Q_INVOKABLE void refreshAllmodel(FSCategory category = FSOrg);
    Q_INVOKABLE QString getFileShareDownloadDir();
    Q_INVOKABLE QString getShareUserNameByEkid(QString shareekid);
    Q_INVOKABLE bool getShareFilePermission(QString strRoomid, QVariantList list, int sharetype);
    Q_INVOKABLE bool multiFolderManagerPermission(QString strRoomid, int sharetype, QVariantList list);
    Q_INVOKABLE int getFileCountBySharePath(QString strRoomid, int sharetype, QString parentId);
    Q_INVOKABLE int multiFolderContainCount(QString strRoomid, int sharetype, QVariantList list);
    Q_INVOKABLE QString getCurPathNameByPathId(QString sharepathid);
    void updateFileShareInfo(QString roomId, int sharetype, QString oldPath, QString newPath);

    // Share spaces and new folders.
    Q_INVOKABLE void initFileShareThemeModel();
    Q_INVOKABLE int addThemeItemModel(QString strRoomId, int sharetype);
    Q_INVOKABLE void delThemeRelatedModel(QString strRoomId, int sharetype);
    Q_INVOKABLE void delAllThemeModel();
    Q_INVOKABLE void newFolder(QString strRoomId, int sharetype, QString parentId);
    Q_INVOKABLE void cancelCreateFolder();
    Q_INVOKABLE int getNewFolderCount();
    Q_INVOKABLE void openFolder(QString strRoomId, int sharetype, QString sharepath);
    Q_INVOKABLE bool existFolder(QString strRoomId, int sharetype, QString strDirName, QString parentId = QString());
    Q_INVOKABLE bool existFileName(QString strRoomId, int sharetype, QString strFileName, QString parentid);

    // Transfers and their records.
    Q_INVOKABLE void sendFile(QString strRoomId, QUrl fileUrl, QString strRemoteName, int sharetype,
        QVariantList shareuser, int edittype, QString sharepath, FSCategory category = FSOrg);
    // A local folder among the URLs goes up as a folder (see sendFolder).
    Q_INVOKABLE void sendFiles(QString strRoomId, QList<QUrl> fileUrls, int sharetype, int edittype,
        QVariant shareuser = QString(), QString sharepath = QString(), FSCategory category = FSOrg);
    // Uploads a local folder into the share folder sharepath: its folders are made in the share one
    // after the other (a folder of the same name already there is used), then its files go into the
    // upload queue, each into its folder. Folder uploads run one at a time, in the order asked.
    void sendFolder(QString strRoomId, QUrl folderUrl, int sharetype, QVariantList sharelist, QString sharepath);
    // A failed upload of the records goes again, from the same file to the same share folder,
    // and its record gives way to the new one; empty text then, else what the user is told.
    Q_INVOKABLE QString reuploadRecord(int id);
    Q_INVOKABLE bool folderUploadRunning() const;
    // Drops the folder uploads still making folders, their files' records cancelled; files already
    // queued go on.
    Q_INVOKABLE void cancelFolderUploads();
    Q_INVOKABLE void downloadFile(QString strRoomId, int index, QUrl fileUrl, int sharetype, int downloadtype = 0,
        FSCategory category = FSOrg);
    Q_INVOKABLE void downloadFiles(QString strRoomid, QVariantList list, int sharetype, FSCategory category = FSOrg);
    // Each folder (by row id) with its tree, into a free folder of its name in the download folder.
    // Returns the number of files queued; ticked folders holding none give 0.
    Q_INVOKABLE int downloadFolders(QString strRoomid, QVariantList list, int sharetype);
    Q_INVOKABLE void cancelFile(QString strRoomid, int index, int filetransmode, FSCategory category = FSOrg);
    Q_INVOKABLE void cancelFiles(QString strRoomid);
    Q_INVOKABLE QObject *getFileModel(QString strRoomId, int filetransmode, FSCategory category = FSOrg);
    Q_INVOKABLE int getFileCount(QString strRoomId, int filetransmode, FSCategory category = FSOrg);
    Q_INVOKABLE void delFileModel(QString strRoomId, FSCategory category = FSOrg);
    Q_INVOKABLE QObject *getFTShareMsgModel();
    Q_INVOKABLE void delFTShareMsgModel();
    Q_INVOKABLE void cleanFileShareMsgRecordById(int id);
    Q_INVOKABLE void cleanAllFileShareMsgRecord();
    Q_INVOKABLE void delFileShareTableRecord(QString strRoomId, int sharetype);
    // The record of a transfer as it is listed (mode 1 upload, 2 download); its id.
    int addFileShareMsgRecord(QVariantMap map, int mode);
    // At the first log-in of an account in this process: the records that an earlier run listed
    // and never ended (it was killed mid-transfer) are marked failed and show in the records.
    void failTransfersCutShort();
    // Opens a local file of the download folders (through the desktop opener, which asks before a
    // file that would run) or an http(s) address; false for anything else or when it could not be
    // opened, not when the user declined.
    Q_INVOKABLE bool openFile(QString url);
    // Opens the file of one transfer record of the account, or the folder that holds it, the same
    // way; false when there is none or it could not be opened.
    Q_INVOKABLE bool openRecord(int id, bool folder);
    // Whether openFile would open it.
    static bool mayOpen(const QUrl &url);
    void startFileTransFromQueue(QString roomid, int filetransmode);

    // Requests to the service.
    Q_INVOKABLE void uploadFileInfo(QString strShareEkid, QString strRemoteName, qlonglong filesize,
        QString strFileName, QString strCreateDate, int sharetype, QVariantList sharelist, int edittype,
        QString sharepath, FSCategory category = FSOrg);
    Q_INVOKABLE void uploadFileInfos(
        QString strRoomid, QVariantList list, int sharetype, int edittype, FSCategory category = FSOrg);
    Q_INVOKABLE void uploadFileRecord(QString strRoomId, QString strRemoteName, qlonglong filesize,
        QString strFileName, QString strCreateDate, int sharetype, QVariantList sharelist, int edittype,
        QString sharepath, FSCategory category = FSOrg);
    Q_INVOKABLE void downloadFileInfo(
        bool isall = false, QString strRoomId = QString(), int sharetype = 0, FSCategory category = FSOrg);
    Q_INVOKABLE void downloadOrgFolderList(bool isall = false, FSCategory category = FSOrg);
    Q_INVOKABLE void uploadOrgFolderInfo(QString strRoomId, int sharetype, int edittype, QString folderName,
        QString shareId = QString(), QString parentId = QString(), FSCategory category = FSOrg);
    Q_INVOKABLE void uploadOrgFolderInfos(
        QString strRoomId, QVariantList list, int sharetype, int edittype, FSCategory category = FSOrg);

    // Transfer progress as text with three decimals; 0 for a total of 0.
    static QString progressText(qint64 done, qint64 total);
    // Why the service refused a change of the shared folders, by its result.
    Q_INVOKABLE QString refusalReason(int result) const;
    // What the user reads when the service refused a file's upload (edit type 0), new name (1) or
    // deletion (2).
    QString refusalText(const QString &fileName, int edittype, int result) const;

signals:
    void fileTransCountChanged(int count);
    void changeFileShareType();
    void fileTransImageChanged(int filetransmodel);
    void fileShareImageChanged();
    void reFreshCurrentModel();
    void recvUploadOrgFolderInfoResult(QVariantMap args);
    void unUploadFileInfo(QString upfilename, QString existfilename);
    // A folder upload is making its folders: made of total so far.
    void folderUploadChanged(QString folderName, int made, int total);
    // A folder upload has queued its files, or has failed making its folders.
    void folderUploadEnded(QString folderName, bool succeeded);
    // The service refused a file's upload, new name or deletion; what the user reads.
    void fileChangeRefused(QString text);

public slots:
    void slot_onTransStatusChanged(EKSDK_NAMESPACE::EkFileTransItem item);
    void slot_onExistsResult(QVariant args);
    void slot_onUploadOrgFileinfoResult(QVariant args);
    void slot_onRecvOrgFileinfo(QVariant args);
    void slot_onRecvOrgFilelist(QVariant args);
    void slot_onRecvItemList(QVariant args);
    void slot_onUploadOrgFolderInfoResult(QVariant args);
    void slot_onRecvOrgFolderInfo(QVariant args);
    void slot_onRecvOrgFolderList(QVariant args);
    void slot_onRecvFilelist(QVariant args);
    void slot_onDeleteResult(QVariant args);
    void slot_onUploadFileInfo(QVariant args);
    void slot_onFreshModel();
    void slot_onHeartStat(int stat);

private:
    FileShareController();

    // A transfer waiting for its direction's slot: its record id and the list that holds it.
    struct Queued
    {
        int msgid;
        QPointer<FileListModel> list;
        FSCategory category;
    };
    // A running listing merge and the cursor it sets once it has been merged.
    struct Merge
    {
        std::shared_ptr<bool> merged;
        double cursor = 0;
        bool folders = false;
    };

    static FileShareTableModel *fileTable();
    static FolderShareTableModel *folderTable();
    static FileShareMsgTableModel *recordTable();
    static CircleTableModel *circleTable();
    static CircleUserTableModel *circleUserTable();
    static QString ownText();

    // Browsing helpers.
    bool permitted(const QString &roomid, int sharetype, const QVariantList &ids, const QString &nodetype);
    void appendCircleSpace(const QString &circleid, const QString &name);

    // Transfer helpers.
    void changeCount(int delta);
    int &slotsOf(int mode);
    QList<Queued> &queueOf(int mode);
    // The transfer id, or the library's negative refusal with the slot given back.
    int startTransfer(const QString &fileUrl, const QString &remote, const QString &sizeText, const QString &guid,
        FileListModel *list, FSCategory category, int mode);
    void finishListing(File *file, FileListModel *list, FSCategory category, int mode);
    int recordUpload(const QUrl &fileUrl, const QString &remote, int sharetype, const QVariantList &shareuser,
        const QString &sharepath, bool targetKnown, FSCategory category);
    void listUpload(int msgid, const QString &roomId, const QUrl &fileUrl, const QString &remote, int sharetype,
        const QVariantList &shareuser, int edittype, const QString &sharepath, FSCategory category);
    void listItem(File *file, FileListModel *list, int mode);
    void failRecord(int msgid, int mode);
    static int cancelledState(int mode);
    void endItem(FileListModel *list, int row, int mode);
    int rowOfTransfer(FileListModel *list, int transid) const;
    int rowOfRecord(FileListModel *list, int msgid) const;
    void refreshRecords();
    // A free name in folder for the listed file's name (its MD5 when the name leaves nothing).
    static QUrl freeTarget(const QString &folder, const QVariantMap &row);
    int queueFolderTree(const QString &roomid, int sharetype, const QString &shareid, const QString &folder,
        QSet<QString> &visited);
    void queueDownload(const QString &roomid, const QVariantMap &row, const QUrl &target, int sharetype,
        FSCategory listCategory, const QString &sharePath, int downloadtype);
    void finishTransfer(const EKSDK_NAMESPACE::EkFileTransItem &item, FSCategory category, FileListModel *list);
    int announceFinished(const EKSDK_NAMESPACE::EkFileTransItem &item, FSCategory category, FileListModel *list,
        int row, int state);
    static bool contentMatches(const QString &path, const QString &remote);
    void openDownloaded(const QString &path);
    bool transferPointsInto(FileListModel *list) const;

    // Folder uploads.
    struct FolderUpload
    {
        QString roomId; // names the upload list
        QString space; // the room of the share space
        int sharetype = 0;
        QVariantList shareList;
        QString parentId; // the share folder it goes into; empty: the top of the space
        QString localParent;
        ShareFolderPlan plan;
        QHash<QString, QString> ids; // a folder of the plan -> its server id
        int made = 0; // folders of the plan with their server id
        bool waiting = false; // the record of the next folder is out
        QList<int> records; // the upload record of each file of the plan, in its order
    };
    void continueFolderUploads();
    void endFolderUpload(bool succeeded);
    void endFileRecords(const FolderUpload &upload, int state);
    void folderRecordAnswered(int result, const QJsonArray &entries);
    static QString parentIdIn(const FolderUpload &upload, const QString &relative);
    static QString spaceRoom(int sharetype, const QVariantList &sharelist);

    // A file change announced to the service, until its answer: the upload record it ends (-1 for
    // a new name or a deletion), the record's server time, and what the answer names.
    struct Announcement
    {
        FSCategory family;
        int msgid = -1;
        int edittype = 0;
        QString md5;
        QString fileName;
        QString editdate;
    };
    // Sends the file information; false when it was not sent (the same content is in the space).
    bool announce(const Announcement &pending, const QString &shareEkid, qlonglong filesize,
        const QString &createDate, int sharetype, const QVariantList &sharelist, const QString &sharepath);
    // The announcement an answer of that family ends: the one it names, else the oldest.
    Announcement takeAnnouncement(FSCategory family, const QVariantMap &answer);
    // The upload record an answer ended, and the user told of a refusal.
    void announcementAnswered(const Announcement &pending, int result);

    // Request helpers.
    void sendFolderRecord(const QString &roomId, int sharetype, int edittype, const QString &folderName,
        const QString &shareId, const QString &parentId);
    void mergeFinished(EKSDK_NAMESPACE::EkAsyncTask *task);
    bool mergeRunning(bool folders) const;
    void startMerge(QObject *target, const char *method, const QJsonObject &info, const QString &orgid, Merge merge);

    EKSDK_NAMESPACE::EkFileTrans *m_fileTrans;
    EKSDK_NAMESPACE::EkFileShare *m_fileShare;
    QList<FileListModel *> m_circleLists;
    FileListModel *m_orgUploadList = nullptr;
    FileListModel *m_orgDownloadList = nullptr;
    FileShareThemeModel *m_themeModel;
    FTShareMsgListModel *m_recordList = nullptr;
    // "orgid/ekid" of the accounts whose cut transfers were marked failed in this process.
    QSet<QString> m_sweptAccounts;
    FileShareTreeModel *m_treeModel;
    QMap<int, QPair<FSCategory, FileListModel *>> m_transfers;
    QList<PendingShareUpload> m_pendingUploads;
    int m_transferCount = 0;
    int m_uploadSlots = 1;
    QList<Queued> m_uploadQueue;
    int m_downloadSlots = 1;
    QList<Queued> m_downloadQueue;
    QMap<EKSDK_NAMESPACE::EkAsyncTask *, Merge> m_merges;
    QVariantList m_currentFiles;
    QVariantList m_currentFolders;
    QList<FolderUpload> m_folderUploads; // the first one runs
    QList<Announcement> m_announcements; // oldest first
};
