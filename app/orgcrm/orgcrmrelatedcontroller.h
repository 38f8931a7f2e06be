#pragma once

#include <functional>

#include "ekfiletransitem.h"
#include "eksingleton.h"
#include "orgcrmtransferqueue.h"
#include "pendinganswers.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QMap>
#include <QModelIndex>
#include <QObject>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

class OrgCrmLabelTableModel;
class OrgCrmLabelUserTableModel;
class OrgCrmMsgEnClosureTableModel;
class OrgCrmMsgRecordTableModel;
class OrgCrmMsgReViewTableModel;
class OrgCrmMsgWarnTableModel;
class OrgCrmShareUserTableModel;
class OrgCrmUserTableModel;
class QTimer;

namespace EKSDK_NAMESPACE {
class EkAsyncTask;
class EkEnterprise;
} // namespace EKSDK_NAMESPACE

// The customer register (QML context property "orgcrmrelatedcontroller"). Every change is written
// to the local tables first, its rows marked in their createtype (see OrgCrmUserTableModel), then
// sent to the service; the answers clear the marks and start the upload of what hangs off the
// record. A timer re-sends whatever stays marked. Lists the service sends are merged on task
// threads. Lives on the GUI thread from its first use to the end of the process.
class OrgCrmRelatedController : public QObject, public EkSingleton<OrgCrmRelatedController>
{
    Q_OBJECT
    friend class EkSingleton<OrgCrmRelatedController>;

public:
    // Nominal period of the re-upload loop; runs at the process's timing scale.
    static const int UpLoadIntervalMs = 6000;
    // A change sent by the loop and left unanswered this long is sent again by a later pass.
    static const int AnswerWaitMs = 30000;

    ~OrgCrmRelatedController() override;

    // A new id for a record created here: a random UUID in braces, upper case, 38 characters.
    Q_INVOKABLE QString createNewPickId();

    // Customers.
    Q_INVOKABLE QVariantList getOrgCrmUserFormLocal(QString unused = QString());
    Q_INVOKABLE QVariant getOrgCrmUserInfoByUserId(QString strCrmUserId);
    // Whether an add ("edittype" 0) would repeat a stored customer of that name, phone and company.
    Q_INVOKABLE bool judgeOrgCrmExistUser(QVariant variant);
    // Adds ("edittype" 0), edits (1) or deletes (2) a customer here and sends the change.
    Q_INVOKABLE void editOrgCrmUserInfo(QVariant variant);
    // Asks the service for the whole customer list.
    Q_INVOKABLE void getOrgCrmUserInfo(QVariant variant = QVariant());
    // Whether the user may edit or delete the customer: only its creator may (a customer not
    // stored here counts as the user's own).
    Q_INVOKABLE bool mayChangeCustomer(QString strCrmUserId);
    // The customer editor's fields with their input rules, the fields of a stored customer, and
    // why the editor's fields may not be saved ("" when they may); see OrgCrmFormCheck.
    Q_INVOKABLE QVariantList getOrgCrmUserFields();
    Q_INVOKABLE QVariantMap getOrgCrmUserFieldValues(QString strCrmUserId);
    Q_INVOKABLE QString checkOrgCrmUserFields(QVariantMap fields);

    // Labels.
    Q_INVOKABLE QVariantList getOrgCrmLabelList();
    Q_INVOKABLE QString getOrgCrmUserLabelNameList(QString strCrmUserId);
    Q_INVOKABLE QString getOrgCrmUserSelectedLabelNameList(QVariantList list);
    Q_INVOKABLE QVariantList getOrgCrmUserLabelNoList(QString strCrmUserId);
    Q_INVOKABLE void editOrgCrmLabelInfo(QVariant variant);
    Q_INVOKABLE void getOrgCrmLabelInfo(QVariant variant = QVariant());
    Q_INVOKABLE void editOrgCrmUserLabelInfo(QString strCrmUserId, QVariantList list);
    Q_INVOKABLE void getOrgCrmUserLabelInfo(QString strCrmUserId);

    // Shares.
    Q_INVOKABLE QString getOrgCrmShareUserNameList(QVariantList list);
    Q_INVOKABLE QVariantList getOrgCrmShareEkidList(QString strCrmUserId);
    Q_INVOKABLE void editOrgShareCrmUserInfo(QString strCrmUserId, QVariantList list);
    Q_INVOKABLE void getOrgShareCrmUserInfo(QString strCrmUserId);

