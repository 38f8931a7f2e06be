#pragma once

#include "ekcardmsgexchangeargs.h"
#include "ekmessageargs.h"
#include "ekmessagestatusargs.h"
#include "eksingleton.h"

#include <QHash>
#include <QList>
#include <QModelIndex>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QUuid>
#include <QVariantMap>

class EkRoamMsgThreadWidget;
class FileListModel;
class FileMsgTableModel;
class MsgBaseListModel;
class MsgRecordTableModel;
class OnlineStatController;
class QWidget;

EKSDK_BEGIN_NAMESPACE
class EkEnterprise;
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
    Q_INVOKABLE void delMsgRecord(QString strEkid, int id);
    Q_INVOKABLE void delAllMsgRecord(QString peerEkid);
    Q_INVOKABLE void cleanMsgRecord(QString strEkid);
    Q_INVOKABLE QString getDateTimeByMsgid(int msgid);
    // Marks a received record read and sends its sender the read receipt.
    Q_INVOKABLE void readMsgByMsgid(int msgid);
    Q_INVOKABLE bool hasMoreRecord(QString peerEkid);
    Q_INVOKABLE void getMoreRecord(QString peerEkid);
    // The peer's transfer list of voice clips (1), pictures (2) or files (3); made on first use.
    FileListModel *fileListModel(const QString &peer, EkMessageType type);

    // ---- server-side history ----
    Q_INVOKABLE void getRoamMessage(QVariantMap varent);
    // Any thread (the import threads call them).
    Q_INVOKABLE int addRecvedRoamMsg(QVariantMap map);
    Q_INVOKABLE int updateRecvedRoamMsg(QVariantMap map);
    // Whether a new record of that peer (and device) counts as read, from the panes the GUI thread
    // last saw showing; any thread.
    bool isPaneShowing(const QString &peer, const QString &deviceUuid) const;

signals:
    void openFileTransView(QString peerEkid);
    void shakeWindow(QString, QString, bool, bool, QString);
    void sig_DelSpecifiedMsg(QString ekid, int msgId, int type);
    void sigWarning(QString strWarning);

public slots:
    void slot_onGetMessage(EKSDK_NAMESPACE::EkMessageArgs args);
    void slot_onGetMessageStatus(EKSDK_NAMESPACE::EkMessageStatusArgs args);
    void slot_onGetExchangeCard(EKSDK_NAMESPACE::EkCardMsgExchangeArgs args);
    void slot_onGetRoamMessage(QVariantMap msg);
    void slot_HeartStat(int stat);
    void slot_onManageRoamMsgFinished();
    void slot_onGetRoamFileMsg(QString ekidstr, int msgtype, QVariantMap map, int id);
    void slot_onGetRoamMsgTreadFinished(QString ekid);

private:
    explicit ChatControllerWidget(QObject *parent = nullptr);

    // Receiving: the peer's chat pane (the key of a peer, with the device of the user's own other
    // device), null when none is registered.
    QString _paneKey(const QString &peer, const QString &deviceUuid) const;
    static QWidget *_pane(const QString &key);
    static bool _showing(QWidget *pane);
    bool _readOnArrival(const EKSDK_NAMESPACE::EkMessageArgs &args) const;
    int _storeReceived(EKSDK_NAMESPACE::EkMessageArgs &args, bool *duplicate);
    void _onGetOwnCopy(const EKSDK_NAMESPACE::EkMessageArgs &args);
    void _afterStored(const EKSDK_NAMESPACE::EkMessageArgs &args, int id, const QString &peerName);
    void _drawAttention(const QString &paneKey);
    static void _startGlitter();
    // Announces a new record of the peer's chat view, on the GUI thread.
    void _announceNewRecord(const QString &peer, const QString &msgid);
    // The rows a delivery state changes: the user's sent records of that peer with that uuid.
    static QMap<int, QVariant> _sentRecordMatch(const QString &peer, const QString &msgid);

    // History: the panes showing now, for the import threads.
    void _rememberShowingPanes();
    void _startImport(const QVariantMap &answer);
    void _storeRoamMedia(const QString &peer, int msgtype, const QVariantMap &map, int id);

    EKSDK_NAMESPACE::EkMessage *messageFacade;
    EKSDK_NAMESPACE::EkEnterprise *enterpriseFacade;
    QHash<QString, MsgBaseListModel *> chatModels;
    QHash<QString, MsgBaseListModel *> historyModels;
    OnlineStatController *onlineStat;
    QList<EkRoamMsgThreadWidget *> roamThreads;
    FileMsgTableModel *fileMsgTable;
    MsgRecordTableModel *msgRecordTable;
    QList<FileListModel *> fileLists;
    QList<FileListModel *> pictureLists;
    QList<FileListModel *> voiceLists;

    // Keys of the chat panes that were active and visible when the GUI thread last looked.
    mutable QMutex m_showingMutex;
    QSet<QString> m_showingPanes;
};
