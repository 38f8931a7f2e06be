#pragma once

#include "circlejoinrequests.h"
#include "circlereplyqueue.h"
#include "ekcirclemessageargs.h"
#include "ekfiletransitem.h"
#include "eksingleton.h"
#include "orderedrequests.h"
#include "runningtasks.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QModelIndex>
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QUuid>
#include <QDateTime>

#include <functional>
#include <QVariant>

class AuthMsgListModel;
class AuthMsgTableModel;
class CircleListModel;
class CircleMsgTableModel;
class CircleTableModel;
class CircleUserTableModel;
class CircleMsgBaseListModel;
class CircleUserListModel;
class CircleSendTimeout;
class EkCircleRoamMsgThread;
class FileListModel;

namespace EKSDK_NAMESPACE {
class EkAsyncTask;
class EkFileTrans;
} // namespace EKSDK_NAMESPACE

// Which transfer list a started transfer belongs to.
struct TRANS_MODEL_INFO
{
    int msgtype = 0;
    FileListModel *model = nullptr;
};

// The transfers a circle may still start (freecount) and the rows waiting for a free slot.
struct TRANS_QUEUE_INFO
{
    int freecount = 0;
    QList<int> msgidlist;
};

// Circles of the QML interface: the circle lists, members, notices, sending and receiving
// circle messages, and the per-circle chat, history and member models the views show.
class CircleController : public QObject, public EkSingleton<CircleController>
{
    Q_OBJECT
    friend class EkSingleton<CircleController>;

public:
    static const int m_s_maxSendWidth = 900;

    ~CircleController() override;

    CircleListModel *model() const { return m_pCircleModel; }
    CircleListModel *enmodel() const { return m_pEnCircleModel; }

    // ---- models of a circle ----
    Q_INVOKABLE QObject *getMsgModel(QString strCircleId, int type = 0);
    Q_INVOKABLE void updateMsgModel(QString strGroupId, int type = 0);
    Q_INVOKABLE void delMsgModel(QString strCircleId, int type = 0);
    Q_INVOKABLE QModelIndex getModelIndexByMsgId(QString strCircleId, int type, QString msgId);
    Q_INVOKABLE QVariantList getPreImageList(QString strCircleId, QString msgID);
    Q_INVOKABLE QVariantList getNextImageList(QString strCircleId, QString msgID);
    Q_INVOKABLE bool hasMoreRecord(QString strCircleId);
    Q_INVOKABLE void getMoreRecord(QString strCircleId);
    Q_INVOKABLE QVariantMap getCircleMsgById(int id);
    Q_INVOKABLE QString getDateTimeByMsgid(int msgid);

    // ---- circle lists ----
    Q_INVOKABLE QVariantMap getCircleFromLocal(QString strCircleId);
    // False for a circle the user is not in (any more): nothing is written to it.
    Q_INVOKABLE bool isCircleMember(QString strCircleId);
    // A new circle asked for; the request's number, which its answer carries as "requestid" (none
    // when order no longer tells which request it answers).
    Q_INVOKABLE int saveCircle(QVariant circleInfo);
    Q_INVOKABLE void manageCircle(QVariant variant);
    // Circles by name or number; the search's number, which its answer (searchCircleResult)
    // carries as "requestid", with the text searched as "where".
    Q_INVOKABLE int searchCircle(QString where);
    Q_INVOKABLE void getEnCircle(QString strOrgId);

    // ---- members ----
    Q_INVOKABLE QVariantList getCircleUserFromLocal(QString strCircleId);
    Q_INVOKABLE QObject *getUserModel(QString strCircleId);
    Q_INVOKABLE void delUserModel(QString strCircleId);
    Q_INVOKABLE void refreshModel(QString strCircleId);
    Q_INVOKABLE void manageCircleUser(QVariant circleUsers);
    bool isloginEkidCircleAdmin(QString circleid);
    void pushEkidRefreshList(QString ekid);

    // ---- notices ----
    Q_INVOKABLE void sendNotice(QVariant variant);
    Q_INVOKABLE void getNotice(QString strCircleId);
    Q_INVOKABLE void updateNotice(QString strOrgId, QString strCircleId, QString strNotice, QString strTime);

