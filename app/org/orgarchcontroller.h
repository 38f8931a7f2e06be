#pragma once

#include "eksingleton.h"
#include "emprecord.h"
#include "orderedrequests.h"
#include "pendinganswers.h"
#include "tcpfulldownload.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QModelIndex>
#include <QObject>
#include <QPersistentModelIndex>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

class QTimer;
class TreeModel;
class DeptTableModel;
class EmpTableModel;
class EnterpriseTableModel;
EKSDK_BEGIN_NAMESPACE
class EkEnterprise;
EKSDK_END_NAMESPACE

// The organisation chart controller: the organisation log-in that both interfaces use and its
// completion, the directory download into the dept and emp tables, pushed changes and the user's
// own edits, look-ups of the stored chart, and the device group of the chart. GUI thread only.
// The registration and the edits of departments and employees return the request's number, which
// their answer (regResult, editDeptResult, editEmpResult) carries as "requestid": the service
// answers each kind in the order sent, naming nothing, and several windows may wait at once. A
// window that gives up waiting says so (giveUp): the service may have dropped the request, so an
// edit's answer after it is no window's (PendingAnswers: its outcome is not known).
class OrgArchController : public QObject, public EkSingleton<OrgArchController>
{
    Q_OBJECT
    friend class EkSingleton<OrgArchController>;
    // What keeps the directory from loading, told where the tree is shown; empty when nothing does.
    Q_PROPERTY(QString directoryProblem READ directoryProblem NOTIFY directoryProblemChanged)

public:
    // The directory problem of an answer the service sent past its bound.
    static const QString AnswerTooLargeText;
    // The directory problem of a list whose query brought no answer, asked again as it was.
    static const QString UnreachedText;
    // The directory problem of a list the service refused without saying why; with its reason,
    // "组织架构加载失败：" and the reason.
    static const QString RefusedText;

    ~OrgArchController() override;
    QString directoryProblem() const;

    // Log-in and session.
    Q_INVOKABLE void loginOrg(QVariant variant);
    // Withdraws the organisation log-in under way (cancelled or timed out): the library's
    // connection is reset, and an answer already on its way logs nobody in.
    Q_INVOKABLE void cancelLoginOrg();
    Q_INVOKABLE void experienceAccount(bool flag);
    Q_INVOKABLE int getUserType();
    bool getIsExperience() const;
    // While set, the next successful organisation log-in is a first log-in.
    Q_INVOKABLE void setFirstLogin(bool firstLogin);
    bool firstLogin() const;
    // Whether a password is the one typed for the current log-in (the password-change view's check).
    bool isLoginPassword(const QString &password) const;
    // The last organisation log-in answer, as emitted.
    QVariantMap lastLoginResult() const;

    // Organisation look-up, registration, credential log-in.
    Q_INVOKABLE int regEnterprise(QVariant variant);
    // Asks for the organisations of {"content": a phone or user number}; the answer comes as
    // recvEnList with that number.
    Q_INVOKABLE void getEnterprise(QVariant variant);
    // What the widget log-in form looks the organisations up by, for the text of its account box:
    // an 11-character phone number, or an 8-character text up to its last "@" (the whole text
    // when it holds none); empty when the text asks for nothing.
    Q_INVOKABLE QString organisationLookUpText(const QString &typed) const;
    // What the QML log-in view looks them up by: an 11-character phone number alone, since its
    // check takes no user number before the "@"; empty when the text asks for nothing.
    Q_INVOKABLE QString phoneLookUpText(const QString &typed) const;
    Q_INVOKABLE void loginEnterprise(QVariant variant);
    // Passwords are kept in the keyring, never in the organisation table: nothing secret comes back.
    Q_INVOKABLE QString getPassword(QString strOrgId);
    // The organisation's short name (and name, when given) as the administrator saved them or a
    // later log-in brought them: the session, the tree's organisation row and the last log-in
    // answer follow, and organisationRenamed tells the views.
    Q_INVOKABLE void changeOrgShortName(QString shortName, QString name = QString());
    Q_INVOKABLE void onRegisterSuccess(QString orgid, QString orgname, QString phone);