    // Search of prospective customers: 0 by text, 1 by text and address, 2 near the configured
    // centre, 3 recommended.
    Q_INVOKABLE QVariantList getOrgCrmSearchUserListByType(int type);
    // The search's number, which its answer (recvOrgCrmSearchUserInfo) carries: searches run side
    // by side and end in any order. The list of a kind (getOrgCrmSearchUserListByType) is the one
    // of its newest search: an earlier one's answer, come late, replaces none.
    Q_INVOKABLE int getOrgCrmSearchUserHttp(int category = 3, QVariant varaint = QVariant());
    // The query text of a search (not for QML).
    static QString searchQuery(int category, const QVariantMap &parameters);

    // The customers group of the organisation tree.
    Q_INVOKABLE void buildOrgCrmTreeModel(QString parentno, QModelIndex parent);
    void refreshOrgCrmTreeModel();

    // The re-upload loop, on while signed in: its timer runs while a change waits (queued or
    // unanswered) and stops after a pass that finds none; a change stored starts it again.
    Q_INVOKABLE void openUpLoadTimer();
    Q_INVOKABLE void stopUpLoadTimer();
    bool isUpLoadOn() const { return m_upLoadOn; }
    bool isUpLoadTimerActive() const;
    // One pass: sends every customer still marked that is not already waiting for an answer, then
    // the visit records; the number of customers and records still marked.
    int uploadOrgCrmDataFromLocal();
    // Customers sent and not yet settled.
    QList<QString> upLoadingUserIds() const { return m_upLoadingUserIdList; }

    // Work-board items of a day "yyyyMMdd" (not for QML): the customers the user created on it,
    // the visit records the user wrote on it, and the user's visit records that run on it from now.
    QVariantList getHandledOrgCrmUsers(QString date);
    QVariantList getHandledOrgCrmMsgs(QString date);
    QVariantList getUnhandleOrgCrmMsgs(QString date);
    // The name of a customer stored here, empty when there is none.
    static QString customerNameOf(const QString &crmuserid);

signals:
    void recvOrgCrmUserLabelInfo(QVariant variant);
    void recvOrgCrmLabelResult(QVariant variant);
    void recvOrgCrmUserLabelResult(QVariant variant);
    void recvOrgCrmShareUserInfo(QVariant variant);
    void recvOrgCrmMsgResult(QString packId);
    void recvOrgCrmMsgInfo();
    void recvOrgCrmMsgReViewResult(QString packId);
    // `request`: the number getOrgCrmSearchUserHttp gave the search answered (0: none of its own).
    void recvOrgCrmSearchUserInfo(int type, QVariant variant, int request = 0);
    void refreshOrgCrmVisitingRecord(QString packId);
    void uploadEnClosureSizeOffNormalUpper(QString fileName);
    void openOrgCrmUserCardView(QString crmuserid);
    void recvEditOrgCrmUserResult();
    // A customer the user added is in the tree.
    void customerAdded(QString crmuserid);
    // The service gave a customer added here its own number.
    void customerRenamed(QString from, QString to);
    // The service refused a change of the customer; the customer is as the service has it again
    // once the list asked for then is stored (customersChanged).
    void editOrgCrmUserRefused(QString crmuserid, QString text);
    // The stored customers changed: a change made here, or the service's list stored.
    void customersChanged();
    // The service refused a change of the visit record; the record is as the service has it again.
    void editOrgCrmMsgRefused(QString packId, QString text);

public slots:
    void slot_onRecvOrgCrmUserResult(QVariant variant);
    void slot_onRecvOrgCrmUserInfo(QVariant variant);
    void slot_onRecvOrgShareCrmUserResult(QVariant variant);
    void slot_onRecvOrgShareCrmUserInfo(QVariant variant);
    void slot_onRecvOrgCrmLabelResult(QVariant variant);
    void slot_onRecvOrgCrmLabelInfo(QVariant variant);
    void slot_onRecvOrgCrmUserLabelResult(QVariant variant);
    void slot_onRecvOrgCrmUserLabelInfo(QVariant variant);
    void slot_onRecvOrgCrmSearchUserInfo(QVariant variant);
    void slot_onTimeout();
    // Work notices of the service: a customer added, changed or shared by a colleague (customer
    // notices of user type 0 or 1) brings the customer list again, a comment on one of the user's
    // visit records (type 3) that record.
    void slot_onRecvCustomerNotices(QVariant variant);

private:
    explicit OrgCrmRelatedController(QObject *parent = nullptr);