    // ---- sending and the stored messages ----
    Q_INVOKABLE void sendCircleMsg(QString strCircleId, QString strMsg, int msgtype = 0,
        QStringList strExtraList = QStringList(), int msgid = -1, QUuid guid = QUuid());
    Q_INVOKABLE void reSendCircleMsg(int id);
    Q_INVOKABLE void delCircleMsg(QString strCircleId = QString());
    Q_INVOKABLE void readCircleMsg(QString strCircleId = QString());
    Q_INVOKABLE void cleanCircleMsg(QString strCircleId);
    Q_INVOKABLE void updateMsgState(QString strCircleId, int id, int msgstate);
    Q_INVOKABLE void delCircleMsgById(QString strCircleId, int id);
    int addSendCircleMsg(const QString &strMsg, const QString &strCircleId, QUuid guid, int msgtype, QStringList list);

    // ---- receiving ----
    // Stores a received message unless it is stored already: the row id, 0 for a duplicate,
    // -1 when it could not be stored.
    int addRecvedCircleMsg(const EKSDK_NAMESPACE::EkCircleMessageArgs &args);
    void sendCircleMsgReply(QString circleid, int msgid, QUuid guid, QString sendekid);
    // The circle's transfer list of one kind (1 voice, 2 picture, 3 file), made on first use.
    Q_INVOKABLE QObject *getFileModel(QString strCircleId, int msgtype = 3);

    // ---- transfers ----
    static constexpr int TransferSlots = 3;
    Q_INVOKABLE void sendFile(QString strCircleId, QUrl fileUrl, int msgtype = 3, int second = 0);
    Q_INVOKABLE void sendFiles(QString strCircleId, QList<QUrl> fileUrls, int msgtype = 3, int second = 0);
    Q_INVOKABLE void delFileModel(QString strCircleId, int msgtype = 3);
    Q_INVOKABLE int getFileCount(QString strCircleId);
    Q_INVOKABLE void cancelFile(QString strCircleId, int index);
    Q_INVOKABLE void cancelFiles(QString strCircleId);
    // The circle's window goes: its files going out and those the user took end; an offer not
    // taken waits on the file server and is listed again when the window opens.
    Q_INVOKABLE void cancelTakenFiles(QString strCircleId);
    // Any file waiting or moving in a circle's transfer list; log-out and quit ask first then.
    bool isTransferingFile() const;
    void cancelAllFiles();
    // 1 record not found, 2 already listed, 3 local file gone, else 0.
    Q_INVOKABLE int reSendFile(int fileID, int msgID, int msgtype = 3);
    Q_INVOKABLE void refreshRecvFailedFile(QString strCircleId);
    void startFileTranFromQueue(QString strCircleId, int trantype, int msgtype);
    bool updateTimeById(int id, QDateTime time);
    Q_INVOKABLE void downloadFile(QString strCircleId, int index, QUrl fileUrl = QUrl());
    Q_INVOKABLE void downloadFiles(QString strCircleId, QUrl fileUrl = QUrl());
    // The transfer id; negative when the stack refused it.
    int offlineDownloadFile(bool resumable, QString strCircleId, int index, QUrl fileUrl);
    Q_INVOKABLE void reDownFile(int fileID, int msgID, int msgtype = 3);
    Q_INVOKABLE bool hasRecvFile(QString strCircleId);
    Q_INVOKABLE void downloadImageFile(int msgid);
    // The picture's attachment row: the full picture once fetched, else its thumbnail.
    Q_INVOKABLE QVariantMap getImageFileInfo(int msgid);
    // Where a record's file lies on this computer; empty while it is not there.
    Q_INVOKABLE QString recordFilePath(int id);
    // "打开" of a record's file (DesktopOpener's result).
    Q_INVOKABLE int openRecordFile(int id);
    void setMessageTimeoutStatus();

    // ---- mentions and the member picker ----
    Q_INVOKABLE QVariantList getAtMsgAlert(QString circleid);
    Q_INVOKABLE bool atmsgReadClicked(int id);
    Q_INVOKABLE void setAllMsgAtRead(QString circleid);
    // The chat list's row of a message; -1 when it is not loaded (then one more page is).
    Q_INVOKABLE int getAtMsgPostion(QString circleid, int id);
    Q_INVOKABLE QVariantList getCircleChatUserLately(QString circleid);
    Q_INVOKABLE QVariantList getCircleChatUserByInputed(QString circleid, QString inputedText);
    // The bubble's mark-up of a stored text: escaped, with the mentions recoloured.
    Q_INVOKABLE QString getCircleChatMsgRichText(int id, QString msgtext);
    Q_INVOKABLE QVariantMap getCircleUserInfoByEkid(QString circleid, QString strEkid);
    // The text to send: each "@" + name + " " of the picked members in the input box's mark-up.
    Q_INVOKABLE QString markMentions(QString text, QStringList names);
    // "复制" of a text: the stored text as it reads, not the bubble's mark-up; false for others.
    Q_INVOKABLE bool copyText(int id);

