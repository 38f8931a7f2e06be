#pragma once

#include "circlejoinrequests.h"
#include "circlereplyqueue.h"
#include "ek_file_thransfer_item.h"
#include "ekcirclemessageargs.h"
#include "eksingleton.h"
#include "runningtasks.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QModelIndex>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QUrl>
#include <QUuid>
#include <QVariant>

class AuthMsgListModel;
class CircleListModel;
class CircleMsgBaseListModel;
class CircleMsgTableModel;
class CircleUserListModel;
class CircleSendTimeout;
class EkCircleRoamMsgThreadWidget;
class File;
class FileListModel;
class FileMsgTableModel;
class MediaMsgContent;

EKSDK_BEGIN_NAMESPACE
class EkAsyncTask;
class EKFileTransferManager;
EKSDK_END_NAMESPACE

// Circles of the widget interface: the circle lists and members, sending and receiving circle
// messages of every kind with their transfers through the pooled transfer manager, server-side
// history, management, join requests, notices and mentions, over the circle tables the QML
// interface shares. GUI thread, but for addRecvedCircleRoamMsg, which the history threads call.
class CircleControllerWidget : public QObject, public EkSingleton<CircleControllerWidget>
{
    Q_OBJECT
    friend class EkSingleton<CircleControllerWidget>;

public:
    ~CircleControllerWidget() override;

    CircleListModel *model() const { return m_pCircleModel; }
    CircleListModel *enmodel() const { return m_pEnCircleModel; }
    // A server-side history answer is still being stored.
    bool importingHistory() const { return !m_listRoamMsgThread.isEmpty(); }
    // Empties the file-kind transfer lists (log-out).
    void clearData();

    // ---- models and local look-ups ----
    Q_INVOKABLE CircleMsgBaseListModel *getMsgModel(QString strCircleId, int type = 0);
    Q_INVOKABLE QModelIndex getModelIndexByMsgId(QString strCircleId, int type, QString msgId);
    Q_INVOKABLE void updateMsgModel(QString strGroupId, int type = 0);
    Q_INVOKABLE void delMsgModel(QString strCircleId, int type = 0);
    Q_INVOKABLE QObject *getUserModel(QString strCircleId);
    Q_INVOKABLE void delUserModel(QString strCircleId);
    Q_INVOKABLE void refreshModel(QString strCircleId);
    Q_INVOKABLE QObject *getAuthMsgModel();
    Q_INVOKABLE void delAuthMsgModel();
    Q_INVOKABLE QVariantMap getCircleFromLocal(QString strCircleId);
    Q_INVOKABLE QVariantList getCircleUserFromLocal(QString strCircleId);
    Q_INVOKABLE QVariantList getPreImageList(QString strCircleId, QString msgID);
    Q_INVOKABLE QVariantList getNextImageList(QString strCircleId, QString msgID);
    Q_INVOKABLE QVariantMap getCircleMsgById(int id);
    Q_INVOKABLE QString getDateTimeByMsgid(int msgid);
    Q_INVOKABLE bool hasMoreRecord(QString strCircleId);
    Q_INVOKABLE void getMoreRecord(QString strCircleId);
    Q_INVOKABLE bool hasRecvFile(QString strCircleId);
    Q_INVOKABLE void getEnCircle(QString strOrgId);

    // ---- sending and message states ----
    Q_INVOKABLE void sendCircleMsg(QString strCircleId, QString strMsg, int msgtype = 0,
        QStringList strExtraList = QStringList(), int msgid = -1, QUuid guid = QUuid());
    Q_INVOKABLE void reSendCircleMsg(int id);
    Q_INVOKABLE void delCircleMsg(QString strCircleId = QString());
    Q_INVOKABLE void readCircleMsg(QString strCircleId = QString());
    // A word for the circle's pane (the outcome of a window that closed as it came).
    Q_INVOKABLE void showPrompt(QString strCircleId, QString strText);
    Q_INVOKABLE void cleanCircleMsg(QString strCircleId);
    Q_INVOKABLE void updateMsgState(QString strCircleId, int id, int msgstate);
    Q_INVOKABLE void delCircleMsgById(QString strCircleId, int id);
    // The new row id; -1 when a sent row of this guid is in the circle or the insert failed.
    int addSendCircleMsg(const QString &content, const QString &circleid, QUuid guid, int msgtype, QStringList extra);
    bool updateTimeById(int id, QDateTime time);
    // Rows still being sent in the open chat views turn timed out (7).
    void setMessageTimeoutStatus();

    // ---- receiving ----
    // The new row id, 0 when the message is stored already, -1 when the insert failed.
    int addRecvedCircleMsg(const EKSDK_NAMESPACE::EkCircleMessageArgs &args);
    void sendCircleMsgReply(QString circleId, int msgid, QUuid guid, QString sendEkid);
    void _onGetFileMessage(int id, const EKSDK_NAMESPACE::EkCircleMessageArgs &args);
    void _onGetAudioImageMessage(int id, const EKSDK_NAMESPACE::EkCircleMessageArgs &args);

