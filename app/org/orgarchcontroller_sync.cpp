// Directory download: mode choice, TCP and HTTP requests, page merges and their completion.
#include "orgarchcontroller.h"

#include "cdatabase.h"
#include "contactlistcontroller.h"
#include "core.h"
#include "datamanager.h"
#include "depttablemodel.h"
#include "ekemployeerecords.h"
#include "ekenterprise.h"
#include "eklog.h"
#include "ekutils.h"
#include "emptablemodel.h"
#include "enterprisetablemodel.h"
#include "mergetask.h"
#include "messagelistcontroller.h"
#include "onlinestatcontroller.h"
#include "treemodel.h"

#include <QJsonValue>
#include <QMutexLocker>

namespace {

const QString kResult = QStringLiteral("result");
const QString kOrgId = QStringLiteral("orgid");
const QString kLastDate = QStringLiteral("lastdate");
const QString kDeptList = QStringLiteral("deptlist");
const QString kEmpList = QStringLiteral("emplist");
const QString kParentNo = QStringLiteral("parentno");
// An HTTP list answer counts as served with this result, while pages of the TCP download
// (m_syncType 0) count with 0. The two are kept apart in the slots below.
const int kHttpListed = 100;

// The entries of a page's list: the library's flat records, or maps.
int employeeCount(const QVariant &list)
{
    // The flat records are counted by their own size, without turning each into a map. A variant
    // that holds neither records nor a list gives an empty list and so 0.
    if (list.userType() == qMetaTypeId<EKSDK_NAMESPACE::EkEmployeeRecords>())
        return list.value<EKSDK_NAMESPACE::EkEmployeeRecords>().size();
    return list.toList().size();
}

// The date of a page's first entry (an answer's entries all carry its date); invalid for none.
QVariant firstDateOf(const QVariant &list)
{
    if (list.userType() == qMetaTypeId<EKSDK_NAMESPACE::EkEmployeeRecords>()) {
        const auto records = list.value<EKSDK_NAMESPACE::EkEmployeeRecords>();
        return records.isEmpty() ? QVariant() : records.value(0, EKSDK_NAMESPACE::EkEmployeeRecords::LastDate);
    }
    // QList::value(0) gives an invalid QVariant for an empty list, so the chain needs no bounds
    // check and ends in an invalid date.
    return list.toList().value(0).toMap().value(kLastDate);
}

} // namespace

// httpDownloadFailed compares a stored problem with this text, so a too-large answer must be noted
// with exactly this constant.
const QString OrgArchController::AnswerTooLargeText = QStringLiteral("组织架构加载失败：服务器的应答过大");
const QString OrgArchController::UnreachedText = QStringLiteral("组织架构加载失败：无法连接服务器");
const QString OrgArchController::RefusedText = QStringLiteral("组织架构加载失败：服务器拒绝了请求");

QString OrgArchController::directoryProblem() const
{
    // One text stands for both lists, and the departments' problem hides the employees' one until
    // it is cleared.
    return m_deptsProblem.isEmpty() ? m_empsProblem : m_deptsProblem;
}

QString OrgArchController::refusalOf(const QVariantMap &page)
{
    const QVariant message = page.value(QStringLiteral("message"));
    // The message may be held as a QJsonValue or as a plain value. A JSON value that is not a
    // string gives an empty text here, which falls back to RefusedText.
    const QString text = message.userType() == QMetaType::QJsonValue ? message.toJsonValue().toString() : message.toString();
    return text.trimmed().isEmpty() ? RefusedText : QStringLiteral("组织架构加载失败：") + text.trimmed();
}