    // ---- join requests and circle notices ----
    Q_INVOKABLE void readAuthMsg();
    Q_INVOKABLE int getCircleAuthMsgUnRead();
    Q_INVOKABLE void applyCircle(QVariant map);
    Q_INVOKABLE void applyCircleReply(QVariant map);
    Q_INVOKABLE QObject *getAuthMsgModel();
    Q_INVOKABLE void delAuthMsgModel();
    void setCircleAuthMsg(QVariantMap map);
    // The new notice row's id, -1 when it could not be stored.
    int addCircleAuthMsg(const QVariantMap &map);

    // ---- leaving and dissolving ----
    Q_INVOKABLE void quitCircle(QString strCircleId);
    Q_INVOKABLE void cancelCircle(QString strCircleId);
    // The circle's messages, members, row and member model go.
    void deleteCircleRelatedMsg(QString circleid);
    void deleteFileShareItem(QString circleid);

    // ---- server-side history ----
    Q_INVOKABLE void getCircelRoamMsg(QVariantMap variant);
    // True while a history answer's entries are still being stored.
    bool importingHistory() const { return !m_listRoamThread.isEmpty(); }
    // A received card as the card row of circle record id; safe on any thread.
    static void storeCard(int id, const QString &text, uint ekid);

signals:
    void saveCircleResult(QVariant result);
    void manageResult(QVariant variant);
    void searchCircleResult(QVariant result);
    void manageCircleUserResult(QVariant result);
    void sendNoticeResult(QVariant args);
    void recvOtherNotice(QVariant args);
    void recvNotice(QVariant args);
    void openFileTransView(QString strCircleId);
    void openSendFileView(QString strCircleId);
    void sysWarnDisplay(QString strEkid, QString strWarn);
    void sysWarnMidDisplay(QString strEkid, QString strWarn);
    void downloadImageProcess(int msgid, double progress);
    void downloadImageFileOver(int msgid, int nFlag);
    void atCircleUser(QVariantMap map);
    void applySendResult(QVariant variant);
    void applyReplyResult(QVariant variant);
    void quitResult(QVariant variant);
    void cancelResult(QVariant variant);
    // type 0 the user was removed, 1 the circle was dissolved by its administrator.
    void closeCircleChatView(QString circleid, int type);
    void recvCancelResult(QString circleId);
    void signal_msgmodelchanged();

public slots:
    void slot_onRecvCircle(QVariant variant);
    void slot_onRecvCircleFinish();
    void slot_onRecvEnCircleFinish();
    void slot_onSearchCircleResult(QVariant variant);
    void slot_onSaveCircleResult(QVariant variant);
    void slot_onManageCircleUserResult(QVariant variant);
    void slot_onGetCircleUser(QString strCircleId);
    void slot_onRecvCircleUser(QVariant variant);
    void slot_onRecvCircleUserFinish();
    void slot_onRecvCircleMsg(const EKSDK_NAMESPACE::EkCircleMessageArgs &args);
    void slot_onMessageStatusChanged(const EKSDK_NAMESPACE::EkCircleMessageArgs &args);
    void slot_onRecvNotice(QVariant args);
    void slot_onGetCircleNotice(QString strCircleId);
    void slot_onRecvCircleRoamMsg(QVariantMap variant);
    void slot_onManageCircleRoamMsgFinished();
    void slot_onGetRoamMsgTreadFinished(QString circleId);
    void slot_onGetRoamFileMsg(QString strCircleId, QString ekidstr, int msgtype, QVariantMap map, int id);
    void slot_onTransStatusChanged(EKSDK_NAMESPACE::EkFileTransItem item);
    void slot_onNetHeartState(int state);
    void slot_onRecvApplyRequest(QVariant map);
    void slot_onApplyReplyResult(QVariant variant);
    void slot_onQuitResult(QVariant variant);
    void slot_onCancelResult(QVariant variant);

private:
    explicit CircleController(QObject *parent = nullptr);