    // Directory download.
    Q_INVOKABLE void getDept(QVariant variant);
    Q_INVOKABLE void getEmp(QVariant variant);
    Q_INVOKABLE void getDeptEmp(QVariant variant);
    Q_INVOKABLE void getDeptEmpCount(QVariant variant);
    Q_INVOKABLE void getDeptEmpHttp(QVariantMap map, int type = 0);
    Q_INVOKABLE int getType();
    Q_INVOKABLE int getEmpCountFormLocal();
    Q_INVOKABLE void loadComplete();
    void refreshOrgArch();
    void refreshBtnClicked(QString deptno);
    // The HTTP query text of one list (department list with dateKey "deptlastdate", employee list
    // with "emplastdate").
    static QString httpQuery(const QVariantMap &map, const QString &dateKey, quint32 ownEkid, const QString &orgId);

    // Edits and own profile.
    Q_INVOKABLE int editDept(QVariant variant);
    // A delete followed by an add of the same user number in one turn (a phone change) is one
    // request: both calls return its number, and its one answer carries it.
    Q_INVOKABLE int editEmp(QVariant variant);
    Q_INVOKABLE int editEmpTel(QString strOrgId, QString strTel);
    // A request whose answer a window no longer waits for is taken as unanswered, and so is every
    // one sent before it: the answers that come after are the later requests'.
    Q_INVOKABLE void giveUp(int request);
    Q_INVOKABLE void getEnType();
    // Returns the request's number, which its answer carries (recvEditEmpSignedResult's requestid).
    Q_INVOKABLE int editEmpSigned(QString empsigned);
    Q_INVOKABLE void getEmpInfo(QVariant variant);

    // Device group.
    Q_INVOKABLE QString getDeviceNameByUuid(QString uuid);
    void initDeviceModel();
    void insertMyPhoneDevice();

    // Local look-ups.
    Q_INVOKABLE bool findDeptByName(QString deptname);
    Q_INVOKABLE QVariantList getEnterpriseFromLocal();
    Q_INVOKABLE QVariantList getAllDeptFromLocal(QString strOrgId);
    Q_INVOKABLE QVariantList getDeptFromLocal(QString strOrgId, QString strParentNo = QString());
    Q_INVOKABLE QVariantList getEmpFromLocal(QString strOrgId, QString strDeptNo);
    Q_INVOKABLE QVariantMap getEmpByPhone(QString strOrgId, QString strPhone);
    Q_INVOKABLE QVariantMap getEmpByUserId(QString strOrgId, QString strUserId);
    Q_INVOKABLE QVariantMap getEmpByEkid(int nOrgId, QString strEkid);
    EmpRecord getEmpByEkidAndOrg(int orgId, const QString &ekid);
    Q_INVOKABLE QString getDeptNameById(QString strDeptNo);
    Q_INVOKABLE QVariantMap getDeptInfoById(QString strDeptNo);
    Q_INVOKABLE QString getUseridByEkid(QString strEkid);
    Q_INVOKABLE QString getSignByEkid(QString strEkid);
    // model/showwidget (default true).
    Q_INVOKABLE bool getIsWidgetType();
    void changeMainViewModel();

    // View requests.
    Q_INVOKABLE void openMyColoudDiskView(QString roomId, QString shareType);
    Q_INVOKABLE void openGroupTransView();
    void openWebSettingView();
    void openRegisterView();
    Q_INVOKABLE void openMyCardView(QString strEkid, QString strPhone);
    // The full name of the organisation logged in to, as its log-in answer or a later rename gave it.
    QString organisationName() const { return m_loginResult.value(QStringLiteral("name")).toString(); }
    void openChangeSkinWindow();
    void openImageDisplayWindow(QVariant variant, QList<QVariant> preList, QList<QVariant> nextList);
    Q_INVOKABLE void closeImageDisplayWindow();
    void openCreateCircleView();
    Q_INVOKABLE void openAddCircleUserView(QString strCircleId);
    Q_INVOKABLE void openMyPhoneView();