    // ---- server-side history ----
    Q_INVOKABLE void getCircelRoamMsg(QVariantMap variant);
    // Any thread: stores one history entry, read when its circle's window showed when the GUI
    // thread last looked; the new row id, 0 when stored already, -1 when the insert failed.
    Q_INVOKABLE int addRecvedCircleRoamMsg(QVariantMap map);
    // Any thread: whether the circle's chat window was open, active and visible at the last look.
    bool isCircleWindowShowing(const QString &circleid) const;

    // ---- files, pictures and voice clips ----
    Q_INVOKABLE FileListModel *fileListModel(QString strCircleId, int msgType = 3);
    Q_INVOKABLE int getFileCount(QString strCircleId);
    bool isTransferingFile();
    Q_INVOKABLE void sendFile(QString strCircleId, QUrl url, int msgType, uint nSecond = 0);
    Q_INVOKABLE void sendFiles(QString strCircleId, QList<QUrl> urls, int msgType, uint nSecond = 0);
    Q_INVOKABLE void downloadFile(QString strCircleId, int nRow, QUrl fileUrl = QUrl());
    Q_INVOKABLE void downloadFiles(QString strCircleId, QUrl fileUrl = QUrl());
    Q_INVOKABLE void downloadImageFile(int msgid);
    // The attachment row of a circle picture record: the full picture when it is at hand, else its
    // thumbnail (the picture viewer shows it).
    Q_INVOKABLE QVariantMap getImageFileInfo(int msgid);
    Q_INVOKABLE void cancelFile(QString strCircleId, int nRow);
    Q_INVOKABLE void cancelFiles(QString strCircleId);
    void cancelAllFiles();
    // 0 sent again, 1 record not found, 2 still listed, 3 local file gone, 4 not sent.
    Q_INVOKABLE int resendFile(int nFileId, int nMsgId, int msgType = 3);
    Q_INVOKABLE void redownFile(int fileID, int msgID, int msgtype = 3);
    void continueReceiveFile(int fileID, int msgID, const QUrl &fileUrl, const QString &strCircleId);
    Q_INVOKABLE void refreshRecvFailedFile(QString strCircleId);

    // ---- management, join requests and notices ----
    Q_INVOKABLE void saveCircle(QVariant circleInfo);
    Q_INVOKABLE void manageCircleUser(QVariant circleUsers);
    Q_INVOKABLE void manageCircle(QVariant variant);
    Q_INVOKABLE void quitCircle(QString strCircleId);
    Q_INVOKABLE void cancelCircle(QString strCircleId);
    Q_INVOKABLE void searchCircle(QString where);
    Q_INVOKABLE void applyCircle(QVariant variant);
    Q_INVOKABLE void applyCircleReply(QVariant variant);
    Q_INVOKABLE void sendNotice(QVariant variant);
    Q_INVOKABLE void getNotice(QString strCircleId);
    Q_INVOKABLE void updateNotice(QString strOrgId, QString strCircleId, QString strNotice, QString strTime);
    Q_INVOKABLE void readAuthMsg();
    Q_INVOKABLE int getCircleAuthMsgUnRead();
    void addCircleAuthMsg(const QVariantMap &map);
    void setCircleAuthMsg(QVariantMap map);
    void deleteCircleRelatedMsg(QString circleId);
    void deleteFileShareItem(QString circleId);

    // ---- mentions and members of the chat input ----
    Q_INVOKABLE QVariantList getCircleChatUserLately(QString circleid);
    Q_INVOKABLE QVariantList getCircleChatUserByInputed(QString circleid, QString inputedText);
    Q_INVOKABLE QVariantMap getCircleUserInfoByEkid(QString circleid, QString strEkid);
    Q_INVOKABLE QVariantList getAtMsgAlert(QString circleid);
    Q_INVOKABLE bool atmsgReadClicked(int id);
    Q_INVOKABLE void setAllMsgAtRead(QString circleid);
    Q_INVOKABLE int getAtMsgPostion(QString circleid, int id);
    Q_INVOKABLE QString getCircleChatMsgRichText(int id, QString msgtext);
    bool isloginEkidCircleAdmin(QString circleid);

signals:
    void saveCircleResult(QVariant result);
    void manageCircleUserResult(QVariant result);
    void manageResult(QVariant variant);
    void quitResult(QVariant variant);
    void cancelResult(QVariant variant);
    void searchCircleResult(QVariant result);
    void applySendResult(QVariant variant);
    void applyReplyResult(QVariant variant);
    void sendNoticeResult(QVariant args);
    void recvNotice(QVariant args);
    void recvOtherNotice(QVariant args);
    void openFileTransView(QString strCircleId);
    void repeatSendFile(QString filepath);
    void openSendFileView(QString strCircleId);
    void closeCircleChatView(QString circleid, int type);
    void atCircleUser(QVariantMap map);
    void downloadImageFileOver(int msgid, int nFlag);
    void downloadImageProcess(int msgid, double progress);
    void signal_msgmodelchanged();
    void recvCancelResult(QString circleId);
    void sigWarning(QString strWarning);
    void sigCirclePrompt(QString strCircleId, QString strText);

public slots:
    void slot_onRecvCircle(QVariant variant);
    void slot_onRecvCircleFinish();
    void slot_onRecvEnCircleFinish();
    void slot_onManageCircleUserResult(QVariant variant);
    void slot_onGetCircleUser(QString strCircleId);
    void slot_onRecvCircleUser(QVariant variant);
    void slot_onSearchCircleResult(QVariant variant);
    void slot_onRecvApplyRequest(QVariant variant);
    void slot_onApplyReplyResult(QVariant variant);
    void slot_onQuitResult(QVariant variant);
    void slot_onCancelResult(QVariant variant);
    void slot_onTransStatusChanged(EKSDK_NAMESPACE::EKFileTransferItem item);
    void slot_onRecvCircleRoamMsg(QVariantMap variant);
    void slot_onManageCircleRoamMsgFinished();
    void slot_onGetRoamFileMsg(QString strCircleId, QString ekidstr, int msgtype, QVariantMap map, int id);
    void slot_onRecvNotice(QVariant variant);
    void slot_onGetCircleNotice(QString strCircleId);
    void slot_onRecvCircleMsg(const EKSDK_NAMESPACE::EkCircleMessageArgs &args);
    void slot_onMessageStatusChanged(const EKSDK_NAMESPACE::EkCircleMessageArgs &args);
    void slot_onGetRoamMsgTreadFinished(QString circleId);

protected slots:
    void slot_onNetHeartState(int state);

private:
    explicit CircleControllerWidget(QObject *parent = nullptr);