// Keeps one problem text per list. The tooLarge and unreached flags count in either mode and win
// over the result; a refusal counts in HTTP mode alone. Result 100 passes with an empty text and
// so clears the list's problem. A TCP page with result 0, or a page without a result (read as -2),
// leaves the state as it was.
void OrgArchController::noteListAnswer(bool departments, const QVariantMap &page)
{
    const int result = page.value(kResult, -2).toInt();
    QString problem;
    if (page.value(QStringLiteral("tooLarge")).toBool())
        problem = AnswerTooLargeText;
    else if (page.value(QStringLiteral("unreached")).toBool())
        problem = UnreachedText;
    else if (m_syncType != 0 && page.contains(kResult) && result != kHttpListed)
        problem = refusalOf(page);
    else if (result != kHttpListed)
        return;
    const QString before = directoryProblem();
    (departments ? m_deptsProblem : m_empsProblem) = problem;
    // Views are told when the combined text changes. If the departments already have a problem, a
    // new one of the employees is stored without a signal.
    if (directoryProblem() != before)
        emit directoryProblemChanged();
}

TreeModel *OrgArchController::orgTree()
{
    return Core::getInstance()->getTreeModel();
}

TreeModel *OrgArchController::selectedTree()
{
    return Core::getInstance()->getSelectedTreeModel();
}

void OrgArchController::getDeptEmpCount(QVariant variant)
{
    m_pEnterprise->getDeptEmpCount(variant);
}

int OrgArchController::getType()
{
    return m_syncType;
}

void OrgArchController::loadComplete()
{
    emit loadCompleteResult();
}

int OrgArchController::getEmpCountFormLocal()
{
    EmpTableModel *model = empModel();
    return model ? model->getAllEmpList().size() : 0;
}

void OrgArchController::getDept(QVariant variant)
{
    m_pEnterprise->getDept(variant.toMap());
}

void OrgArchController::getEmp(QVariant variant)
{
    m_pEnterprise->getEmp(variant.toMap());
}

void OrgArchController::slot_onRecvDeptAll(QVariant variant)
{
    const QVariantMap map = variant.toMap();
    const int result = map.value(kResult).toInt();
    // A missing result would read as 0 through toInt and pass for success, hence the contains
    // check.
    if (map.contains(kResult) && (result == 0 || result == kHttpListed))
        emit recvDeptAll(map.value(kDeptList));
}

void OrgArchController::slot_onRecvEmpAll(QVariant variant)
{
    const QVariantMap map = variant.toMap();
    if (map.contains(kResult) && map.value(kResult).toInt() == 0)
        emit recvEmpAll(map.value(kEmpList));
}

// The count answer decides how the directory is fetched: gettype 0 means TCP through getDeptEmp,
// another value means the HTTP lists. A failed answer keeps the mode already set, and the download
// is still asked for.
void OrgArchController::slot_onRecvDeptEmpCount(QVariant variant)
{
    const QVariantMap map = variant.toMap();
    if (map.contains(kResult) && map.value(kResult).toInt() == 0)
        m_syncType = map.value(QStringLiteral("gettype")).toInt();
    // A new log-in's directory: what an earlier session's answers were is no longer its state.
    if (!directoryProblem().isEmpty()) {
        m_deptsProblem.clear();
        m_empsProblem.clear();
        emit directoryProblemChanged();
    }
    DeptTableModel *depts = deptModel();
    EmpTableModel *emps = empModel();
    if (m_syncType != 0) {
        // An empty name means the own record is not stored yet, so the details are asked for
        // separately from the lists.
        if (emps && emps->getEmpByEkid(DataManager::getInstance()->orgId().toInt(), ownEkidText()).name.isEmpty())
            m_pEnterprise->getEmpInfo(QVariantMap { { QStringLiteral("getekid"), ownEkidText() } });
        askHttpChanges();
    } else {
        getDeptEmp(QVariantMap { { kOrgId, m_loginInfo.value(kOrgId).toString() },
            { QStringLiteral("userid"), m_loginInfo.value(QStringLiteral("phone")).toString() } });
    }
    // Has to stay below both branches: the directory request is queued first, and pictures and
    // history follow it. The call clears its flag, so the timer set at log-in then finds nothing
    // to do.
    sendRequestsAfterDirectory();
    if (depts && depts->getDeptCount(QStringLiteral("")) > 0) {
        // The stored directory is searched while its changes come.
        ContactListController::getInstance()->prepareSearch();
        // Lets views show the stored rows at once. The signal can come again when the merges of
        // this download finish, so receivers must bear it more than once.
        emit loadCompleteResult();
    }
}

