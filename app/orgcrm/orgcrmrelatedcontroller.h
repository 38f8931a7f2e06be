#pragma once

#include "eksingleton.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QMap>
#include <QModelIndex>
#include <QObject>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

class OrgCrmLabelTableModel;
class OrgCrmLabelUserTableModel;
class OrgCrmShareUserTableModel;
class OrgCrmUserTableModel;
class QTimer;

namespace EKSDK_NAMESPACE {
class EkAsyncTask;
class EkEnterprise;
}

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
    Q_INVOKABLE void getOrgCrmSearchUserHttp(int category = 3, QVariant varaint = QVariant());
    // The query text of a search (not for QML).
    static QString searchQuery(int category, const QVariantMap &parameters);

    // The customers group of the organisation tree.
    Q_INVOKABLE void buildOrgCrmTreeModel(QString parentno, QModelIndex parent);
    void refreshOrgCrmTreeModel();

    // The re-upload loop.
    Q_INVOKABLE void openUpLoadTimer();
    Q_INVOKABLE void stopUpLoadTimer();
    bool isUpLoadTimerActive() const;
    // One pass: sends every customer still marked that is not already waiting for an answer.
    void uploadOrgCrmDataFromLocal();
    // Customers sent and not yet settled.
    QList<QString> upLoadingUserIds() const { return m_upLoadingUserIdList; }

    // Work-board items of a day "yyyyMMdd" (not for QML): the customers the user created on it,
    // the visit records the user wrote on it, and the user's visit records that run on it from now.
    QVariantList getHandledOrgCrmUsers(QString date);
    QVariantList getHandledOrgCrmMsgs(QString date);
    QVariantList getUnhandleOrgCrmMsgs(QString date);

signals:
    void recvOrgCrmUserLabelInfo(QVariant variant);
    void recvOrgCrmLabelResult(QVariant variant);
    void recvOrgCrmUserLabelResult(QVariant variant);
    void recvOrgCrmShareUserInfo(QVariant variant);
    void recvOrgCrmMsgResult(QString packId);
    void recvOrgCrmMsgInfo();
    void recvOrgCrmMsgReViewResult(QString packId);
    void recvOrgCrmSearchUserInfo(int type, QVariant variant);
    void refreshOrgCrmVisitingRecord(QString packId);
    void uploadEnClosureSizeOffNormalUpper(QString fileName);
    void openOrgCrmUserCardView(QString crmuserid);
    void recvEditOrgCrmUserResult();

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
    // notices of user type 0 or 1) brings the customer list again.
    void slot_onRecvCustomerNotices(QVariant variant);

private:
    explicit OrgCrmRelatedController(QObject *parent = nullptr);

    static OrgCrmUserTableModel *customerTable();
    static OrgCrmLabelTableModel *labelTable();
    static OrgCrmLabelUserTableModel *customerLabelTable();
    static OrgCrmShareUserTableModel *shareTable();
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
    enum class VisitTime { Created, Runs };
    // The user's visit records whose creation or run time (a "yyyy-MM-dd hh:mm:ss" text, as "at")
    // lies on a day, with the customer's name as "crmusername".
    static QSqlQuery visitsOnDay(VisitTime time, const QString &date);

    EKSDK_NAMESPACE::EkEnterprise *m_pEnterprise;
    QTimer *m_pUpLoadTimer;
    // Merge tasks of customer lists that have not finished.
    QList<EKSDK_NAMESPACE::EkAsyncTask *> m_asyncTaskList;
    QVariantList m_searchUserList2;
    QVariantList m_searchUserList3;
    QVariantList m_searchUserList;
    // Customers sent and not settled, with the time each went out.
    QList<QString> m_upLoadingUserIdList;
    QHash<QString, QElapsedTimer> m_upLoadingSince;
    // The share entries and label numbers last sent per customer, for their confirmation.
    QHash<QString, QVariantList> m_sentShares;
    QHash<QString, QStringList> m_sentLabels;
};
