#pragma once

#include "deliverystates.h"
#include "ekcardmsgexchangeargs.h"
#include "receivedtexts.h"
#include "ekfiletransitem.h"
#include "ekmessageargs.h"
#include "ekmessagestatusargs.h"
#include "eksingleton.h"
#include "runningtasks.h"
#include "transowner.h"
#include "transqueue.h"

#include <QDialog>
#include <QHash>
#include <QList>
#include <QModelIndex>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QUrl>
#include <QUuid>
#include <QVariantMap>

#include <functional>

class EkRoamMsgThread;
class FileListModel;
class FileMsgTableModel;
class MediaMsgContent;
class MsgHistoryListModel;
class MsgRecordListModel;
class MsgRecordTableModel;
class QWindow;

EKSDK_BEGIN_NAMESPACE
class EkAudioTools;
class EkEnterprise;
class EkFileTrans;
class EkMessage;
EKSDK_END_NAMESPACE

// One-to-one chat of the QML interface: sends texts and window shakes in pieces, stores what
// arrives and the delivery states of what was sent, imports server-side history on threads of its
// own, and keeps each peer's chat and history list models. GUI thread, but for sendGroupMsg (run
// on a task thread by the group sending) and the history threads: both reach the models only
// through queued calls.
class ChatController : public QObject, public EkSingleton<ChatController>
{
    Q_OBJECT
    friend class EkSingleton<ChatController>;

public:
    // Asks the user a question (title, text) and waits: the QMessageBox::StandardButton clicked.
    using Question = std::function<int(const QString &title, const QString &text)>;

    ~ChatController() override;

    // ---- sending ----
    Q_INVOKABLE void sendMsg(QString strEkid, QString strMsg, int msgtype = 0, QStringList strExtraList = {},
        QUuid msgid = QUuid(), QString uuid = QString(), int sign = 0);
    // The new row id; -1 when a sent record with this uuid is stored for the peer or the insert failed.
    int addSendMsgRecord(const QString &content, const QString &ekid, QUuid uuid, int msgtype, int msgstate,
        bool read, int sign);
    Q_INVOKABLE void sendGroupMsg(QVariant msgvariant, QStringList ekidlist);
    // Group sending stored records in these colleagues' conversations: their open chats and the
    // conversation list show them.
    Q_INVOKABLE void groupRecordsStored(QStringList peers);
    Q_INVOKABLE void reSendMsg(int id);
    Q_INVOKABLE void updateMsgState(QString peerEkid, int id, int msgstate);
    // Marks a received record read and sends its sender the read receipt.
    Q_INVOKABLE void readMsgByMsgid(int msgid);

    // ---- receiving ----
    // The new row id; -1 when nothing was stored (a duplicate included).
    int addRecvedMsgRecord(EKSDK_NAMESPACE::EkMessageArgs &args);
    // Answers the remote-desktop questions at once (tests); an empty one restores the question
    // box, which waits for nothing and closes when the colleague cancels.
    void setQuestion(Question question);

    // ---- per-peer models and records ----
    // Kind 0 the chat view, any other the history view; made on first use.
    Q_INVOKABLE QObject *getModel(QString peerEkid, int type = 0);
    Q_INVOKABLE void updateModel(QString peerEkid, int type = 0);
    Q_INVOKABLE void delModel(QString peerEkid, int type = 0);
    Q_INVOKABLE QModelIndex getModelIndexByMsgId(QString peerEkid, int type, QString msgId);
    bool updateTimeById(int id, QDateTime datetime);
    Q_INVOKABLE void delMsgRecord(QString strEkid, int id);
    Q_INVOKABLE void delAllMsgRecord(QString peerEkid);
    Q_INVOKABLE void cleanMsgRecord(QString strEkid);
    Q_INVOKABLE QString getDateTimeByMsgid(int msgid);
    // "复制" of a record: a text (signs and all, as it was typed) or a picture onto the clipboard;
    // false for a record that has neither.
    Q_INVOKABLE bool copyRecord(int id);
    // Where a record's file lies on this computer; empty while it is not there.
    Q_INVOKABLE QString recordFilePath(int id);
    // "打开" of a record's file through the desktop's opener (a file that would run is asked about
    // first); DesktopOpener's result.
    Q_INVOKABLE int openRecordFile(int id);
    Q_INVOKABLE QVariant getImageFileInfo(int msgid);
    Q_INVOKABLE QVariantList getPreImageList(QString peerEkid, QString msgID);
    Q_INVOKABLE QVariantList getNextImageList(QString peerEkid, QString msgID);
    Q_INVOKABLE bool hasMoreRecord(QString peerEkid);
    Q_INVOKABLE void getMoreRecord(QString peerEkid);
    // True while a history answer's records are still being stored.
    bool importingHistory() const { return !m_roamThreads.isEmpty(); }
    // Records of the open chat views still being sent turn timed out.
    void setMessageTimeoutStatus();