void OrgArchController::askHttpChanges()
{
    DeptTableModel *depts = deptModel();
    EmpTableModel *emps = empModel();
    // Asks for the changes of the whole organisation since the newest stored dates. Without a
    // model or stored rows to date from, the date is 0.0 and httpQuery asks for that list in full.
    // The last argument 0 sends both requests.
    getDeptEmpHttp({ { QStringLiteral("type"), 2 }, { QStringLiteral("deptno"), QStringLiteral("") },
                       { QStringLiteral("deptlastdate"), depts ? depts->getLastDate(QStringLiteral("")) : 0.0 },
                       { QStringLiteral("emplastdate"), emps ? emps->getLastDate(QStringLiteral("")) : 0.0 } },
        0);
}

// Tells slot_onLoginOrgResult whether to ask for the lists again after a reconnect. A too-large
// answer does not count as failed, so it does not trigger another request.
bool OrgArchController::httpDownloadFailed() const
{
    const auto failed = [](const QString &problem) { return !problem.isEmpty() && problem != AnswerTooLargeText; };
    return m_syncType != 0 && (failed(m_deptsProblem) || failed(m_empsProblem));
}

void OrgArchController::getDeptEmp(QVariant variant)
{
    QVariantMap map = variant.toMap();
    EnterpriseTableModel *model = enterpriseModel();
    const QMap<int, QVariant> key { { EnterpriseTableModel::LoginEkidRole, ownEkidText() },
        { EnterpriseTableModel::OrgIdRole, map.value(kOrgId).toString() } };
    const QMap<int, QVariant> stored
        = model ? model->selectOneRow({ EnterpriseTableModel::LastDateRole }, key) : QMap<int, QVariant>();
    // Dates are counted in days, so 1.0 / 86400.0 is one second. A caller that brings its own date
    // skips this and has that date written to the stored row instead, before the request leaves.
    if (!map.contains(kLastDate) || map.value(kLastDate).isNull()) {
        // One second earlier, so that the second at the boundary is fetched again.
        map.insert(kLastDate,
            stored.isEmpty() ? 0.0 : stored.value(EnterpriseTableModel::LastDateRole).toDouble() - 1.0 / 86400.0);
    } else if (model) {
        model->updateOneRow({ { EnterpriseTableModel::LastDateRole, map.value(kLastDate).toDouble() } }, key);
    }
    // Only an employee page of this download completes it.
    m_bEmpMergeWaiting = false;
    // Zero or less means from the beginning. That covers a missing row (0.0) and also a stored
    // 0.0, which has become about -0.0000116 after the second was taken off.
    const bool fromStart = map.value(kLastDate).toDouble() <= 0.0;
    if (fromStart)
        startFullDownload();
    else
        m_fullDownload.reset();
    m_pEnterprise->getDeptEmp(map);
    // Answered after the download's last page: the own details, which the pages bring anyway.
    if (fromStart)
        m_pEnterprise->getEmpInfo(QVariantMap { { QStringLiteral("getekid"), ownEkidText() } });
}

void OrgArchController::startFullDownload()
{
    m_fullDownload.start();
    EmpTableModel *emps = empModel();
    const QString orgId = DataManager::getInstance()->orgId();
    quint64 writes = 0;
    quint64 merged = 0;
    // The models are asked for an empty store only while no merge is listed, since a running merge
    // could still add rows after the answer.
    if (m_taskList.isEmpty() && emps && emps->storesNoneOf(orgId.toInt(), &writes, &merged))
        m_fullDownload.startsWithNoneStored(orgId, writes, merged);
}