    // ---- tree and selection tree (orgarchcontroller_tree.cpp) ----
    Q_INVOKABLE void initOrgArchModel(QVariantMap answer);
    Q_INVOKABLE void initOrgCrmModel();
    // Replaces the children of parent by page currentPage (from 1) of department parentno (empty:
    // the organisation's top level): at most m_pageSize department and employee rows, then a
    // page row when there are more pages.
    Q_INVOKABLE void buildTreeModel(QString parentno, QModelIndex parent, int currentPage = 1);
    Q_INVOKABLE void openTreeModel(QString parentno, QModelIndex parent);
    Q_INVOKABLE void clearTreeModel(QString parentno, QModelIndex parent);
    Q_INVOKABLE void prePage(QString parentno, QModelIndex parent, int currentPage = 1);
    Q_INVOKABLE void nextPage(QString parentno, QModelIndex parent, int currentPage = 1);
    // How long the organisation view waits for a department announced by loadDeptEmpInfo.
    Q_INVOKABLE int deptLoadWaitMs() const;
    // Default serial number of a new employee (at most 999).
    Q_INVOKABLE int getSerialNumber();
    Q_INVOKABLE void refreshSelectModel();
    Q_INVOKABLE void buildSelecctedTreeModel(QString parentno, QModelIndex parent, int currentPage = 1);
    Q_INVOKABLE void openSelectedTreeModel(QString parentno, QModelIndex parent);
    Q_INVOKABLE void clearSelectedTreeModel(QString parentno, QModelIndex parent);
    Q_INVOKABLE void prePageSelectedTreeModel(QString parentno, QModelIndex parent, int currentPage = 1);
    Q_INVOKABLE void nextPageSelectedTreeModel(QString parentno, QModelIndex parent, int currentPage = 1);
    // 1: more employees than maxCount; 2: none; 0: may be chosen (a download may have started).
    Q_INVOKABLE int canSelectedEmp(QString parentno, int maxCount);
    // The department's own stored employees as selection items.
    Q_INVOKABLE QVariantList getSelectedEmp(QString parentno);
    // Those of the account numbers that are stored employees of the current organisation, in the
    // order given.
    Q_INVOKABLE QStringList storedEkids(QStringList ekids);
    // HTTP mode: asks the service for a department's sub-departments and employees changed since
    // the stored dates.
    void requestChanges(const QString &parentno);
    // ---- end tree ----

public slots:
    void slot_onLoginOrgResult(QVariant variant);
    void slot_onLoginResult(QVariant variant);
    void slot_onRecvEnList(QVariant variant);
    void slot_onRecvDeptAll(QVariant variant);
    void slot_onRecvEmpAll(QVariant variant);
    void slot_onRecvDept(QVariant variant);
    void slot_onRecvEmp(QVariant variant);
    void slot_onLoadTreeModel();
    void slot_onRecvDeptEmpCount(QVariant variant);
    void slot_onRecvSearchInfoFinished();
    void slot_onRecvOnOffNotice(QVariant variant);
    void slot_onRegResult(QVariant variant);
    void slot_onEditDeptResult(QVariant variant);
    void slot_onEditEmpResult(QVariant variant);
    void slot_onRecvDeptSingle(QVariant variant);
    void slot_onRecvEmpSingle(QVariant variant);
    void slot_onRecvEmpInfo(QVariant variant);
    void slot_onRecvEmpSigned(QVariant variant);
    void slot_onOnlineStatusChanged(QVariant variant);
    void slot_onOnlineStatusChanged();
    void slot_onSignTimeout();
    // ---- tree and selection tree (orgarchcontroller_tree.cpp) ----
    void slot_onLoadSelectedTreeModel();
    void slot_onSelectEmp();
    // ---- end tree ----

private slots:
    void slot_onTcpDeptMerged();
    void slot_onFullDownloadWritten();

public:
    // The organisation tree and the selection tree of the shell; null before they exist.
    static TreeModel *orgTree();
    static TreeModel *selectedTree();
    // The shared department and employee tables; null when the database has none.
    static DeptTableModel *deptModel();
    static EmpTableModel *empModel();

signals:
    void updateLoginEmpInfo(QVariant variant);
    void regResult(QVariant variant);
    // The organisations of one look-up and the number it asked for (`asked`, empty for an answer
    // no look-up of this controller waits for): the service's answers name no number, and come
    // in the order asked.
    void recvEnList(QVariant variant, const QString &asked = QString());
    void loginResult(QVariant variant);
    void loginOrgResult(QVariant variant);
    // The last log-in answer with the organisation's new names.
    void organisationRenamed(QVariantMap loginAnswer);
    void recvDeptAll(QVariant variant);
    void recvEmpAll(QVariant variant);
    void editDeptResult(QVariant variant);
    void editEmpResult(QVariant variant);
    void recvEnType(QVariant variant);
    void addHomePageFunctionResult(int result);
    void loadCompleteResult();
    void directoryProblemChanged();
    void deviceOnLine();
    void updateSelectedTreeModel(QString parentno, QModelIndex parent);
    void updateSelectedEmp(QString parentno);
    // Employees were stored, merged or removed (from the selection tree's first build on): a
    // choice of colleagues may name some no longer there.
    void directoryChanged();
    void loadDeptEmpInfo();
    void changedEmpSigned(QString strSigned);
    void loginClicked();
    void signal_openMyCloudDiskView(QString roomId, QString shareType);
    void signal_openGroupTransView();
    void signal_openWebSettingView();
    void signal_openRegisterView();
    void signal_onRegisterSuccess(QString orgid, QString orgname, QString phone);
    void signal_openMyCardView(QString strEkid, QString strPhone);
    void signal_openImageDisplayWindow(QVariant variant, QVariantList preList, QVariantList nextList);
    void sigCloseImageDisplayWindow();
    void signal_openCreateCircleView();
    void signal_openAddCircleUserView(QString strCircleId);
    void openChangeSkinView();
    // `requestid`: the editEmpSigned the answer is for; 0 for a late answer no request waits for.
    void recvEditEmpSignedResult(int result, int requestid);
    void signal_openMyPhoneView();
    // ---- tree and selection tree (orgarchcontroller_tree.cpp) ----
    // ---- end tree ----

private:
    explicit OrgArchController(QObject *parent = nullptr);

