#pragma once

#include "ekfiletransitem.h"
#include "eksingleton.h"
#include "transowner.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>
#include <QVariantMap>

class FileListModel;
class FileMsgTableModel;
class MsgRecordListModel;
class MsgRecordTableModel;

EKSDK_BEGIN_NAMESPACE
class EkFileTrans;
EKSDK_END_NAMESPACE

// Group sending ("群发") for both interfaces: the colleagues and departments ticked in the
// selection tree, one group record (category 2) per send, the text or file handed to the active
// interface's chat controller for every recipient, and the uploads of files, pictures and voice
// clips (three of each queue at a time). A file goes to the recipients of its send, whatever is
// ticked when its upload ends. GUI thread; the deliveries and the recipients' copies run on task
// threads.
class GroupTransController : public QObject, public EkSingleton<GroupTransController>
{
    Q_OBJECT
    friend class EkSingleton<GroupTransController>;

public:
    enum { UploadSlots = 3 };

    ~GroupTransController() override;

    // ---- selection ----
    // Replaces the ticked colleagues by every stored employee (all) or by the list; their number.
    Q_INVOKABLE int getSelectedCount(bool isallselected, QList<QString> ekidlist = {});
    // Replaces the ticked departments by every stored department (all) or by the list; their number.
    Q_INVOKABLE int getSelectedDept(bool isallselected, QList<QString> deptList = {});
    Q_INVOKABLE QList<QString> getSelectedEmp();
    Q_INVOKABLE QVariantMap getSelectedEmpInfoList();
    Q_INVOKABLE int getAllEmpCount();

    // ---- texts and records ----
    Q_INVOKABLE void sendGroupTransMsg(
        QString strMsg, int msgtype = 0, QStringList strExtraList = {}, QUuid msgid = QUuid(), QString uuid = QString());
    Q_INVOKABLE QObject *getGroupTransMsgModel(QString strEkid, int type = 0);
    Q_INVOKABLE void delGroupTransMsgModel(QString strEkid);
    Q_INVOKABLE void delGroupTransMsgById(QString strEkid, int msgId);
    Q_INVOKABLE void cleanGroupTransMsg(QString strEkid);
    Q_INVOKABLE bool hasMoreRecord();
    Q_INVOKABLE void getMoreRecord();
    Q_INVOKABLE QString getGroupTransEmpName(QList<QString> ekidList);
    Q_INVOKABLE QVariantList getPreImageList(QString peerEkid, QString msgID);
    Q_INVOKABLE QVariantList getNextImageList(QString peerEkid, QString msgID);
    // The picture of a group record, its attachment row as a map (the picture viewer steps
    // through them).
    Q_INVOKABLE QVariant getImageFileInfo(int msgid);

    // ---- files, pictures and voice clips ----
    Q_INVOKABLE void sendGroupTransFile(QUrl fileUrl, int msgtype = 3, int second = 0, QList<QString> ekidList = {});
    Q_INVOKABLE void sendGroupTransFiles(QList<QUrl> fileUrls, int msgtype = 3, int second = 0);
    Q_INVOKABLE QObject *getGroupTransFileModel(QString strEkid, int msgtype = 3);
    Q_INVOKABLE void delGroupTransFileModel(QString strEkid, int msgtype = 3);
    Q_INVOKABLE int getGroupTransFileCount(QString strEkid);
    Q_INVOKABLE void cancelGroupTransFile(QString strEkid, int index);
    Q_INVOKABLE void cancelGroupTransFiles(QString strEkid);
    Q_INVOKABLE bool getFileTypeIsDir(QList<QUrl> fileUrls);
    // 0 sent again, 1 no such record, 2 still in transfer, 3 local file missing.
    Q_INVOKABLE int reSendFile(int fileID, int msgID, int msgtype = 3);
    // Free upload slots and waiting records of files (3) or of pictures and voice clips (1, 2).
    int freeSlots(int msgtype) const;
    QList<int> waitingIds(int msgtype) const;

public slots:
    bool isEmpSelected(QString strEkid);
    bool isDeptSelected(QString strDeptNo);
    void slot_onTransStatusChanged(EKSDK_NAMESPACE::EkFileTransItem item);

signals:
    void sysWarnMidDisplay(QString strWarn);

private:
    explicit GroupTransController(QObject *parent = nullptr);

    QString _ownEkid() const;
    // The colleagues chosen that are still in the directory (one removed meanwhile is no
    // recipient).
    QStringList _recipients() const;
    void _dropRemovedColleagues();
    int addGroupTransMsgRecord(const QString &content, QString ekid, QUuid uuid, int msgtype, QList<QString> ekidList);
    void addMsgRecord(QVariant msg, QList<QString> ekidList);
    // Delivers one message to the recipients on a task thread of the active chat controller.
    void _deliver(const QVariantMap &message, const QStringList &recipients);
    void startFileTranFromQueue(QString strEkid, int type, int msgtype);
    int &_slots(int msgtype);
    QList<int> &_queue(int msgtype);
    // The recipients' copies of a file whose upload ended, failed or was cancelled.
    QVariantMap _copyOf(const QModelIndex &row, int msgtype, int msgstate, const QDateTime &time) const;
    void _endRow(FileListModel *list, const QModelIndex &row, int recordId, int msgstate,
        const QMap<int, QVariant> &attachment);
    void _finished(const EKSDK_NAMESPACE::EkFileTransItem &item, const TransOwner &owner);
    void _failed(const EKSDK_NAMESPACE::EkFileTransItem &item, const TransOwner &owner);
    // Forgets an ended transfer; its upload slot comes back only while its row was still listed.
    void _release(int transId, const TransOwner &owner, bool rowFound);
    // An upload the library refused: the row fails at once and its slot comes back.
    void _refused(FileListModel *list, const QModelIndex &row, int msgtype);

    QObject *m_pChat;
    EKSDK_NAMESPACE::EkFileTrans *m_pFileTrans;
    FileListModel *m_pFileModel = nullptr;
    FileListModel *m_pImageModel = nullptr;
    FileListModel *m_pAudioModel = nullptr;
    MsgRecordListModel *m_pRecordModel = nullptr;
    QMap<int, TransOwner> m_transfers;
    int m_fileSlots = UploadSlots;
    QList<int> m_fileQueue;
    int m_mediaSlots = UploadSlots;
    QList<int> m_mediaQueue;
    QStringList m_selectedEmps;
    QStringList m_selectedDepts;
    QVariantMap m_selectedEmpInfo;
};