    static OrgCrmUserTableModel *customerTable();
    static OrgCrmLabelTableModel *labelTable();
    static OrgCrmLabelUserTableModel *customerLabelTable();
    static OrgCrmShareUserTableModel *shareTable();
    static OrgCrmMsgRecordTableModel *visitTable();
    static OrgCrmMsgWarnTableModel *reminderTable();
    static OrgCrmMsgReViewTableModel *commentTable();
    static OrgCrmMsgEnClosureTableModel *attachmentTable();
    // Starts a merge on a task thread: method of target with value as its one argument; done runs
    // on the GUI thread when it has finished.
    // The task, already started; null when there was no target (done has run then).
    EKSDK_NAMESPACE::EkAsyncTask *startMerge(
        QObject *target, const char *method, const QVariant &value, void (OrgCrmRelatedController::*done)());

    // Customers.
    int addOrgCrmUserInfoRecord(QString strCrmUserId, QVariant variant, int mark);
    void deleteOrgCrmUserRelatedData(QString strCrmUserId);
    void uploadOrgCrmUserRelatedData(QString strCrmUserId, int marks);
    // Clears the parts of a customer's mark outside mask; the customer leaves the pending list
    // when nothing is left.
    void updateOrgCrmUserCreateType(QString strCrmUserId, int mask);
    // The service named a new customer with an id of its own: the customer's rows and its
    // pending entry follow.
    void renameCustomer(const QString &from, const QString &to);
    void sendCustomer(const QVariantMap &change, const QString &id);
    void settleCustomer(const QString &id);
    void refuseCustomerChange(const QString &id);
    QString oldestUnansweredCustomer();
    // The oldest send of the queue still waiting for its answer, taken off it; sends that have
    // settled meanwhile are dropped on the way. Empty when none waits.
    static QString takeOldestWaiting(QStringList &queue, const std::function<bool(const QString &)> &waiting);

    // Labels and shares.
    void addOrgCrmLabelInfoRecord(QString id, QVariant variant);
    void addOrgCrmUserLabelRecord(QString strCrmUserId, QVariantList list);
    void addOrgCrmShareUserRecord(QString strCrmUserId, QVariantList list);
    void slot_onRecvOrgCrmLabelFinish();

    // Tree.
    void slot_onLoadCrmTreeModel();

    // Visit records, their reminders, comments and attachments are added beside these.

    // Runs a select with its values bound on the calling thread's connection; the account and the
    // organisation come first, as the first two values.
    static QSqlQuery select(const QString &sql, const QVariantList &values);
    EKSDK_NAMESPACE::EkEnterprise *m_pEnterprise;
    QTimer *m_pUpLoadTimer;
    bool m_upLoadOn = false;
    // Merge tasks of customer lists and fetched records that have not finished.
    QList<EKSDK_NAMESPACE::EkAsyncTask *> m_asyncTaskList;
    // A merge of fetched records ended while another merge still ran: announced when the last ends.
    bool m_visitMergeUnannounced = false;
    QVariantList m_searchUserList2;
    QVariantList m_searchUserList3;
    QVariantList m_searchUserList;
    // The customer searches under way, under their query, keeping their kind of list; the newest
    // search of each kind.
    PendingAnswers m_customerSearches;
    QHash<int, int> m_newestSearch;
    // Customers sent and not settled, with the time each went out.
    QList<QString> m_upLoadingUserIdList;
    QHash<QString, QElapsedTimer> m_upLoadingSince;
    // Customer changes sent and not answered, oldest first: a refusal without an id is the oldest's.
    QStringList m_unansweredCustomerEdits;
    // The share entries and label numbers last sent per customer, for their confirmation.
    QHash<QString, QVariantList> m_sentShares;
    QHash<QString, QStringList> m_sentLabels;

