#pragma once

#include "deliverystates.h"
#include "ek_file_thransfer_item.h"
#include "receivedtexts.h"
#include "ekcardmsgexchangeargs.h"
#include "ekmessageargs.h"
#include "ekmessagestatusargs.h"
#include "eksingleton.h"
#include "runningtasks.h"

#include <QHash>
#include <QList>
#include <QModelIndex>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QUrl>
#include <QUuid>
#include <QVariantMap>

class EkRoamMsgThreadWidget;
class File;
class FileListModel;
class MediaMsgContent;
class FileMsgTableModel;
class MsgBaseListModel;
class MsgRecordTableModel;
class OnlineStatController;
class QWidget;

EKSDK_BEGIN_NAMESPACE
class EkEnterprise;
class EKFileTransferManager;
class EkMessage;
EKSDK_END_NAMESPACE

using EkMessageType = EKSDK_NAMESPACE::EkMessageType;

// One-to-one chat of the widget interface: sends texts and window shakes, stores what arrives and
// the delivery states of what was sent, imports server-side history, and keeps each peer's list
// models (chat view, history page) and transfer lists. GUI thread, but for sendGroupMsg, which the
// group sending runs on a task thread: what it stores reaches the models on the GUI thread.
class ChatControllerWidget : public QObject, public EkSingleton<ChatControllerWidget>
{
    Q_OBJECT
    friend class EkSingleton<ChatControllerWidget>;

public:
    ~ChatControllerWidget() override;

    // ---- sending ----
    Q_INVOKABLE void sendMsg(const QString &strEkid, const QString &strContent, EkMessageType msgType = 0,
        QStringList strExtraList = QStringList(), const QUuid &uuidMsgId = QUuid(),
        const QString &strPlatform = QString(), int nSign = 0);
    Q_INVOKABLE void sendGroupMsg(QVariant msgvariant, QStringList ekidlist);
    // Group sending stored records in these colleagues' conversations: their open panes and the
    // conversation list show them.
    Q_INVOKABLE void groupRecordsStored(QStringList peers);
    Q_INVOKABLE void updateMsgState(QString peerEkid, int id, int msgstate);
    Q_INVOKABLE void reSendMsg(int id);
    // The new row id; -1 when a sent record with this uuid is stored for the peer or the insert failed.
    int addSendMsgRecord(const QString &content, const QString &peer, QUuid uuid, int msgtype, int msgstate, bool read,
        int sign);
    // Records of the open chat views still being sent turn timed out.
    void setMessageTimeoutStatus();

    // ---- receiving ----
    // The new row id, or -1 when nothing was stored (a duplicate included).
    int addRecvedMsgRecord(EKSDK_NAMESPACE::EkMessageArgs &args);

    // ---- per-peer models and records ----
    // Kind 0 the chat view, any other the history page; made on first use.
    Q_INVOKABLE MsgBaseListModel *getModel(QString peerEkid, int type = 0);
    Q_INVOKABLE QModelIndex getModelIndexByMsgId(QString peerEkid, int type, QString msgId);
    Q_INVOKABLE void delModel(QString peerEkid, int type = 0);
    // The records the conversation's chat model holds loaded; 0 when no view made one.
    int loadedRecords(const QString &peerEkid) const;
    Q_INVOKABLE void delMsgRecord(QString strEkid, int id);
    Q_INVOKABLE void delAllMsgRecord(QString peerEkid);
    Q_INVOKABLE void cleanMsgRecord(QString strEkid);
    Q_INVOKABLE QString getDateTimeByMsgid(int msgid);
    // The time of the account's record of the current organisation; false when not written.
    bool updateTimeById(int id, QDateTime datetime);
    // Marks a received record read and sends its sender the read receipt.
    Q_INVOKABLE void readMsgByMsgid(int msgid);
    Q_INVOKABLE bool hasMoreRecord(QString peerEkid);
    Q_INVOKABLE void getMoreRecord(QString peerEkid);
    // The peer's transfer list of voice clips (1), pictures (2) or files (3); made on first use;
    // null for any other type.
    FileListModel *fileListModel(const QString &peer, EkMessageType type);

