#pragma once

#include "ekfiletransitem.h"
#include "eksingleton.h"
#include "orgcrmtransferqueue.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSqlQuery>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QVariantList>

// The customer register of the current organisation for the QML views, read from tables
// orgcrmuser and orgcrmmsg of the signed-in account.
class QThread;

class OrgCrmRelatedController : public QObject, public EkSingleton<OrgCrmRelatedController>
{
    Q_OBJECT
    friend class EkSingleton<OrgCrmRelatedController>;

public:
    ~OrgCrmRelatedController() override;

    // Work-board items of a day "yyyyMMdd" (not for QML): the customers the user created on it,
    // the visit records the user wrote on it, and the user's visit records that run on it from now.
    QVariantList getHandledOrgCrmUsers(QString date);
    QVariantList getHandledOrgCrmMsgs(QString date);
    QVariantList getUnhandleOrgCrmMsgs(QString date);
    // The name of a customer stored here, empty when there is none.
    static QString customerNameOf(const QString &crmuserid);

private:
    explicit OrgCrmRelatedController(QObject *parent = nullptr);

    // Runs a select with its values bound on the calling thread's connection; the account and the
    // organisation come first, as the first two values.
    static QSqlQuery select(const QString &sql, const QVariantList &values);

    // ---- Visit records, their reminders, comments and attachments ----
public:
    // Creates, changes (edittype 1) or deletes (2) a visit record: local rows first, then the
    // request; ignored while an earlier change of the record waits for its answer.
    Q_INVOKABLE void editOrgCrmMsg(QVariant variant);
    // Asks the service for a customer's records, or for one record.
    Q_INVOKABLE void getOrgCrmMsg(QString strCrmUserId = QString(), QString strMsgId = QString());
    Q_INVOKABLE QVariantList getOrgCrmGeneralMsgList(QString strCrmUserId);
    Q_INVOKABLE QVariant getOrgCrmDetailMsgRecord(QString packId);
    void addOrgCrmMsgRecord(QString packid, QVariant variant, int mark);
    void deleteOrgCrmMsgRelatedData(QString packid);
    // Sends what the mark says is pending besides the record itself, or settles the record.
    void uploadOrgCrmMsgRelatedData(QString crmuserid, QString packid, int mark);
    // ANDs a mask into a record's mark; a mark of 0 settles the record.
    void updateOrgCrmMsgCreateType(QString packid, int mask);
    // Whether a change of the record was sent and neither answered nor given up on yet.
    bool isRecordUploading(const QString &packid);

    // Stores a record's reminder choices (six flags: 5, 10, 30, 60 minutes, 1 and 3 days before
    // the run time) as unconfirmed reminders.
    void addOrgCrmMsgWarnRecord(QString crmuserid, QString packid, QString runtime, QVariantList warnlist);
    Q_INVOKABLE void editOrgCrmMsgWarn(QVariant variant);
    // Minutes before the run time of each stored reminder of the record.
    Q_INVOKABLE QVariantList getOrgCrmMsgWarnList(QString packId);
    Q_INVOKABLE void editOrgCrmMsgReView(QVariant variant);
    void addOrgCrmMsgReViewRecord(QVariant variant);
    Q_INVOKABLE QVariantList getOrgCrmMsgReferList(QString packId);

    // Attachment entries for chosen files; files over 30 MiB are refused with a signal, files
    // already attached are skipped.
    Q_INVOKABLE QVariantList addOrgCrmEnClosureInfoList(QList<QUrl> list, QVariantList enclosuremd5list);
    Q_INVOKABLE void sendEnClosureFile(QVariant variant);
    Q_INVOKABLE void downEnClosureFile(QString crmuserid, QString packid, QVariant variant);
    Q_INVOKABLE void editOrgCrmMsgEnClosure(QVariant variant);
    Q_INVOKABLE QVariantList getOrgCrmMsgEnClosureListFrmLocal(QString packId);
    Q_INVOKABLE QStringList getOrgCrmEnClosureMd5ListByPackId(QString packId);
    // The local file of an attachment when this client attached or downloaded it with the right
    // content; empty otherwise, so nothing else is ever opened.
    Q_INVOKABLE QString getOrgCrmEnClosureLocalFile(QString packId, QString md5);
    void addOrgCrmMsgEnClosure(QString crmuserid, QString packid, QVariantList list);
    void uploadOrgCrmMsgEnClosureData(QString crmuserid, QString packid);

signals:
    void recvOrgCrmMsgResult(QString packId);
    void recvOrgCrmMsgInfo();
    void recvOrgCrmMsgReViewResult(QString packId);
    void refreshOrgCrmVisitingRecord(QString packId);
    void uploadEnClosureSizeOffNormalUpper(QString fileName);

private slots:
    void slot_onRecvOrgCrmMsgResult(QVariant variant);
    void slot_onRecvOrgCrmMsg(QVariant variant);
    void slot_onRecvOrgCrmMsgFinished();
    void slot_onRecvOrgCrmMsgWarnResult(QVariant variant);
    void slot_onRecvOrgCrmMsgReViewResult(QVariant variant);
    void slot_onRecvOrgCrmMsgEnClosureResult(QVariant variant);
    void slot_onTransStatusChanged(EKSDK_NAMESPACE::EkFileTransItem item);

private:
    void connectVisitRecords();
    void markRecordSent(const QString &packid);
    void settleRecord(const QString &packid);
    // Starts one transfer of an attachment entry; false when the start yielded no transfer.
    bool startTransfer(EKSDK_NAMESPACE::EkFileTransMode mode, const QVariantMap &entry);
    // Gives a slot back and starts waiting transfers of that direction until one runs.
    void startNextTransfer(EKSDK_NAMESPACE::EkFileTransMode mode);
    void queueTransfer(EKSDK_NAMESPACE::EkFileTransMode mode, const QVariantMap &entry);
    OrgCrmTransferQueue &queueOf(EKSDK_NAMESPACE::EkFileTransMode mode);

    // Records whose change was sent and not settled, with when it was sent.
    QStringList m_upLoadingPackIdList;
    QHash<QString, QElapsedTimer> m_recordSentAt;
    // Record edits sent and not answered, oldest first: an answer without an id is the oldest's.
    QStringList m_unansweredRecordEdits;
    QList<QThread *> m_recordMergeTasks;
    QMap<int, QVariantMap> m_transItemMap;
    OrgCrmTransferQueue m_uploadQueue;
    OrgCrmTransferQueue m_downloadQueue;
};