    // ---- server-side history and locations ----
    Q_INVOKABLE void getRoamMessage(QVariantMap varent);
    // Any thread (the history threads call them).
    int addRecvedRoamMsg(QVariantMap map);
    int updateRecvedRoamMsg(QVariantMap map);
    Q_INVOKABLE bool findMapImage(QString latitude, QString longitude);
    Q_INVOKABLE QString getMapImage(QString latitude, QString longitude);
    Q_INVOKABLE QString getMapImageDir();
    // The cached picture of a location, named by its coordinates as numbers; empty when they are none.
    Q_INVOKABLE QString mapImageFile(QString latitude, QString longitude);
    // The map page's file; empty when the coordinates are no numbers or it cannot be written.
    QString writeMapPage(const QString &strAddress, const QString &strLatitude, const QString &strLongitude);
    Q_INVOKABLE void openMap(QString strAddress, QString strLatitude, QString strLongitude);
    // The map service's own page of the place in the browser (what a location bubble's "打开" opens);
    // false when the coordinates are no numbers or nothing opened.
    Q_INVOKABLE bool openPlacePage(QString latitude, QString longitude);

    // ---- remote desktop ----
    Q_INVOKABLE QVariantMap startVncViewer(QString peerEkid);
    Q_INVOKABLE void startVnc(QString peerEkid, QString ip, QString port);
    Q_INVOKABLE void stopVncViewer(QString key, QString peerEkid);
    Q_INVOKABLE void stopVnc(QString peerEkid, QString ip, QString port);
    Q_INVOKABLE QVariantMap startVncHelp(QString peerEkid);
    Q_INVOKABLE void agreeVncHelp(QString peerEkid, QString ip, QString port);

    // ---- files, pictures and voice clips: transfer lists and sending ----
    // The peer's transfer list of voice clips (1), pictures (2) or files (3), made on first use;
    // null for any other kind.
    Q_INVOKABLE QObject *getFileModel(QString peerEkid, int msgtype = 3);
    FileListModel *fileModel(const QString &peer, int msgtype);
    Q_INVOKABLE int getFileCount(QString peerEkid);
    Q_INVOKABLE void sendFile(
        QString strEkid, QUrl fileUrl, int onLineState = 2, int msgtype = 3, int second = 0, int sign = 0);
    Q_INVOKABLE void sendFiles(
        QString strEkid, QList<QUrl> fileUrls, int onLineState = 2, int msgtype = 3, int second = 0, int sign = 0);
    void showFileTransView(QString strEkid, QUrl fileUrl, int fileTranType, int msgtype, int second);
    void getFileTransType(QString peerEkid);
    qint64 getDirSize(QString path);

    // ---- receiving, cancelling, sending and receiving again ----
    Q_INVOKABLE void downloadFile(QString peerEkid, int index, QUrl fileUrl = QUrl());
    Q_INVOKABLE void downloadFiles(QString peerEkid, QUrl fileUrl = QUrl());
    void offlineDownloadFile(bool resumable, QString peerEkid, int index, QUrl fileUrl);
    Q_INVOKABLE void cancelFile(QString peerEkid, int index);
    Q_INVOKABLE void cancelFiles(QString peerEkid);
    // Any file waiting or moving in a transfer list; log-out and quit ask first then.
    bool isTransferingFile() const;
    void cancelAllFiles();
    Q_INVOKABLE bool hasRecvFile(QString peerEkid);
    void cancelFileTrans(FileListModel *model, QList<QModelIndex> indexes, int kind);
    Q_INVOKABLE void downloadImageFile(int msgid);
    // 0 sent again, 1 no such record, 2 already in the transfer list, 3 local file missing.
    Q_INVOKABLE int reSendFile(int fileID, int msgID, int msgtype = 3);
    Q_INVOKABLE void reDownFile(int fileID, int msgID, int msgtype = 3);
    Q_INVOKABLE void changeFileTransType(QString peerEkid, int index);
    Q_INVOKABLE void delFileModel(QString peerEkid, int msgtype = 3);
    Q_INVOKABLE void refreshRecvFailedFile(QString peerEkid);