    void completeFirstLogin(const QVariantMap &answer, const QJsonObject &json);
    void rememberAccount(const QVariantMap &answer);
    // Widget interface: the log-in window gives way to the main window (made with the log-in
    // answer when there is none), and the tray pop-up exists, hidden.
    void showWidgetMainWindow(const QVariantMap &answer);
    void requestHistory();
    void sendRequestsAfterDirectory();
    // Merge on the merge thread by the table model's method name; finishedSlot (SLOT() text) or nullptr.
    void startMerge(const char *method, int orgid, const QVariant &list, const char *finishedSlot);
    // Removes the finished task that sent the signal from m_taskList and releases it.
    void finishTask();
    void moveTcpCursor(const QVariantMap &page);
    // A TCP download from the beginning; where nothing is stored (or merging) for it, its end
    // need not look for rows to remove.
    void startFullDownload();
    // The page of the selection tree the user asked for, and its department.
    void setSelectedPage(const QString &parentno, int page);
    // Ends a TCP download from the beginning once every page of it has come and is stored: its end
    // is written on the merge thread after the merges, then the load completes. False when there
    // is none to end.
    bool finishFullDownload();
    void repeatFullDownload();
    // Sends an employee delete held back to see whether an add of the same user follows.
    void flushPendingDelete();
    // Sends an employee edit under that number (a new one when 0), noting whom it moves to another
    // department; the request's number.
    int sendEmpEdit(const QVariantMap &map, int number = 0);
    // A request refused here, told as the service's refusal would be: once the call has returned
    // the number (a new one when 0) that the answer carries.
    int refuseLater(void (OrgArchController::*answered)(QVariant), int number = 0);
    // The stored row of the colleague the edit moves to another department, as a merge takes it,
    // with his new department; empty when the edit moves no stored colleague.
    QVariantMap movedEmployee(const QVariantMap &edit) const;
    // Merges a pushed or confirmed change of employees, then builds the organisation group anew.
    void mergeEmployeeChange(const QString &orgId, const QVariant &employees);
    void restoreSignOnService();
    // The answer to a signature line: to its window, and to the teller for one whose window closed.
    void tellSignResult(int result, int number);
    void emitOwnEmployee();
    // A department or employee answer read: listed, aborted past its bound, unreached or (over
    // HTTP) refused. The problem told lasts while the last answer of either list failed.
    void noteListAnswer(bool departments, const QVariantMap &page);
    // The problem told for an answer the service refused, with its "message" when it has one.
    static QString refusalOf(const QVariantMap &page);
    // The changes of the whole organisation since the newest stored dates of each list, over HTTP.
    void askHttpChanges();
    // Over HTTP, the last answer of a list was refused or never came.
    bool httpDownloadFailed() const;
    void askHttpChangesAgain();
    // The end of a root-level download: unread names, the own row, the organisation group, then
    // loadCompleteResult().
    void completeLoad();
    // Whether the logged-in user may make administrator edits.
    bool mayAdminister() const;
    static quint32 ownEkid();
    static QString ownEkidText();
    static EnterpriseTableModel *enterpriseModel();

