/*
 * Connects the function service with the local tables and with the models that the pages show. A
 * reply is first checked against the current account, then merged by an asynchronous task, and the
 * task's end triggers the follow-up on the controller's side. A catalogue merge requests the icons
 * and starts a timer that refreshes the home-page models until no icon is missing, while a
 * home-page merge refreshes them at once. Changes to the home page are sent to the service as a
 * whole list and reach the tables when that list is read back. Apart from this the controller
 * keeps count of user presses in web windows and passes web matters on to their helpers.
 */
#include "functioncontroller.h"

#include "appfunclistmodel.h"
#include "cdatabase.h"
#include "datamanager.h"
#include "desktopopener.h"
#include "ekasynctaskmanager.h"
#include "ekfunclist.h"
#include "eklog.h"
#include "ekpaths.h"
#include "ektimings.h"
#include "funcicontablemodel.h"
#include "funclistmodel.h"
#include "funclisttablemodel.h"
#include "functypetablemodel.h"
#include "homepagefunclistmodel.h"
#include "mediamsgcontent.h"
#include "shellstartup.h"
#include "sqltransaction.h"
#include "webapppolicy.h"
#include "webenginememory.h"
#include "webpageprocess.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QSaveFile>
#include <QTimer>

namespace {

const QString LogModule = QStringLiteral("FunctionController");
const int RefreshIntervalMs = 3000;

template <typename Model> Model *tableModel(const char *table)
{
    // Null when the table has no model or its model is of another class; the callers each handle
    // that case.
    return qobject_cast<Model *>(CDatabase::getInstance()->getModel(QLatin1String(table)));
}

} // namespace

FunctionController::FunctionController(QObject *parent)
    : QObject(parent)
    , m_funcList(EKSDK_NAMESPACE::EkFuncList::getInstance())
    , m_funcListModel(new FuncListModel)
    , m_homepageModel(new HomePageFuncListModel)
    , m_appModel(new AppFuncListModel)
    , m_refreshTimer(new QTimer)
    , m_webEngineMemory(new WebEngineMemory(this))
{
    using EKSDK_NAMESPACE::EkFuncList;
    connect(m_funcList, &EkFuncList::recvEnterpriseFuncList, this, &FunctionController::slot_onRecvEnterpriseFuncList);
    connect(m_funcList, &EkFuncList::recvHomepageFuncList, this, &FunctionController::slot_onRecvHomepageFuncList);
    connect(m_funcList, &EkFuncList::recvEnterpriseFuncIcon, this, &FunctionController::slot_onRecvEnterpriseFuncIcon);
    connect(m_funcList, &EkFuncList::setHomepageFuncListResult, this,
        &FunctionController::slot_onSetHomepageFuncListResult);
    // The timer is only set up here. It starts after a catalogue merge and stops itself in
    // slot_onTimeoutRefresh().
    m_refreshTimer->setInterval(EKSDK_NAMESPACE::EkTimings::ms(RefreshIntervalMs));
    connect(m_refreshTimer, &QTimer::timeout, this, &FunctionController::slot_onTimeoutRefresh);
    // Presses are stored as milliseconds since this moment, so the clock has to run before the
    // first window is watched.
    m_pressClock.start();
}

FunctionController::~FunctionController()
{
    // The timer and the three models were made without a parent, so nothing else deletes them; the
    // web engine memory object belongs to this controller.
    delete m_refreshTimer;
    delete m_appModel;
    delete m_homepageModel;
    delete m_funcListModel;
}

void FunctionController::setLoginUserNo(const QString &userNo)
{
    m_userNo = userNo;
}

void FunctionController::getHomepageFuncList()
{
    // A cursor of 0.0 is also what getLastDate() gives for an account without any icon marks.
    m_funcList->getHomepageFuncList(QVariantMap { { QStringLiteral("type"), 0 }, { QStringLiteral("datetime"), 0.0 } });
}

