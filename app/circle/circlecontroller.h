#pragma once

#include "ekcirclemessageargs.h"
#include "eksingleton.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QModelIndex>
#include <QObject>
#include <QStringList>
#include <QUuid>
#include <QVariant>

class CircleListModel;
class CircleMsgBaseListModel;
class CircleUserListModel;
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
    Q_INVOKABLE void saveCircle(QVariant circleInfo);
    Q_INVOKABLE void manageCircle(QVariant variant);
    Q_INVOKABLE void searchCircle(QString where);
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

    // ---- server-side history ----
    Q_INVOKABLE void getCircelRoamMsg(QVariantMap variant);

signals:
    void saveCircleResult(QVariant result);
    void manageResult(QVariant variant);
    void searchCircleResult(QVariant result);
    void manageCircleUserResult(QVariant result);
    void sendNoticeResult(QVariant args);
    void recvOtherNotice(QVariant args);
    void recvNotice(QVariant args);
    void openFileTransView(QString strCircleId);
    void atCircleUser(QVariantMap map);
    void signal_msgmodelchanged();

public slots:
    void slot_onRecvCircle(QVariant variant);
    void slot_onRecvCircleFinish();
    void slot_onRecvEnCircleFinish();
    void slot_onSearchCircleResult(QVariant variant);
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
    void _storeCard(int id, const EKSDK_NAMESPACE::EkCircleMessageArgs &args);
    // A download of a voice clip or thumbnail, or -1 while the circle's media slots are taken.
    int _admitMediaDownload(
        const QString &circleid, int rowId, const QString &remote, const QString &local, const QUuid &guid);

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
    QMap<QString, TRANS_QUEUE_INFO> m_mapMediaQueue;
    QStringList m_listRefreshEkid;
    QList<EkCircleRoamMsgThread *> m_listRoamThread;
};