// Builds the query of one list; dateKey picks which of the two dates in the map applies. For
// example, type 1, deptno 12, ekid 7 and organisation 5 without a date give
// TYPE=1&EKID=7&ORGID=5&DEPTNO=12&PAGELIMIT=200.
QString OrgArchController::httpQuery(const QVariantMap &map, const QString &dateKey, quint32 ownEkid, const QString &orgId)
{
    QString common = QStringLiteral("EKID=%1&ORGID=%2").arg(ownEkid == 0 ? QString() : QString::number(ownEkid), orgId);
    const QString deptNo = map.value(QStringLiteral("deptno")).toString();
    if (!deptNo.isEmpty())
        common += QStringLiteral("&DEPTNO=") + deptNo;
    common += QStringLiteral("&PAGELIMIT=200");
    const int page = map.value(QStringLiteral("page")).toInt();
    if (page > 0)
        common += QStringLiteral("&PAGE=") + QString::number(page);
    const int type = map.value(QStringLiteral("type")).toInt();
    const double date = map.value(dateKey).toDouble();
    if (date != 0.0) {
        common += QStringLiteral("&DATETIME=")
            + EKSDK_NAMESPACE::EkUtils::doubleToDateTime(date).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    }
    // Type 2 asks for changes since a date, so without a date it is sent as 1. The two lists may
    // differ: with departments dated and employees at 0.0, the first goes out as TYPE=2 and the
    // second as TYPE=1.
    const int sentType = (type == 2 && date == 0.0) ? 1 : type;
    return QStringLiteral("TYPE=%1&").arg(sentType) + common;
}

void OrgArchController::getDeptEmpHttp(QVariantMap map, int type)
{
    // The pages answer this department (empty: the organisation's top level), whatever the last
    // entry's parent is: a list of the whole organisation names other parents.
    m_curDeptNo = map.value(QStringLiteral("deptno")).toString();
    if (m_curDeptNo.isNull())
        m_curDeptNo = QStringLiteral("");
    const QString orgId = DataManager::getInstance()->orgId();
    // This type is the parameter, not the map's entry of the same name: 1 sends the department
    // request alone, 2 the employee request alone, another value both. The map's entry goes into
    // the query.
    if (type != 2)
        m_pEnterprise->getDeptHttp(httpQuery(map, QStringLiteral("deptlastdate"), ownEkid(), orgId));
    if (type != 1)
        m_pEnterprise->getEmpHttp(httpQuery(map, QStringLiteral("emplastdate"), ownEkid(), orgId));
}

// Runs a model's method as a merge task. "updateDept" goes to the department model, other methods
// to the employee model. Without that model no task starts and finishedSlot does not run. A
// finishedSlot replaces the default connection, so it must call finishTask itself; otherwise the
// task stays in m_taskList and the load is held back.
void OrgArchController::startMerge(const char *method, int orgid, const QVariant &list, const char *finishedSlot)
{
    QObject *target = (qstrcmp(method, "updateDept") == 0) ? static_cast<QObject *>(deptModel())
                                                          : static_cast<QObject *>(empModel());
    if (!target)
        return;
    MergeTask *task = MergeTask::create(target, method, orgid, list);
    m_taskList.append(task);
    if (finishedSlot)
        connect(task, SIGNAL(finished()), this, finishedSlot);
    else
        connect(task, &MergeTask::finished, this, &OrgArchController::finishTask);
    // Started last: the task is already listed and connected, so its end cannot be missed.
    task->start();
}

void OrgArchController::finishTask()
{
    // sender() is valid only while a slot runs for the task's signal, so the finishing slots call
    // this directly and before anything else. A task no longer in the list is left alone, which
    // keeps it from being deleted twice.
    QObject *task = sender();
    if (!task || !m_taskList.removeOne(task))
        return;
    task->deleteLater();
}