    void _refreshRecentList();
    void _updateBothModels(const QString &circleid);
    CircleMsgBaseListModel *_chatModel(const QString &circleid);
    // Whether the circle's chat window is registered, and whether it is the active one.
    QObject *_chatWindow(const QString &circleid) const;
    bool _chatWindowActive(QObject *window) const;
    void _alert(const QString &circleid, int id, const EKSDK_NAMESPACE::EkCircleMessageArgs &args);
    void _storeAttachment(const QString &circleid, int id, const EKSDK_NAMESPACE::EkCircleMessageArgs &args);
    // A download of a voice clip or thumbnail, or -1 while the circle's media slots are taken.
    // The registry's circle tables.
    static CircleMsgTableModel *_messageTable();
    static CircleTableModel *_circleTable();
    static CircleUserTableModel *_memberTable();
    static AuthMsgTableModel *_authTable();
    void _refreshMembers(const QString &circleid);
    FileListModel *_existingFileList(const QString &circleid) const;
    int _admitTransfer(QMap<QString, TRANS_QUEUE_INFO> &queue, const QString &circleid, int recordId,
        const std::function<int()> &start);
    // False when the stack refused the transfer.
    bool _startListed(FileListModel *list, int row, int trantype, bool files);
    void _failRefused(FileListModel *list, int row, bool releaseSlot = true);
    void _showRecordChange(const QString &circleid, int recordId);
    int _sendFile(const QString &circleid, const QUrl &url, int msgtype, int second);
    void _takeServerTime(int recordId, int kind, bool upload, const EKSDK_NAMESPACE::EkFileTransItem &item);
    void _showProgress(const TRANS_MODEL_INFO &info, int row, const EKSDK_NAMESPACE::EkFileTransItem &item);
    void _endRecord(const TRANS_MODEL_INFO &info, int row, const EKSDK_NAMESPACE::EkFileTransItem &item);
    bool _finishTransfer(const TRANS_MODEL_INFO &info, int row, const EKSDK_NAMESPACE::EkFileTransItem &item);
    bool _failTransfer(const TRANS_MODEL_INFO &info, int row, const EKSDK_NAMESPACE::EkFileTransItem &item);
    // Local removal, recent lists, share space, then recvCancelResult.
    void _removeCircle(const QString &circleid);

    QHash<EKSDK_NAMESPACE::EkAsyncTask *, QString> m_hashUserTask;
    EKSDK_NAMESPACE::EkAsyncTask *m_finishedUserTask = nullptr;
    QHash<QString, CircleMsgBaseListModel *> m_hashMsgModel;
    QHash<QString, CircleMsgBaseListModel *> m_hashHistoryModel;
    QHash<QString, CircleUserListModel *> m_hashUserModel;
    EKSDK_NAMESPACE::EkFileTrans *m_pFileTrans = nullptr;
    CircleListModel *m_pCircleModel = nullptr;
    CircleListModel *m_pEnCircleModel = nullptr;
    QList<FileListModel *> m_listFileModel;
    QList<FileListModel *> m_listImageModel;
    QList<FileListModel *> m_listVoiceModel;
    QMap<int, TRANS_MODEL_INFO> m_mapTransModel;
    QMap<QString, TRANS_QUEUE_INFO> m_mapFileQueue;
    QMap<QString, TRANS_QUEUE_INFO> m_mapMediaQueue;
    QStringList m_listRefreshEkid;
    QList<EkCircleRoamMsgThread *> m_listRoamThread;
    // The same, for the application's end to wait for.
    RunningTasks m_runningImports;
    AuthMsgListModel *m_pAuthMsgModel = nullptr;
    CircleSendTimeout *m_sendTimeout = nullptr;
    // Answers to join requests awaiting the service: circle id ":" applicant -> authmsg row.
    CircleReplyQueue m_replies;
    // The circle searches asked, keeping the text searched: the service answers them in order,
    // naming neither.
    OrderedRequests m_searches { 20000 };
    // New circles asked for: the answer names the circle the service made, not the request.
    OrderedRequests m_saves { 20000 };
    CircleJoinRequests m_joinRequests { { [this](const QString &circleid) { slot_onGetCircleUser(circleid); },
        [this](const QString &orgid) { getEnCircle(orgid); } } };
};