    // Members.
    void _onRecvCircleUserFinish(EKSDK_NAMESPACE::EkAsyncTask *task);
    void _refreshRecent(const QString &circleid);
    void _refreshBothModels(const QString &circleid);

    // Receiving: the circle's registered chat window, and whether it shows.
    static QObject *_chatWindow(const QString &circleid);
    static bool _showing(QObject *window);
    bool _readOnArrival(const QString &circleid) const;
    void _rememberShowingWindows();
    void _storeKindRows(int id, const EKSDK_NAMESPACE::EkCircleMessageArgs &args);
    void _drawAttention(const QString &circleid, const QString &guid, int id, int type);

    // Transfers.
    static File *_receivedEntry(int transid, int rowId, const QString &url, const MediaMsgContent &content,
        const QString &guid, uint seconds, int imagetype);
    FileListModel *_fileListModelByTransferId(uint id);
    void _onFileStatusConnecting(const EKSDK_NAMESPACE::EKFileTransferItem &item);
    void _onFileStatusTransfering(const EKSDK_NAMESPACE::EKFileTransferItem &item);
    void _onFileStatusSuccess(const EKSDK_NAMESPACE::EKFileTransferItem &item);
    void _onFileStatusFailed(const EKSDK_NAMESPACE::EKFileTransferItem &item);
    // sendFile: the new record's id, or 0 when nothing was sent.
    int _sendFile(const QString &circleid, const QUrl &url, int msgType, uint nSecond);
    // Downloads a voice clip or a thumbnail, held to heldSize: the transfer id, 0 when the path is
    // in transfer.
    uint _fetchMedia(const QString &target, const QString &guid, const QString &remote, const QString &heldSize);
    void _updateAttachment(int msgid, const QMap<int, QVariant> &set, int imagetype = -1);
    // A finished re-download takes the place of the file it receives again.
    void _replaceRedownloaded(const QModelIndex &index);
    static bool _isOwnFolderFile(const QString &path);

    QHash<EKSDK_NAMESPACE::EkAsyncTask *, QString> m_hashTaskCircleId;
    QHash<QString, CircleMsgBaseListModel *> m_hashMsgModel;
    QHash<QString, CircleMsgBaseListModel *> m_hashHistoryMsgModel;
    QHash<QString, CircleUserListModel *> m_hashUserModel;
    EKSDK_NAMESPACE::EKFileTransferManager *m_pFileTransferManager = nullptr;
    CircleListModel *m_pCircleModel = nullptr;
    CircleListModel *m_pEnCircleModel = nullptr;
    AuthMsgListModel *m_pAuthMsgModel = nullptr;
    CircleSendTimeout *m_sendTimeout = nullptr;
    QList<EkCircleRoamMsgThreadWidget *> m_listRoamMsgThread;
    // The same, for the application's end to wait for.
    RunningTasks m_runningImports;
    CircleMsgTableModel *m_pCircleMsgTable = nullptr;
    FileMsgTableModel *m_pFileMsgTable = nullptr;
    QList<FileListModel *> m_listFileModel;
    QList<FileListModel *> m_listImageModel;
    QList<FileListModel *> m_listAudioModel;

    // Join requests answered but not yet confirmed by the service: authmsg row ids per circle.
    CircleReplyQueue m_replies;
    CircleJoinRequests m_joinRequests { { [this](const QString &circleid) { slot_onGetCircleUser(circleid); },
        [this](const QString &orgid) { getEnCircle(orgid); } } };
    // Registry keys of the circle chat windows open, active and visible when the GUI thread last looked.
    mutable QMutex m_showingMutex;
    QSet<QString> m_showingCircles;
};