    // ---- Visit records, their reminders, comments and attachments ----
public:
    // Creates, changes (edittype 1) or deletes (2) a visit record: local rows first, then the
    // request; ignored while an earlier change of the record waits for its answer.
    Q_INVOKABLE void editOrgCrmMsg(QVariant variant);
    // The checks of a visit record's save: {"message", "warnlist"} (OrgCrmFormCheck::recordProblem).
    Q_INVOKABLE QVariantMap checkOrgCrmMsgSave(QString crmuserid, QString runtime, QVariantList warnlist, bool isNew);
    // Asks the service for a customer's records, or for one record.
    Q_INVOKABLE void getOrgCrmMsg(QString strCrmUserId = QString(), QString strMsgId = QString());
    // Asks the service for the records of every customer stored here, one request per customer.
    Q_INVOKABLE void getAllOrgCrmMsg();
    Q_INVOKABLE QVariantList getOrgCrmGeneralMsgList(QString strCrmUserId);
    Q_INVOKABLE QVariant getOrgCrmDetailMsgRecord(QString packId);
    // Whether the stored record was written by the signed-in user: only its author may change it.
    Q_INVOKABLE bool isOwnOrgCrmMsg(QString packId);
    void addOrgCrmMsgRecord(QString packid, QVariant variant, int mark);
    void deleteOrgCrmMsgRelatedData(QString packid);
    // Sends what the mark says is pending besides the record itself, or settles the record.
    void uploadOrgCrmMsgRelatedData(QString crmuserid, QString packid, int mark);
    // ANDs a mask into a record's mark; a mark of 0 settles the record.
    void updateOrgCrmMsgCreateType(QString packid, int mask);
    // Whether a change of the record was sent and neither answered nor given up on yet.
    bool isRecordUploading(const QString &packid);
    // One re-upload pass over the visit records still marked and not waiting for an answer; the
    // number still marked.
    int uploadOrgCrmMsgsFromLocal();
    // A change was stored or sent: the loop runs until it is answered.
    void wakeUpLoad();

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
    // Opens that file through the desktop opener (a question first when it would run); false when
    // there is none or it could not be opened.
    Q_INVOKABLE bool openOrgCrmEnClosureFile(QString packId, QString md5);
    void addOrgCrmMsgEnClosure(QString crmuserid, QString packid, QVariantList list);
    void uploadOrgCrmMsgEnClosureData(QString crmuserid, QString packid);

private slots:
    void slot_onRecvOrgCrmMsgResult(QVariant variant);
    void slot_onRecvOrgCrmMsg(QVariant variant);
    void slot_onRecvOrgCrmMsgWarnResult(QVariant variant);
    void slot_onRecvOrgCrmMsgReViewResult(QVariant variant);
    void slot_onRecvOrgCrmMsgEnClosureResult(QVariant variant);
    void slot_onTransStatusChanged(EKSDK_NAMESPACE::EkFileTransItem item);

private:
    void connectVisitRecords();
    // A merge of fetched records has ended; the views reload once no merge is left.
    void visitMergeFinished();
    void announceVisitMerge();
    void markRecordSent(const QString &packid);
    // Sends a record's change: the edit map of the views, or a row of the upload list.
    void sendRecord(const QVariantMap &edit, int edittype);
    void settleRecord(const QString &packid);
    void refuseRecordChange(const QString &packid);
    // part: the mark bit of the reminder (0x10) or attachment (0x100) list.
    void refuseRecordPart(QStringList &unanswered, int part);
    // A customer renamed by the service: its visit records, their related rows and the
    // attachment transfers running or waiting for it take the new id.
    void renameCustomerRecords(const QString &from, const QString &to);
    // The file an upload of the attachment entry may send: the one attached on this computer, with
    // the entry's MD5 as its content; empty when there is none.
    QString uploadableFile(const QVariantMap &entry);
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
    // Reminder and attachment lists sent and not answered, oldest first.
    QStringList m_unansweredReminderLists;
    QStringList m_unansweredAttachmentLists;
    QMap<int, QVariantMap> m_transItemMap;
    OrgCrmTransferQueue m_uploadQueue;
    OrgCrmTransferQueue m_downloadQueue;
};