    // ---- queues ----
    // The queue of a transfer type and kind: files through the file server, pictures and voice
    // clips through it, or direct transfers.
    const QMap<QString, TransQueue> &transferQueues(int transferType, int kind) const;
    void startFileTranFromQueue(QString peer, int transferType, int kind, bool keepSlot);
    void startFileTransByType(QString ekid, int type);
    void changeOfflineFileTran(int msgId, QString ekid, bool send);

    // ---- voice clips ----
    Q_INVOKABLE QUrl startRecord();
    Q_INVOKABLE void stopRecord();
    Q_INVOKABLE void startPlayRecord(QString strFile);

signals:
    void openFileTransView(QString peerEkid);
    void closeFileTransView();
    void repeatSendFile(QString filepath);
    void openSendFileTransView(QString iEkid);
    void downloadImageFileOver(int msgid, int nFlag);
    void downloadImageProcess(int msgid, double progress);
    void shakeWindow(QString ekid, QString name, bool expand, bool incoming, QString uuid);
    void sysWarnDisplay(QString strEkid, QString strWarn);
    void sysWarnMidDisplay(QString strEkid, QString strWarn);
    void vncFinished(QString key, QString cmd, QString result, QString exitCode);
    void vncCmd(QVariantMap cmd);
    void signal_chatmsgmodelchanged();
    void sig_DelSpecifiedMsg(QString ekid, int msgId, int type);

public slots:
    void slot_onGetMessage(EKSDK_NAMESPACE::EkMessageArgs args);
    void slot_onGetMessageStatus(EKSDK_NAMESPACE::EkMessageStatusArgs args);
    void slot_onGetRoamMessage(QVariantMap msg);
    void slot_onManageRoamMsgFinished();
    void slot_onGetRoamMsgTreadFinished(QString ekid);
    void slot_HeartStat(int stat);
    void slot_onGetExchangeCard(EKSDK_NAMESPACE::EkCardMsgExchangeArgs args);
    void slot_onProcessFinished(QString key, QString cmd, QString result, QString exitCode);
    void slot_onTransStatusChanged(EKSDK_NAMESPACE::EkFileTransItem item);
    void slot_onRecvEmpState(QVariant variant);
    void slot_onUserOnlineStatusChange(QString strEkid, int stat);
    void slot_onGetRoamFileMsg(QString ekidstr, int msgtype, QVariantMap map, int id);

private:
    explicit ChatController(QObject *parent = nullptr);

    MsgRecordListModel *_chatModel(const QString &peer);
    // Announces a new record to the peer's chat view, on the GUI thread.
    void _announceNewRecord(const QString &peer, const QString &msgid);
    void _reloadViews(const QString &peer);
    void _onRecordDeleted(const QString &peer);
    // What a stored delivery report changes in the views.
    void _copyDeliveryState(const DeliveryStates::Applied &applied);
    void _announceDeliveryState(const DeliveryStates::Applied &applied);

    // Receiving.
    static QWindow *_window(const QString &key);
    static bool _showing(const QString &key);
    void _onGetOwnCopy(const EKSDK_NAMESPACE::EkMessageArgs &args);
    void _storeByType(const EKSDK_NAMESPACE::EkMessageArgs &args, int id, const QString &senderName);
    // A received text stored (its row id), found stored before, or not stored.
    void _onTextStored(const EKSDK_NAMESPACE::EkMessageArgs &args, int id);
    // A received message stored (its row id), found stored before, or not: acknowledged and shown.
    void _afterReceived(const EKSDK_NAMESPACE::EkMessageArgs &args, int id, const QString &senderName);
    void _onRemoteCommand(const EKSDK_NAMESPACE::EkMessageArgs &args, const QString &senderName);
    void _askRemote(const QString &peer, const QString &text, const std::function<void(int)> &answered);
    void _closeRemoteQuestion(const QString &peer);
    void _answerRemote(const QString &peer, const QString &ip, const QString &port, bool control, int answer);
    void _drawAttention(const QString &windowKey);
    static void _startGlitter();
    // Files, pictures and voice clips of a peer, and the two file notices: the record id of what
    // was stored, -1 when nothing was (Duplicate for a notice stored before).
    void _onGetMedia(const EKSDK_NAMESPACE::EkMessageArgs &args, int recordId);
    int _onOfflineFileReceived(const EKSDK_NAMESPACE::EkMessageArgs &args);
    int _onFileControl(const EKSDK_NAMESPACE::EkMessageArgs &args);
    // An offered picture's thumbnail or a voice clip: listed, stored and fetched (or queued).
    void _fetchMedia(const QString &peer, int msgtype, const MediaMsgContent &content, const QString &uuid, int recordId);
    void _offerFile(const QString &peer, const MediaMsgContent &content, const QString &uuid, int recordId);