void FunctionController::getEnterpriseFuncList()
{
    m_funcList->getEnterpriseFuncList(QVariantMap { { QStringLiteral("type"), 0 }, { QStringLiteral("usernotype"), 5 },
        { QStringLiteral("userno"), m_userNo }, { QStringLiteral("datetime"), 0.0 } });
}

void FunctionController::getNewEnterpriseFuncList(QString strOrgid, QString strEkid)
{
    auto *table = tableModel<FuncListTableModel>("funclist");
    // The cursor stays behind functions whose icon has not arrived, so they can be delivered again
    // along with newer changes. Without a table the request is the same as
    // getEnterpriseFuncList().
    const double cursor = table ? table->getLastDate(strOrgid, strEkid) : 0.0;
    m_funcList->getEnterpriseFuncList(QVariantMap { { QStringLiteral("type"), 0 }, { QStringLiteral("usernotype"), 5 },
        { QStringLiteral("userno"), m_userNo }, { QStringLiteral("datetime"), cursor } });
}

void FunctionController::getEnterpriseFuncIcon(const QString &jpgname)
{
    m_funcList->getEnterpriseFuncIcon(
        QVariantMap { { QStringLiteral("type"), 0 }, { QStringLiteral("jpgname"), jpgname } });
}

QByteArray FunctionController::homePageDocument(const QStringList &ids)
{
    QJsonArray data;
    for (int i = 0; i < ids.size(); ++i) {
        // Order numbers start at 1 and are sent as text: the ids "12" and "7" become
        // {"funid":"12","orderid":"1"} and {"funid":"7","orderid":"2"}.
        data.append(QJsonObject {
            { QStringLiteral("funid"), ids.at(i) }, { QStringLiteral("orderid"), QString::number(i + 1) } });
    }
    return QJsonDocument(QJsonObject { { QStringLiteral("data"), data } }).toJson();
}

void FunctionController::setHomepageFuncList(QStringList list)
{
    m_funcList->setHomepageFuncList(
        QVariantMap { { QStringLiteral("type"), 0 }, { QStringLiteral("function"), homePageDocument(list) } });
}

void FunctionController::addHomepageFunction(QString funcid)
{
    // In home-page order, so that the functions there keep their places.
    QStringList ids = m_homepageModel->getFuncList();
    // A function already on the home page is reported with result 1 right away, and no request is
    // sent.
    if (ids.contains(funcid)) {
        emit addHomePageFunctionResult(1);
        return;
    }
    ids.append(funcid);
    // Nothing is stored locally here. Once the service has accepted the list,
    // slot_onSetHomepageFuncListResult() reads it back, and that reply changes the table.
    setHomepageFuncList(ids);
}

void FunctionController::removeHomepageFunction(QString funcid)
{
    QStringList ids = m_homepageModel->getFuncList();
    // An id that is not in the list removes nothing, and the list is then sent as it was.
    ids.removeOne(funcid);
    setHomepageFuncList(ids);
}

bool FunctionController::findHomepageFunction(QString funcid)
{
    return m_homepageModel->getFuncList().contains(funcid);
}

QString FunctionController::getFunctionName(int funcType)
{
    auto *table = tableModel<FuncListTableModel>("funclist");
    return table ? table->getFunctionName(funcType) : QString();
}

QVariantList FunctionController::getFuncTypeModel()
{
    auto *table = tableModel<FuncTypeTableModel>("functype");
    return table ? table->getFuncTypes() : QVariantList();
}

QVariantList FunctionController::getFuncListByTypeCode(int typeCode)
{
    auto *table = tableModel<FuncListTableModel>("funclist");
    return table ? table->getFuncListByFunTypeCode(typeCode) : QVariantList();
}

void FunctionController::openFunction(int funcType, QString caption)
{
    emit signal_openFunction(funcType, caption);
}

void FunctionController::openWebkit(QString caption, QString url, int mode, int itype, QString editurl)
{
    emit signal_openWebKit(caption, url, mode, itype, editurl);
}

QString FunctionController::webLoadProblem(const QString &address) const
{
    return WebAppPolicy::loadProblem(address, WebAppPolicy::runningAsRoot());
}