    EKSDK_NAMESPACE::EkEnterprise *m_pEnterprise = nullptr;
    // Merges asked for and not yet finished (MergeTask).
    QList<QObject *> m_taskList;
    QVariantMap m_loginInfo;
    QVariantList m_uuidList;
    bool m_bDeptLoading = false;
    // The TCP download from the beginning that runs, if any.
    TcpFullDownload m_fullDownload;
    // A TCP employee merge ended while other merges still ran: the last of them completes the load.
    bool m_bEmpMergeWaiting = false;
    // The date of the HTTP answer whose parts are being stored; invalid when none is.
    QVariant m_partsDate;
    bool m_bExperience = false;
    QHash<QString, QPersistentModelIndex> m_treeIndexMap;
    int m_syncType = 0;
    // What went wrong with the last answer of each list (AnswerTooLargeText, UnreachedText, a
    // refusal); empty once one is listed.
    QString m_deptsProblem;
    QString m_empsProblem;
    QString m_curDeptNo;
    int m_pageSize = 50;
    int m_loadTarget = 0;
    QHash<QString, QPersistentModelIndex> m_selectedIndexMap;
    int m_selectedPage = 1;
    // The department whose page m_selectedPage is.
    QString m_selectedPageDept;
    QStringList m_selectDeptNos;
    bool m_bFirstLogin = true;
    // Pictures and history of the first log-in wait for the directory request.
    bool m_bRequestsAfterDirectory = false;
    static const int RequestsAfterDirectoryLatestMs = 3000;
    static const int DeptLoadWaitMs = 10000;
    bool m_loginWithdrawn = false;
    QVariantMap m_loginResult;
    int m_userType = 1;
    QTimer *m_pSignTimer = nullptr;
    // Signature lines sent and not answered yet, oldest first, and the line the service holds as
    // far as its answers tell.
    // The signature lines sent, in the order the service answers them, with their requests' numbers.
    QList<QPair<QString, int>> m_signsSent;
    QString m_signOnService;
    QVariantMap m_pendingDelete;
    int m_pendingDeleteNumber = 0;
    // The registrations and edits sent and not answered, under their kind in the order sent, and
    // numbered in one count; an employee edit keeps the colleague it moves (movedEmployee).
    PendingAnswers m_requests;
    // The organisation look-ups sent and not answered, each keeping the number it asks for.
    OrderedRequests m_lookUps { 20000 };
};