    // Queues: admits one record (true: it may start now; false: it waits); a start the library
    // refused gives its slot back.
    QMap<QString, TransQueue> &_queues(int transferType, int kind);
    static bool _admit(QMap<QString, TransQueue> &queues, const QString &peer, int recordId);
    // Starts a record that waited in a queue of its peer (its slot taken).
    void _startWaiting(bool online, FileListModel *list, int recordId);
    // The row of a waiting record in the list of that kind (media: either media list).
    QModelIndex _waitingRow(const QString &peer, int kind, int recordId, FileListModel **list);
    void _own(int transId, int kind, FileListModel *list);
    // A start the library refused (-2, -3): the record fails, its row goes, the slot comes back.
    void _refused(FileListModel *list, const QModelIndex &index, bool queued);
    void _removeRow(FileListModel *list, const QModelIndex &index);
    void _setRecordTime(const QString &peer, int recordId, int kind, const EKSDK_NAMESPACE::EkFileTransItem &item);

    // Transfer reports.
    QModelIndex _rowOfTransfer(int transId, TransOwner *owner);
    void _onFileTransfering(const EKSDK_NAMESPACE::EkFileTransItem &item);
    void _onFileTransSuccess(const EKSDK_NAMESPACE::EkFileTransItem &item);
    void _onFileTransFailed(const EKSDK_NAMESPACE::EkFileTransItem &item);
    void _onFileTransToOffline(const EKSDK_NAMESPACE::EkFileTransItem &item);
    // Fails the file rows of every peer (or of one, and then its direct ones only) with filestate.
    void _failFileRows(const QString &peer, int filestate);

    // History: the chat windows open now, for the history threads.
    void _rememberOpenWindows();
    void _startImport(const QVariantMap &answer);
    bool _windowOpen(const QString &peer, const QString &deviceUuid) const;

    EKSDK_NAMESPACE::EkMessage *m_pMessage;
    EKSDK_NAMESPACE::EkFileTrans *m_pFileTrans;
    EKSDK_NAMESPACE::EkAudioTools *m_pAudioTools;
    EKSDK_NAMESPACE::EkEnterprise *m_pEnterprise;
    QHash<QString, MsgRecordListModel *> m_chatModelHash;
    QHash<QString, MsgHistoryListModel *> m_historyModelHash;
    QList<FileListModel *> m_fileListModels;
    QList<FileListModel *> m_imageListModels;
    QList<FileListModel *> m_audioListModels;
    QMap<int, TransOwner> m_transferMap;
    QMap<QString, TransQueue> m_offlineFileQueue;
    QMap<QString, TransQueue> m_onlineQueue;
    QMap<QString, TransQueue> m_offlineImageQueue;
    QList<EkRoamMsgThread *> m_roamThreads;
    // The same, for the application's end to wait for.
    RunningTasks m_runningImports;
    MsgRecordTableModel *m_pRecords;
    DeliveryStates *m_deliveryStates;
    ReceivedTexts *m_receivedTexts;
    FileMsgTableModel *m_pFiles;
    // Set by tests: asks at once instead of the question box, which waits for nothing.
    Question m_question;
    // The open question of each colleague's remote-desktop request; his cancel closes it.
    QHash<QString, QPointer<QDialog>> m_remoteQuestions;

    mutable QMutex m_openWindowsMutex;
    QSet<QString> m_openWindows;
};