QString FunctionController::webLoadFailure(const QString &errorString, int errorDomain, int errorCode) const
{
    return WebAppPolicy::loadFailure(errorString, errorDomain, errorCode);
}

bool FunctionController::webStaysInWindow(const QStringList &entryAddresses, const QString &target) const
{
    return WebAppPolicy::staysInWindow(entryAddresses, target);
}

bool FunctionController::openInBrowser(const QString &address) const
{
    // Strict parsing makes a malformed address an invalid URL instead of letting QUrl repair it
    // into something the page did not name.
    return DesktopOpener::openWeb(QUrl(address, QUrl::StrictMode));
}

namespace {
// As long as a browser takes a press as the user's: a window a page opens later is its own.
const qint64 kPressLastsMs = 5000;
} // namespace

void FunctionController::watchUserPresses(QObject *window)
{
    // Watching a window twice would replace its list and lose presses not yet used, and would
    // connect to its destruction a second time.
    if (!window || m_userPresses.contains(window))
        return;
    m_userPresses.insert(window, {});
    window->installEventFilter(this);
    // The map is keyed by the bare pointer. Dropping the entry when the window dies keeps a later
    // object at the same address from inheriting its presses.
    connect(window, &QObject::destroyed, this, [this, window] { m_userPresses.remove(window); });
}

bool FunctionController::takeUserPress(QObject *window)
{
    const auto found = m_userPresses.find(window);
    if (found == m_userPresses.end())
        return false;
    QList<qint64> &presses = found.value();
    const qint64 now = m_pressClock.elapsed();
    // Presses are appended in time order, so the old ones stand at the front. With presses at 1000
    // and 4000 and a call at 6500, the first is 5500 ms old and goes, the second is 2500 ms old
    // and counts. An age of exactly 5000 ms still counts.
    while (!presses.isEmpty() && now - presses.first() > kPressLastsMs)
        presses.removeFirst();
    if (presses.isEmpty())
        return false;
    // The press is used up, so one press allows one window; a second call needs a press of its
    // own.
    presses.removeFirst();
    return true;
}

bool FunctionController::eventFilter(QObject *watched, QEvent *event)
{
    bool pressed = event->type() == QEvent::MouseButtonPress;
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // A key held down is one press.
        pressed = !key->isAutoRepeat()
            && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Space);
    }
    // The check comes before operator[], which would otherwise create an entry for an object that
    // is not watched.
    if (pressed && m_userPresses.contains(watched))
        m_userPresses[watched].append(m_pressClock.elapsed());
    // The filter only takes note of presses; the base returns false, so the event still reaches
    // the window.
    return QObject::eventFilter(watched, event);
}

QString FunctionController::webStorageFolder() const
{
    DataManager *session = DataManager::getInstance();
    const QString folder
        = WebAppPolicy::storageFolder(EKSDK_NAMESPACE::EkPaths::appRoot(), session->orgId(), session->myselfText());
    // The caller gets a folder name only when one could be formed and makeFolder() succeeded;
    // otherwise the text is empty.
    return !folder.isEmpty() && EKSDK_NAMESPACE::EkPaths::makeFolder(folder) ? folder : QString();
}

void FunctionController::webEngineStarting(bool starting) const
{
    ShellStartup::webEngineStarting(starting, WebAppPolicy::runningAsRoot());
}

void FunctionController::webWindowOpened()
{
    m_webEngineMemory->windowOpened();
}

void FunctionController::webWindowClosed()
{
    m_webEngineMemory->windowClosed();
}

bool FunctionController::endWebPage(QObject *view) const
{
    // Without a view, or with one that lacks the property, the process id is 0. The outcome is
    // logged in either case.
    const qint64 pid = view ? view->property("renderProcessPid").toLongLong() : 0;
    const bool ended = WebPageProcess::end(pid);
    EkLog_Warning(LogModule, QStringLiteral("FunctionController: a web page that does not answer, process %1 %2")
                                 .arg(pid)
                                 .arg(ended ? QStringLiteral("ended") : QStringLiteral("not ended")));
    return ended;
}