    // ---- sending files, pictures and voice clips ----
    // onLineState: the transfer type of files (-1 ask the peer's platforms first, 2 through the
    // file server); nSecond and nSign serve pictures and voice clips only.
    Q_INVOKABLE void sendFiles(QString strEkid, QList<QUrl> urls, int onLineState, EkMessageType msgType,
        int nSecond = 0, int nSign = 0);
    Q_INVOKABLE void sendImageAudioFile(
        QString strEkid, QUrl url, EkMessageType msgType, uint nSecond = 0, int nSign = 0);
    qint64 getDirSize(QString path);

    // ---- cancelling, resending, switching ----
    Q_INVOKABLE void cancelFile(QString strEkid, int row);
    Q_INVOKABLE void cancelFiles(QString peerEkid);
    bool isTransferingFile();
    void cancelAllFiles();
    // False, changing nothing, when the record or its file is gone.
    bool resendFile(int fileID, int msgID, EkMessageType type);
    // True when the file went out again (the old record is hidden then only).
    bool continueSendFile(int fileID, int msgID, const QUrl &url, const QString &ekid);
    Q_INVOKABLE void switchOfflineSend(QString strEkid, int nRow);

    // ---- accepting and receiving again ----
    Q_INVOKABLE void downloadFile(QString strEkid, int nRow, QUrl fileUrl = QUrl());
    Q_INVOKABLE void downloadFiles(QString strEkid, QUrl fileUrl = QUrl());
    void continueReceiveFile(int fileID, int msgID, QUrl fileUrl, QString strEkid);
    Q_INVOKABLE void redownFile(int fileID, int msgID, int msgtype = 3);
    Q_INVOKABLE void refreshRecvFailedFile(QString peerEkid);
    Q_INVOKABLE void downloadImageFile(int msgid);
    Q_INVOKABLE QVariant getImageFileInfo(int msgid);
    Q_INVOKABLE QVariantList getPreImageList(QString peerEkid, QString msgID);
    Q_INVOKABLE QVariantList getNextImageList(QString peerEkid, QString msgID);

    // ---- server-side history ----
    Q_INVOKABLE void getRoamMessage(QVariantMap varent);
    // Any thread (the import threads call them).
    Q_INVOKABLE int addRecvedRoamMsg(QVariantMap map);
    Q_INVOKABLE int updateRecvedRoamMsg(QVariantMap map);
    // Whether a new record of that peer (and device) counts as read, from the panes the GUI thread
    // last saw showing; any thread.
    bool isPaneShowing(const QString &peer, const QString &deviceUuid) const;

    // ---- locations (LocationMap) ----
    Q_INVOKABLE bool findMapImage(QString latitude, QString longitude);
    Q_INVOKABLE QString getMapImage(QString latitude, QString longitude);
    Q_INVOKABLE QString getMapImageDir();
    Q_INVOKABLE void openMap(QString strAddress, QString strLatitude, QString strLongitude);

    // ---- remote desktop (EkVnc) ----
    Q_INVOKABLE QVariantMap startVncViewer(QString peerEkid);
    Q_INVOKABLE QVariantMap startVncHelp(QString peerEkid);
    Q_INVOKABLE void startVnc(QString peerEkid, QString ip, QString port);
    Q_INVOKABLE void stopVnc(QString peerEkid, QString ip, QString port);
    Q_INVOKABLE void stopVncViewer(QString key, QString peerEkid);
    Q_INVOKABLE void agreeVncHelp(QString peerEkid, QString ip, QString port);
    // Stores a received control message and passes its command on; the row id, or -1.
    int _onGetVncMessage(EKSDK_NAMESPACE::EkMessageArgs args);
    // The remote-control server program of the settings (group "remotedesktop", key "server").
    static QString vncServerProgram();

signals:
    void vncCmd(QVariantMap cmd);
    void sigVncRequire(QString strEkid, bool bHelp);
    // The remote-desktop panel of that colleague closes.
    void sigVncFinished(QString peerEkid);
    void vncFinished(QString key, QString cmd, QString result, QString exitCode);
    void openFileTransView(QString peerEkid);
    void shakeWindow(QString, QString, bool, bool, QString);
    void sig_DelSpecifiedMsg(QString ekid, int msgId, int type);
    void sigWarning(QString strWarning);
    void sysWarnDisplay(QString strEkid, QString strWarn);
    void downloadImageProcess(int msgid, double progress);
    void downloadImageFileOver(int msgid, int nFlag);

public slots:
    void slot_onGetMessage(EKSDK_NAMESPACE::EkMessageArgs args);
    void slot_onGetMessageStatus(EKSDK_NAMESPACE::EkMessageStatusArgs args);
    void slot_onGetExchangeCard(EKSDK_NAMESPACE::EkCardMsgExchangeArgs args);
    void slot_onGetRoamMessage(QVariantMap msg);
    void slot_HeartStat(int stat);
    void slot_onManageRoamMsgFinished();
    void slot_onGetRoamFileMsg(QString ekidstr, int msgtype, QVariantMap map, int id);
    void slot_onGetRoamMsgTreadFinished(QString ekid);
    void onOnlinePlatform(const QString &ekid, const QList<int> &platforms);
    void onFileTransferDataChanged(EKSDK_NAMESPACE::EKFileTransferItem item);
    void onOnlineStateChanged();
    void slot_onProcessFinished(QString key, QString cmd, QString result, QString exitCode);

private:
    explicit ChatControllerWidget(QObject *parent = nullptr);