void OrgArchController::slot_onRecvDept(QVariant variant)
{
    const QVariantMap page = variant.toMap();
    const int result = page.contains(kResult) ? page.value(kResult).toInt() : -2;
    const QVariantList depts = page.value(kDeptList).toList();
    const int orgid = page.value(kOrgId).toInt();
    noteListAnswer(true, page);
    if (m_syncType == 0) {
        if (result != 0)
            return;
        if (depts.isEmpty()) {
            m_bDeptLoading = false;
            return;
        }
        m_bDeptLoading = true;
        if (m_fullDownload.isRunning())
            m_fullDownload.noteDepartments(depts);
        // The department merge is awaited too: the tree is built once departments are stored.
        startMerge("updateDept", orgid, depts, SLOT(slot_onTcpDeptMerged()));
        return;
    }
    // No new departments come with this result. For the top level the tree is rebuilt from the
    // stored rows, and the load is reported complete in either case so that receivers are not left
    // waiting.
    if (result == -1) {
        if (m_curDeptNo.isEmpty()) {
            emitOwnEmployee();
            refreshOrgArch();
        }
        emit loadCompleteResult();
        return;
    }
    if (result != kHttpListed)
        return;
    if (depts.isEmpty()) {
        m_bDeptLoading = false;
        return;
    }
    m_bDeptLoading = true;
    // Indexed by m_loadTarget: 0 leads to the main tree, 1 to the selection tree. For 2 or a value
    // out of range the slot is null, and startMerge merely clears the finished task away.
    static const char *const targets[] = { SLOT(slot_onLoadTreeModel()), SLOT(slot_onLoadSelectedTreeModel()), nullptr };
    const char *slot = (m_loadTarget >= 0 && m_loadTarget <= 2) ? targets[m_loadTarget] : nullptr;
    startMerge("updateDept", orgid, depts, slot);
}

void OrgArchController::moveTcpCursor(const QVariantMap &page)
{
    EnterpriseTableModel *model = enterpriseModel();
    if (!model)
        return;
    const QMap<int, QVariant> key { { EnterpriseTableModel::LoginEkidRole, ownEkidText() },
        { EnterpriseTableModel::OrgIdRole, page.value(kOrgId).toString() } };
    const QMap<int, QVariant> value { { EnterpriseTableModel::LastDateRole, page.value(kLastDate).toDouble() } };
    const QMap<int, QVariant> stored = model->selectOneRow({ EnterpriseTableModel::LastDateRole }, key);
    // An empty selection means the account has no row for this organisation yet. An update would
    // then match nothing, so the row is inserted with its key.
    if (stored.isEmpty()) {
        QMap<int, QVariant> row = key;
        row.insert(EnterpriseTableModel::LastDateRole, value.value(EnterpriseTableModel::LastDateRole));
        model->insertOneRow(row);
        return;
    }
    model->updateOneRow(value, key);
}

// Returns true once the closing write is started, not once it is done; slot_onFullDownloadWritten
// completes the load. It declines while pages are missing or merges still run, and is tried again
// as further merges finish.
bool OrgArchController::finishFullDownload()
{
    if (!m_fullDownload.hasAllPages() || !m_taskList.isEmpty())
        return false;
    // Written on the merge thread after the merges: the load completes once it is done.
    MergeTask *task = MergeTask::create([ending = m_fullDownload.takeEnding(), own = ownEkid(),
                                            org = DataManager::getInstance()->orgId(), depts = deptModel(),
                                            emps = empModel(), cursor = enterpriseModel()] {
        // The account and organisation were captured when the task was created, so a later change
        // of session does not reach this write. A failed commit is logged, and the load still
        // completes.
        if (!TcpFullDownload::commit(ending, own, org, depts, emps, cursor))
            EkLog_Warning(QStringLiteral("eksdk"), QStringLiteral("directory download: the stored rows were not replaced"));
    });
    m_taskList.append(task);
    connect(task, &MergeTask::finished, this, &OrgArchController::slot_onFullDownloadWritten);
    task->start();
    return true;
}

void OrgArchController::slot_onFullDownloadWritten()
{
    finishTask();
    completeLoad();
}