bool FunctionController::isBareIconName(const QString &name)
{
    // The name becomes part of a path in the image folder, so separators and the two dot names,
    // which could lead out of it, are refused. FuncListTableModel::isAllIconDownloaded() has the
    // same conditions in SQL and must change together with these.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}

bool FunctionController::isRefreshing() const
{
    // True from the first catalogue merge until a tick finds that no icon is missing.
    return m_refreshTimer->isActive();
}

bool FunctionController::acceptReply(const QVariantMap &reply)
{
    // A reply without a "result" member reads as 0 and passes this test; the account check below
    // still applies.
    if (reply.value(QStringLiteral("result")).toInt() != 0)
        return false;
    DataManager *session = DataManager::getInstance();
    // A reply for another organisation or account (one before a log-in again) is not ours.
    const bool ours = reply.value(QStringLiteral("orgid")).toString() == session->orgId()
        && reply.value(QStringLiteral("ekid")).toString() == session->myselfText();
    if (!ours)
        EkLog_Warning(LogModule, QStringLiteral("FunctionController: reply for another account dropped"));
    return ours;
}

void FunctionController::startMerge(const char *method, const QVariant &reply, void (FunctionController::*finished)())
{
    // The method is named by a string, so renaming one of the manage... methods means changing the
    // string at its caller too; the compiler does not notice a mismatch.
    EKSDK_NAMESPACE::EkAsyncTask *task = EKSDK_NAMESPACE::EkAsyncTaskManager::getInstance()->createEkAsyncTask(
        this, QLatin1String(method), true, Q_ARG(QVariant, *new QVariant(reply)));
    m_runningTasks.add(task);
    // Counted up before the start and down in the finished handler, so the number covers merges
    // whose follow-up has yet to run.
    ++m_pendingMerges;
    // The task manager deletes the task once it has finished.
    connect(task, &QThread::finished, this, [this, finished] {
        --m_pendingMerges;
        (this->*finished)();
    });
    task->start();
}

void FunctionController::slot_onRecvEnterpriseFuncList(QVariant variant)
{
    if (acceptReply(variant.toMap()))
        startMerge(
            "manageRecvedEnterpriseFuncList", variant, &FunctionController::slot_onManageRecvedEnterpriseFuncList);
}

void FunctionController::slot_onRecvHomepageFuncList(QVariant variant)
{
    if (acceptReply(variant.toMap()))
        startMerge("manageRecvedHomePageFuncList", variant, &FunctionController::slot_onManageRecvedHomePageFuncList);
}

void FunctionController::slot_onRecvEnterpriseFuncIcon(QVariant variant)
{
    if (acceptReply(variant.toMap()))
        startMerge("manageRecvEnterpriseFuncIcon", variant, &FunctionController::slot_onManageRecvEnterpriseFuncIcon);
}

void FunctionController::slot_onSetHomepageFuncListResult(QVariant variant)
{
    // The accepted list is read back from the service instead of being stored from the request, so
    // the tables hold what the service holds.
    if (acceptReply(variant.toMap()))
        getHomepageFuncList();
}

void FunctionController::manageRecvedEnterpriseFuncList(QVariant variant)
{
    auto *table = tableModel<FuncListTableModel>("funclist");
    if (!table)
        return;
    const QVariantMap merged = table->updateFuncList(variant);
    // Several functions may share an icon; the set makes sure each name is requested once per
    // reply.
    QSet<QString> asked;
    for (const QVariant &item : merged.value(QStringLiteral("funciconlist")).toList()) {
        const QString name = item.toString();
        // Entries without a usable icon name are skipped here and are not counted as missing by
        // the table either.
        if (!isBareIconName(name) || asked.contains(name))
            continue;
        asked.insert(name);
        getEnterpriseFuncIcon(name);
    }
    const QVariantList types = merged.value(QStringLiteral("functypelist")).toList();
    auto *typeTable = tableModel<FuncTypeTableModel>("functype");
    // The list is empty after a merge that could not be committed, and the stored function types
    // then stay as they are.
    if (!types.isEmpty() && typeTable)
        typeTable->updateFuncType(types);
}

void FunctionController::manageRecvedHomePageFuncList(QVariant variant)
{
    auto *table = tableModel<FuncListTableModel>("funclist");
    if (!table)
        return;
    // The reset and the new marks in one transaction: a reader never sees an empty home page.
    SqlTransaction transaction(table->databaseFile());
    // Clearing has to come first: the update sets marks but removes none, so a function taken off
    // the home page would otherwise stay on it.
    table->clearAllHomePageFuncData();
    table->updateHomePageFuncData(variant);
    transaction.commit();
}

void FunctionController::manageRecvEnterpriseFuncIcon(QVariant variant)
{
    const QVariantMap reply = variant.toMap();
    const QString name = reply.value(QStringLiteral("jpgname")).toString();
    // Checked again although only bare names are requested, since the name in the reply decides
    // which file is written.
    if (!isBareIconName(name))
        return;
    // The data is decoded and written anew as PNG, so the stored file matches its ".png" ending
    // whatever image format arrived; data that is no image gives a null picture.
    const QImage picture = QImage::fromData(reply.value(QStringLiteral("jpg")).toByteArray());
    QSaveFile file(MediaMsgContent::pathInFolder(DataManager::getInstance()->getImageDir(), name + QStringLiteral(".png")));
    // The tests run from left to right, so a null picture never opens the file. QSaveFile replaces
    // the target at commit(), which means a failure before that leaves an earlier icon untouched
    // and a reader does not meet a half-written one.
    if (picture.isNull() || !file.open(QIODevice::WriteOnly) || !picture.save(&file, "PNG") || !file.commit()) {
        EkLog_Warning(LogModule, QStringLiteral("FunctionController: icon %1 not stored").arg(name));
        return;
    }
    auto *icons = tableModel<FuncIconTableModel>("funcicon");
    auto *table = tableModel<FuncListTableModel>("funclist");
    if (!icons || !table)
        return;
    // The row follows the file: isAllIconDownloaded() counts an icon as present by its row, so the
    // picture has to be on disk by then.
    const QMap<int, QVariant> row { { FuncIconTableModel::JpgNameRole, name },
        { FuncIconTableModel::TypeRole, reply.value(QStringLiteral("type")).toInt() },
        { FuncIconTableModel::ColorRole,
            FuncListTableModel::jsonObjectOf(reply.value(QStringLiteral("json")))
                .value(QStringLiteral("color"))
                .toString() } };
    // The mark moves the catalogue cursor forward, so it is set only once both the picture and its
    // row are stored.
    if (icons->replaceOneRow(row))
        table->synchronousLastDateTime(name);
}

void FunctionController::refreshHomePageModels()
{
    m_homepageModel->refresh();
    m_appModel->refresh();
    // Also when the home page's rows stayed: the catalogue's other lists may have changed.
    emit signal_homepagefunctionlistchanged();
}

void FunctionController::slot_onManageRecvedEnterpriseFuncList()
{
    // Calling start() on a running timer would begin its interval again, and a series of merges
    // could then put the next tick off repeatedly.
    if (!m_refreshTimer->isActive())
        m_refreshTimer->start();
}

void FunctionController::slot_onManageRecvedHomePageFuncList()
{
    // No timer is needed here, because the marks are already in the table when the merge has
    // finished.
    refreshHomePageModels();
}

void FunctionController::slot_onManageRecvEnterpriseFuncIcon()
{
    // The refresh timer's next tick shows the icon.
}

void FunctionController::slot_onTimeoutRefresh()
{
    // Looked at before the refresh: an icon merged in between still gets the next tick.
    auto *table = tableModel<FuncListTableModel>("funclist");
    // A missing table model counts as complete, since waiting would bring no icons and the timer
    // would never stop.
    const bool complete = !table || table->isAllIconDownloaded();
    refreshHomePageModels();
    // The refresh above has already run, so the last icons are shown before the timer stops; the
    // next catalogue merge starts it again.
    if (complete)
        m_refreshTimer->stop();
}