    // Receiving: the peer's chat pane (the key of a peer, with the device of the user's own other
    // device), null when none is registered.
    static QWidget *_pane(const QString &key);
    static bool _showing(QWidget *pane);
    bool _readOnArrival(const EKSDK_NAMESPACE::EkMessageArgs &args) const;
    int _storeReceived(EKSDK_NAMESPACE::EkMessageArgs &args, bool *duplicate);
    // Stores a received message by its type: the row id, or -1 (duplicate set for a duplicate).
    int _dispatch(EKSDK_NAMESPACE::EkMessageArgs &args, bool *duplicate);
    void _onGetOwnCopy(const EKSDK_NAMESPACE::EkMessageArgs &args);
    void _afterStored(const EKSDK_NAMESPACE::EkMessageArgs &args, int id, const QString &peerName);
    // A received message stored (id > 0), found stored before, or not stored: acknowledged and shown.
    void _afterReceived(const EKSDK_NAMESPACE::EkMessageArgs &args, int id, bool duplicate, const QString &peerName);
    void _onTextStored(const EKSDK_NAMESPACE::EkMessageArgs &args, int id);
    void _onRecordDeleted(const QString &peer, int id);
    void _drawAttention(const QString &paneKey);
    static void _startGlitter();
    // Announces a new record of the peer's chat view, on the GUI thread.
    void _announceNewRecord(const QString &peer, const QString &msgid);
    // The texts of a pass join the peer's chat view, when there is one.
    void _announceStoredTexts(const QString &peer, const QVector<int> &ids, const QStringList &msgIds);
    // What a stored delivery report changes in the views.
    void _copyDeliveryState(const DeliveryStates::Applied &applied);
    void _announceDeliveryState(const DeliveryStates::Applied &applied);

    // History: the panes showing now, for the import threads.
    void _rememberShowingPanes();
    void _startImport(const QVariantMap &answer);
    void _storeRoamMedia(const QString &peer, int msgtype, const QVariantMap &map, int id);

    // The transfer manager, made and followed on first use.
    EKSDK_NAMESPACE::EKFileTransferManager *_transferManager();

    // Sending.
    void _removeEmptyFile(const QList<QUrl> &urls, QList<QUrl> &out);
    // The number of rows it listed.
    int _showFileTransfer(const QString &ekid, const QList<QUrl> &urls, signed char type);
    // sendImageAudioFile; false when nothing was uploaded.
    bool _sendImageAudio(const QString &ekid, const QUrl &url, EkMessageType msgType, uint nSecond, int nSign);
    // The record of a file this side sent, stored when its transfer ends; the file server's time
    // when it went through the server.
    void _addDatabaseFileMessage(
        const QString &ekid, int row, unsigned char msgstate, const QDateTime &serverTime = QDateTime());
    void _retime(const QString &peer, int msgid, const QString &uuid, const QDateTime &time);
    void _noteOfferTime(const EKSDK_NAMESPACE::EkMessageStatusArgs &args);
    // The key of a sent file's transfer row under which the time of its offer is kept.
    static QString _offeredAtKey();
    void _rememberUploadFolder(const QString &localPath);
    void _askPlatforms(const QString &ekid);
    // The speed text of a row whose transfer the manager has or has not taken up yet.
    QString _queuedSpeed(uint transferId);