void OrgArchController::slot_onRecvEmp(QVariant variant)
{
    const QVariantMap page = variant.toMap();
    const int result = page.contains(kResult) ? page.value(kResult).toInt() : -2;
    // The library's flat records, handed on as they are (read as maps only where they must be).
    const QVariant emps = page.value(kEmpList);
    const int orgid = page.value(kOrgId).toInt();
    noteListAnswer(false, page);
    if (m_syncType == 0) {
        if (result != 0)
            return;
        if (employeeCount(emps) > 0)
            m_bDeptLoading = true;
        // During a download from the beginning the page's date goes to m_fullDownload and the
        // stored date stays put. Pages arriving after a cut-off must not move it either, or the
        // next log-in would go on from the middle instead of starting again.
        if (m_fullDownload.isRunning())
            m_fullDownload.noteEmployees(emps, m_bDeptLoading, page.value(kLastDate).toDouble());
        else if (m_bDeptLoading && !m_fullDownload.wasCutOff())
            moveTcpCursor(page);
        // Runs for an empty employee page too: its finished signal is what leads to the completion
        // of the download.
        startMerge("updateEmp", orgid, emps, SLOT(slot_onLoadTreeModel()));
        return;
    }
    // A long answer comes in parts, each merged as it comes. When the answer breaks off (or reads
    // otherwise as a whole), what its parts stored no longer counts as fetched.
    if (page.value(QStringLiteral("partsDropped")).toBool() && m_partsDate.isValid())
        startMerge("forgetDate", orgid, m_partsDate, nullptr);
    // Has to follow the check above, which still needs the date of the parts. A page without
    // "more" ends the answer, so the next one begins with no date.
    if (!page.value(QStringLiteral("more")).toBool())
        m_partsDate = QVariant();
    if (result == -1) {
        emit loadCompleteResult();
        return;
    }
    if (result != kHttpListed)
        return;
    if (page.value(QStringLiteral("more")).toBool()) {
        m_partsDate = firstDateOf(emps);
        // A part is merged with no slot of its own, so the tree is not rebuilt for it; the
        // answer's last page does that.
        startMerge("updateEmp", orgid, emps, nullptr);
        return;
    }
    const bool search = page.value(QStringLiteral("type")).toString() == QLatin1String("search");
    static const char *const targets[]
        = { SLOT(slot_onLoadTreeModel()), SLOT(slot_onLoadSelectedTreeModel()), SLOT(slot_onSelectEmp()) };
    const char *slot = nullptr;
    if (m_loadTarget == 0 && search)
        slot = SLOT(slot_onRecvSearchInfoFinished());
    else if (m_loadTarget >= 0 && m_loadTarget <= 2)
        slot = targets[m_loadTarget];
    startMerge("updateEmp", orgid, emps, slot);
}

void OrgArchController::slot_onRecvSearchInfoFinished()
{
    finishTask();
    ContactListController::getInstance()->slot_onRecvEnterpriseInfo();
}

void OrgArchController::slot_onLoadTreeModel()
{
    finishTask();
    // A refreshed department rebuilds its own node and leaves the rest of the tree. The persistent
    // index turns invalid if the node was removed meanwhile, and then nothing is built or
    // reported.
    if (m_syncType != 0 && !m_curDeptNo.isEmpty()) {
        const QPersistentModelIndex node = m_treeIndexMap.value(m_curDeptNo);
        if (node.isValid()) {
            buildTreeModel(m_curDeptNo, QModelIndex(node), 1);
            emit loadCompleteResult();
        }
        return;
    }
    // The last merge to finish completes the load. With a department and an employee merge
    // running, the first to end finds one task left and returns. In TCP mode the flag tells
    // slot_onTcpDeptMerged that an employee page has already ended.
    if (!m_taskList.isEmpty()) {
        if (m_syncType == 0)
            m_bEmpMergeWaiting = true;
        return;
    }
    // A download from the beginning completes once its marker is answered (the tree is built once,
    // with every page stored, not again after each page the merges caught up with).
    if (m_fullDownload.isRunning() && !m_fullDownload.hasAllPages())
        return;
    if (!finishFullDownload())
        completeLoad();
}

