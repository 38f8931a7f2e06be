#pragma once

#include "eksingleton.h"
#include "runningtasks.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

class AppFuncListModel;
class FuncListModel;
class HomePageFuncListModel;
class QTimer;
class WebEngineMemory;

namespace EKSDK_NAMESPACE {
class EkFuncList;
}

// The organisation's catalogue of functions (the enterprise applications): asks the service for
// the catalogue (incrementally, from the cursor of the catalogue table), the icons and the user's
// home-page selection, merges each reply on a task thread of its own, writes the icons as PNG
// files in the image folder, keeps the three list models current and re-emits the requests to
// open a function, which the QML root handles.
//
// Function types (functype) of the built-in features, as openFunction() takes them: 1 project
// plans, 2 schedules and to-dos, 3 work diaries, 4 notes, 5 organisation notifications, 6 work
// groups, 8 organisation maintenance, 9 calendar, 10 received files, 111 application management.
// getFunctionName(type) gives the caption the organisation gives such a feature.
class FunctionController : public QObject, public EkSingleton<FunctionController>
{
    Q_OBJECT
    friend class EkSingleton<FunctionController>;

public:
    enum FunctionType {
        ProjectPlans = 1,
        Schedules = 2,
        WorkDiaries = 3,
        Notes = 4,
        Notifications = 5,
        WorkGroups = 6,
        OrgMaintenance = 8,
        Calendar = 9,
        ReceivedFiles = 10,
        AppManagement = 111,
    };
    Q_ENUM(FunctionType)

    ~FunctionController() override;

    Q_INVOKABLE void getHomepageFuncList();
    Q_INVOKABLE void getEnterpriseFuncList();
    Q_INVOKABLE void getNewEnterpriseFuncList(QString strOrgid, QString strEkid);
    // Adds or removes one function and stores the home page in its order; addHomePageFunctionResult(1)
    // when the function is there already.
    Q_INVOKABLE void addHomepageFunction(QString funcid);
    Q_INVOKABLE void removeHomepageFunction(QString funcid);
    // Stores the home page: these function ids, in this order.
    Q_INVOKABLE void setHomepageFuncList(QStringList list);
    Q_INVOKABLE bool findHomepageFunction(QString funcid);
    Q_INVOKABLE QString getFunctionName(int funcType);
    Q_INVOKABLE QVariantList getFuncTypeModel();
    Q_INVOKABLE QVariantList getFuncListByTypeCode(int typeCode);
    // Asks the root to open a built-in feature, or a web application's window.
    Q_INVOKABLE void openFunction(int funcType, QString caption);
    Q_INVOKABLE void openWebkit(QString caption, QString url, int mode, int itype, QString editurl);

    // The web window's rules (WebAppPolicy): the notice shown instead of a page, empty when it may
    // load; whether a page of the entry may go to target in the window; a page of another site in
    // the desktop's browser; the folder of the logged-in account's web data (made when missing).
    Q_INVOKABLE QString webLoadProblem(const QString &address) const;
    // The notice of a page that failed to load, its reason named (WebAppPolicy::loadFailure).
    Q_INVOKABLE QString webLoadFailure(const QString &errorString, int errorDomain, int errorCode) const;
    Q_INVOKABLE bool webStaysInWindow(const QStringList &entryAddresses, const QString &target) const;
    Q_INVOKABLE bool openInBrowser(const QString &address) const;
    Q_INVOKABLE QString webStorageFolder() const;
    // Around the making of a web page or profile (ShellStartup::webEngineStarting).
    Q_INVOKABLE void webEngineStarting(bool starting) const;
    // The user's presses in a web window (a mouse button; Return, Enter, Space): each lets the page
    // hand one address to the browser within 5 s. takeUserPress is true once for each such press.
    Q_INVOKABLE void watchUserPresses(QObject *window);
    Q_INVOKABLE bool takeUserPress(QObject *window);
    // A web window was made, or is gone: once none is left, what the web engine kept of its pages
    // is given back (WebEngineMemory).
    Q_INVOKABLE void webWindowOpened();
    Q_INVOKABLE void webWindowClosed();
    // Ends the process of a web view's page (WebPageProcess), a page that no longer answers; false
    // when it is not the web engine's renderer of this program.
    Q_INVOKABLE bool endWebPage(QObject *view) const;

    void setLoginUserNo(const QString &userNo);
    void getEnterpriseFuncIcon(const QString &jpgname);
    FuncListModel *funcListModel() const { return m_funcListModel; }
    HomePageFuncListModel *homepageFuncListModel() const { return m_homepageModel; }
    AppFuncListModel *appFuncListModel() const { return m_appModel; }
    // Merges started and not yet finished.
    int runningTasks() const { return m_pendingMerges; }
    bool isRefreshing() const;

    // An icon name from the service that can be a file name in the image folder: one bare name,
    // no separator, not "." or "..".
    static bool isBareIconName(const QString &name);
    // The home-page document: {"data": [{"funid": id, "orderid": "1"}, ...]}, indented.
    static QByteArray homePageDocument(const QStringList &ids);

signals:
    void addHomePageFunctionResult(int result);
    // The catalogue or the home page was read again.
    void signal_homepagefunctionlistchanged();
    void signal_openFunction(int funcType, QString caption);
    void signal_openWebKit(QString caption, QString url, int mode, int itype, QString editurl);

public slots:
    void slot_onRecvEnterpriseFuncList(QVariant variant);
    void slot_onRecvHomepageFuncList(QVariant variant);
    void slot_onRecvEnterpriseFuncIcon(QVariant variant);
    void slot_onSetHomepageFuncListResult(QVariant variant);
    void slot_onManageRecvedEnterpriseFuncList();
    void slot_onManageRecvedHomePageFuncList();
    void slot_onManageRecvEnterpriseFuncIcon();
    void slot_onTimeoutRefresh();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit FunctionController(QObject *parent = nullptr);

    Q_INVOKABLE void manageRecvedEnterpriseFuncList(QVariant variant);
    Q_INVOKABLE void manageRecvedHomePageFuncList(QVariant variant);
    Q_INVOKABLE void manageRecvEnterpriseFuncIcon(QVariant variant);

    // Whether a reply succeeded and is for the logged-in account in the current organisation.
    static bool acceptReply(const QVariantMap &reply);
    void startMerge(const char *method, const QVariant &reply, void (FunctionController::*finished)());
    void refreshHomePageModels();

    EKSDK_NAMESPACE::EkFuncList *m_funcList;
    FuncListModel *m_funcListModel;
    HomePageFuncListModel *m_homepageModel;
    AppFuncListModel *m_appModel;
    RunningTasks m_runningTasks;
    // Merges whose finishing slot has not run yet.
    int m_pendingMerges = 0;
    QString m_userNo;
    QTimer *m_refreshTimer;
    // The times of the user's presses in each watched web window not yet taken.
    QHash<QObject *, QList<qint64>> m_userPresses;
    QElapsedTimer m_pressClock;
    WebEngineMemory *m_webEngineMemory;
};