    // Transfer reports.
    FileListModel *_fileListModelByTransferId(unsigned id);
    void _onTransferOnlineConnecting(const EKSDK_NAMESPACE::EKFileTransferItem &item, FileListModel *list, int row);
    void _onFileTransfering(const EKSDK_NAMESPACE::EKFileTransferItem &item, FileListModel *list, int row);
    void _sendOfflineFileMsg(const EKSDK_NAMESPACE::EKFileTransferItem &item, FileListModel *list, int row);
    void _onFileTransferTermination(
        const EKSDK_NAMESPACE::EKFileTransferItem &item, FileListModel *list, int row, unsigned char msgstate);
    void _onFileTransferToOffline(const EKSDK_NAMESPACE::EKFileTransferItem &item, FileListModel *list, int row);
    // A direct send the user switched to the file server tells the receiver how it ended, once:
    // stored there (the offline offer follows), or not (the receiver's offer ends as cancelled).
    void _tellSwitchedEnd(FileListModel *list, const QModelIndex &index, bool stored);
    // A folder done without the entries its sender left out: its row and attachment take the size
    // that went, the pane's strip tells it; the notice to keep in the chat.
    QString _noteLeftOut(const EKSDK_NAMESPACE::EKFileTransferItem &item, FileListModel *list, const QModelIndex &index);
    // A received file's row ends with that file state: its record failed, its row gone.
    void _endReceivedFile(FileListModel *list, const QModelIndex &index, int filestate);
    // The attachment rows of a record (category 0) of that image type.
    void _updateAttachment(int msgid, int imagetype, const QMap<int, QVariant> &values);
    void _cancelAllOf(bool hideMainWindow);

    // Receiving.
    int _onGetFileMessage(EKSDK_NAMESPACE::EkMessageArgs args);
    int _onGetAudioImageMessage(EKSDK_NAMESPACE::EkMessageArgs args);
    int _onGetDownlaodedOfflineFile(EKSDK_NAMESPACE::EkMessageArgs args);
    int _onGetFileControlMessage(EKSDK_NAMESPACE::EkMessageArgs args);
    // Lists a received file offer.
    void _offerFile(const QString &peer, const MediaMsgContent &content, const QString &uuid, int recordId);
    // Fetches a received voice clip or a picture's thumbnail; false when that path is in transfer.
    bool _fetchAudioImage(
        const QString &peer, int msgtype, const MediaMsgContent &content, const QString &uuid, int recordId);
    // A finished download into a free name takes the place of the file the user chose to replace.
    void _replaceChosenFile(FileListModel *list, int row);
    // Deletes a local file only inside the program's own folders.
    static bool _removeOwnFile(const QString &path);
    // The conversation's model when a view made it, else null: what changes in a conversation
    // nobody shows makes no model, which would load its records and take in every one that comes.
    MsgBaseListModel *_madeModel(const QString &peer, int type = 0) const;

    EKSDK_NAMESPACE::EkMessage *messageFacade;
    EKSDK_NAMESPACE::EkEnterprise *enterpriseFacade;
    QHash<QString, MsgBaseListModel *> chatModels;
    QHash<QString, MsgBaseListModel *> historyModels;
    OnlineStatController *onlineStat;
    QList<EkRoamMsgThreadWidget *> roamThreads;
    // The same, for the application's end to wait for.
    RunningTasks m_runningImports;
    FileMsgTableModel *fileMsgTable;
    MsgRecordTableModel *msgRecordTable;
    DeliveryStates *m_deliveryStates;
    ReceivedTexts *m_receivedTexts;
    EKSDK_NAMESPACE::EKFileTransferManager *fileTransferManager = nullptr;
    QList<FileListModel *> fileLists;
    QList<FileListModel *> pictureLists;
    QList<FileListModel *> voiceLists;

    // Keys of the chat panes that were active and visible when the GUI thread last looked.
    mutable QMutex m_showingMutex;
    QSet<QString> m_showingPanes;
};