void OrgArchController::slot_onTcpDeptMerged()
{
    finishTask();
    // A TCP download completes at the end of an employee page; a department page completes it only
    // when an employee page ended while this merge still ran, or as the last merge of a download
    // from the beginning whose pages have all come.
    if ((finishFullDownload() || m_bEmpMergeWaiting) && m_taskList.isEmpty())
        completeLoad();
}

void OrgArchController::completeLoad()
{
    m_bEmpMergeWaiting = false;
    // What the merges wrote goes into the file while the tree is built.
    MergeTask::checkpoint(CDatabase::getInstance()->openedFile());
    MessageListController::getInstance()->fillMissingUnreadNames(0);
    emitOwnEmployee();
    refreshOrgArch();
    ContactListController::getInstance()->prepareSearch();
    // Sent last, so that receivers find the tree rebuilt and the search prepared.
    emit loadCompleteResult();
}

void OrgArchController::emitOwnEmployee()
{
    EmpTableModel *model = empModel();
    if (model)
        emit updateLoginEmpInfo(model->getEmpByEkidOld(DataManager::getInstance()->orgId().toInt(), ownEkidText()));
}

void OrgArchController::refreshOrgArch()
{
    TreeModel *tree = orgTree();
    if (!tree)
        return;
    // Held from the removal to the end of the rebuild, so that code taking the same mutex does not
    // meet a half-built tree.
    QMutexLocker lock(tree->mutex);
    if (tree->rowCount(QModelIndex()) < 3)
        return;
    // Row 1 of the top level is the organisation's group, the same node changeOrgShortName
    // renames. Its children are replaced while the group itself stays.
    const QModelIndex group = tree->index(1, 0, QModelIndex());
    if (!group.isValid())
        return;
    const int rows = tree->rowCount(group);
    if (rows > 0)
        tree->removeRows(0, rows, group);
    OnlineStatController::getInstance()->clearRecordIndex();
    // Both look-ups refer to nodes just removed, so they are emptied before buildTreeModel runs.
    m_treeIndexMap.clear();
    buildTreeModel(QStringLiteral(""), group, 1);
    refreshSelectModel();
}

void OrgArchController::refreshBtnClicked(QString deptno)
{
    const EmpRecord own = getEmpByEkidAndOrg(DataManager::getInstance()->orgId().toInt(), ownEkidText());
    if (m_syncType != 0) {
        if (!deptno.isEmpty()) {
            const QModelIndex node = OnlineStatController::getInstance()->getIndexOfDept(deptno);
            // Remembered so that slot_onLoadTreeModel can find the node to rebuild when the
            // department's answer has been merged.
            if (node.isValid())
                m_treeIndexMap.insert(deptno, node);
            else
                m_curDeptNo = QStringLiteral("");
        }
        if (own.name.isEmpty())
            m_pEnterprise->getEmpInfo(QVariantMap { { QStringLiteral("getekid"), ownEkidText() } });
        if (!deptno.isEmpty()) {
            getDeptEmpHttp({ { QStringLiteral("type"), 1 }, { QStringLiteral("deptno"), deptno } }, 0);
        } else {
            // Zero dates turn type 2 into 1 in httpQuery, so both lists are fetched whole rather
            // than as changes.
            getDeptEmpHttp({ { QStringLiteral("type"), 2 }, { QStringLiteral("deptno"), QStringLiteral("") },
                               { QStringLiteral("deptlastdate"), 0 }, { QStringLiteral("emplastdate"), 0 } },
                0);
        }
        return;
    }
    // In TCP mode the whole directory is fetched again, whichever department was clicked. The
    // explicit 0.0 also overwrites the stored date, so a refresh cut off midway leads to another
    // start from the beginning.
    getDeptEmp(QVariantMap { { kOrgId, DataManager::getInstance()->orgId() }, { QStringLiteral("userid"), own.phone },
        { kLastDate, 0.0 } });
}
