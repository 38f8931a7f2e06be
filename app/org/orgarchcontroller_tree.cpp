// The organisation tree and the selection tree: department nodes filled page by page from the
// stored dept and emp tables.
#include "orgarchcontroller.h"

#include "datamanager.h"
#include "depttablemodel.h"
#include "emptablemodel.h"
#include "ektimings.h"
#include "grouptranscontroller.h"
#include "onlinestatcontroller.h"
#include "treemodel.h"

#include <QMutexLocker>

namespace {

const int OffLine = 1;
// Written by buildTreeModel over the state of each employee on the page who isn't recorded as
// offline, just before the fresh states are asked for.
const int AwaitingConfirmation = 10;
const int ShowOnlineOnly = 1;
// Upper limit of what getSerialNumber hands out; once it is reached the same number is given
// again.
const int MaxSerialNumber = 999;

const QString kDeptNo = QStringLiteral("deptno");
const QString kEkid = QStringLiteral("ekid");
const QString kName = QStringLiteral("name");
const QString kItemType = QStringLiteral("itemtype");
const QString kOrg = QStringLiteral("org");

// Which stored rows one page of a department shows: the departments D[deptStart, deptStart +
// deptCount) then the employees E[empStart, empEnd). Without employees the page has no page row.
struct PageSlice {
    int deptStart = 0;
    int deptCount = 0;
    bool hasEmployees = false;
    int empStart = 0;
    int empEnd = 0;
    // Pages beyond the first, so pageRow shows extra + 1 as the total and no page row is needed
    // when it is 0.
    int extra = 0;
};

// Row counts that the paging arithmetic works on; total is the sum of the other two, or all three
// are 0 when the department has no row of its own.
struct DeptTotals {
    int total = 0;
    int subDepts = 0;
    int users = 0;
};

// The department row's counts, but never fewer than the rows stored under it: the TCP download
// brings no sub-department count, and a count behind the stored rows would page some of them out
// of reach.
DeptTotals totalsOf(const QString &deptno)
{
    DeptTotals totals;
    DeptTableModel *depts = OrgArchController::deptModel();
    if (!depts)
        return totals;
    const QVariantMap counts = depts->getTotalCount(deptno);
    if (counts.isEmpty())
        return totals; // no row, as for the organisation's top level
    // The larger of the two counts wins: a row saying 0 sub-departments with 4 stored gives 4.
    totals.subDepts = qMax(counts.value(QStringLiteral("subdeptcount")).toInt(), depts->getDeptCount(deptno));
    totals.users = counts.value(QStringLiteral("usercount")).toInt();
    if (EmpTableModel *emps = OrgArchController::empModel())
        totals.users = qMax(totals.users, emps->getEmpCount(deptno));
    totals.total = totals.subDepts + totals.users;
    return totals;
}

// Departments continue across pages before the first employee row; the first employee page
// starts right after the last department.
PageSlice pageSlice(const DeptTotals &totals, int storedDepts, int pageSize, int page, int storedEmps)
{
    // Worked example with 3 departments, 10 employees and a page size of 5: extra is 12 / 5 = 2,
    // so there are three pages. Page 1 shows D[0, 3) and E[0, 2), page 2 shows E[2, 7), and page 3
    // shows E[7, 10).
    PageSlice slice;
    slice.extra = (totals.total - 1) / pageSize;
    slice.deptStart = pageSize * (page - 1);
    // Counted from the rows really stored, so the callers' deptList.at(i) stays in range even when
    // the department's count is higher than what has been downloaded.
    if (storedDepts > slice.deptStart)
        slice.deptCount = pageSize * page < storedDepts ? pageSize : storedDepts - slice.deptStart;
    if (slice.deptCount >= pageSize)
        return slice;
    // The sub-departments take up the first places of the sequence, so they are subtracted from
    // the page's offset: page 2 of 5 rows with 3 departments starts at employee 5 - 3 = 2. On the
    // page where departments end the difference is negative and becomes 0.
    slice.empStart = qMax(0, pageSize * (page - 1) - totals.subDepts);
    // Strictly less: when the stored employees end exactly where this page begins, the page still
    // counts as having employees, with an empty range. buildTreeModel then still appends the page
    // row, and the user can turn back.
    if (storedEmps < slice.empStart)
        return slice;
    slice.hasEmployees = true;
    // An inner page fills the places its departments leave free, while the last page runs to the
    // final employee.
    slice.empEnd = pageSize * page < totals.total ? slice.empStart + (pageSize - slice.deptCount) : totals.users;
    // The totals may run ahead of the download, so the end is cut to the stored rows; the callers
    // index the employee list with this range unchecked.
    slice.empEnd = qMin(slice.empEnd, storedEmps);
    return slice;
}

// A department's stored sub-departments and employees and what one page of them shows.
struct StoredPage {
    QVariantList depts;
    QVariantList emps;
    PageSlice slice;
    int page = 1;
};

// A page the department has: a page asked for past its last (the department has shrunk since the
// user turned to it) is its last page, not an empty one.
StoredPage storedPage(OrgArchController *controller, const QString &parentno, int pageSize, int page)
{
    // Gathers everything both trees need to draw one page, so that they page alike. Callers must
    // use the returned page, not the one they asked for, because it may have been lowered.
    StoredPage stored;
    const QString orgId = DataManager::getInstance()->orgId();
    stored.depts = controller->getDeptFromLocal(orgId, parentno);
    stored.emps = controller->getEmpFromLocal(orgId, parentno);
    const DeptTotals totals = totalsOf(parentno);
    // Rounds up: 13 rows at 5 a page give 12 / 5 + 1 = 3 pages, so a request for page 7 shows page
    // 3. A department without rows still has page 1.
    const int pages = totals.total > 0 ? (totals.total - 1) / pageSize + 1 : 1;
    stored.page = qBound(1, page, pages);
    stored.slice = pageSlice(totals, stored.depts.size(), pageSize, stored.page, stored.emps.size());
    return stored;
}

// The page a department's node shows (its page row's), or 1 when it has no page row.
int pageShown(TreeModel *tree, const QModelIndex &node)
{
    // Searched from the end because the builders append the page row last, so it is normally found
    // at the first step.
    for (int row = tree->rowCount(node) - 1; row >= 0; --row) {
        const QModelIndex index = tree->index(row, 0, node);
        if (tree->data(index, TreeModel::NodeTypeRole).toString() == QLatin1String("page"))
            return qMax(1, tree->data(index, TreeModel::CurrentPageRole).toInt());
    }
    return 1;
}

// The row has to exist before its data can be set; if the model refuses the insertion, the item is
// dropped.
void appendRow(TreeModel *tree, const QModelIndex &parent, const QVariantMap &item)
{
    const int row = tree->rowCount(parent);
    if (tree->insertRows(row, 1, parent))
        tree->setData(tree->index(row, 0, parent), item, TreeModel::ModelDataRole);
}

void removeChildren(TreeModel *tree, const QModelIndex &parent)
{
    const int rows = tree->rowCount(parent);
    if (rows > 0)
        tree->removeRows(0, rows, parent);
}

// Builds the row that carries the paging state. Its parent index is stored in the row, and
// currentpage is what pageShown later reads back to redraw the same page.
QVariantMap pageRow(const QString &parentno, const QModelIndex &parent, int page, int pageSize, int extra)
{
    return { { QStringLiteral("nodetype"), QStringLiteral("page") },
        { QStringLiteral("orgid"), DataManager::getInstance()->orgId() }, { QStringLiteral("parentno"), parentno },
        { QStringLiteral("currentpage"), page }, { QStringLiteral("pagesize"), pageSize },
        { QStringLiteral("totalpage"), extra + 1 }, { QStringLiteral("parentnode"), QVariant::fromValue(parent) },
        { kItemType, kOrg } };
}

// Takes its argument by value and adds the node type and a second name key; the stored fields stay
// in the map, so deptno is still there for the tree.
QVariantMap departmentRow(QVariantMap dept)
{
    dept.insert(QStringLiteral("nodetype"), QStringLiteral("dept"));
    dept.insert(QStringLiteral("deptname"), dept.value(kName).toString());
    return dept;
}

// The name, account and phone are copied under contact keys while the stored keys remain; the
// builders go on reading ekid from the result.
QVariantMap employeeRow(QVariantMap employee)
{
    employee.insert(QStringLiteral("nodetype"), QStringLiteral("emp"));
    employee.insert(QStringLiteral("contactname"), employee.value(kName).toString());
    employee.insert(QStringLiteral("contactekid"), employee.value(kEkid).toString());
    employee.insert(QStringLiteral("contactphone"), employee.value(QStringLiteral("phone")).toString());
    return employee;
}

} // namespace

// ---- Organisation tree ----------------------------------------------------------------------

void OrgArchController::initOrgArchModel(QVariantMap answer)
{
    TreeModel *tree = OrgArchController::orgTree();
    // Each method that changes a tree's rows holds that tree's mutex for the whole change, so that
    // no other holder sees a half-filled node.
    QMutexLocker lock(tree->mutex);
    QString name = answer.value(QStringLiteral("shortname")).toString();
    if (name.isEmpty())
        name = QStringLiteral("通讯录");
    const QVariantMap group { { QStringLiteral("modeltype"), QStringLiteral("1") }, { QStringLiteral("orgname"), name },
        { QStringLiteral("orgid"), answer.value(QStringLiteral("orgid")).toString().toInt() }, { kItemType, kOrg } };
    DataManager::getInstance()->setOrgName(name);
    // The organisation goes to the second top-level row, or to the first if the tree is still
    // empty, since a row can't be inserted past the end.
    const int row = qMin(1, tree->rowCount());
    if (!tree->insertRows(row, 1))
        return;
    const QModelIndex index = tree->index(row, 0);
    tree->setData(index, group, TreeModel::ModelDataRole);
    // Set after the node's data, when the row already holds the organisation it stands for.
    tree->setData(index, true, TreeModel::ExpandRole);
}

void OrgArchController::initOrgCrmModel()
{
    TreeModel *tree = OrgArchController::orgTree();
    QMutexLocker lock(tree->mutex);
    const QVariantMap group { { QStringLiteral("modeltype"), QStringLiteral("2") },
        { QStringLiteral("orgid"), DataManager::getInstance()->orgId() },
        { QStringLiteral("orgname"), QStringLiteral("我的客户") }, { QStringLiteral("nodetype"), QStringLiteral("dept") },
        { kItemType, QStringLiteral("crm") } };
    // Placed third at the top level, or at the end when fewer than two rows are there yet.
    const int row = qMin(2, tree->rowCount());
    if (tree->insertRows(row, 1))
        tree->setData(tree->index(row, 0), group, TreeModel::ModelDataRole);
}

// Redraws one page under a node of the organisation tree from the stored rows, replacing what the
// node showed. Departments come first, then employees that aren't offline, then the offline ones,
// then the page row if there is more than one page. It sends no directory request itself;
// openTreeModel and nextPage do that before calling it.
void OrgArchController::buildTreeModel(QString parentno, QModelIndex parent, int currentPage)
{
    TreeModel *tree = OrgArchController::orgTree();
    OnlineStatController *presence = OnlineStatController::getInstance();
    QMutexLocker lock(tree->mutex);
    // Tested under the lock, because the node may have left the tree since the caller obtained its
    // index.
    if (!tree->holds(parent))
        return;
    // A node drawn before loses its old rows and its presence record together; the record is made
    // anew just below, so the clearing has to come first.
    if (tree->rowCount(parent) > 0) {
        m_treeIndexMap.remove(parentno);
        removeChildren(tree, parent);
        presence->clearOneRecordIndex(parentno);
    }
    presence->recordIndex(parentno, parent);
    const StoredPage stored = storedPage(this, parentno, m_pageSize, currentPage);
    const int page = stored.page;
    const PageSlice &slice = stored.slice;
    const QVariantList &deptList = stored.depts;
    const QVariantList &empList = stored.emps;
    QStringList shownDepts;
    for (int i = slice.deptStart; i < slice.deptStart + slice.deptCount; ++i)
        shownDepts << deptList.at(i).toMap().value(kDeptNo).toString();
    // Asked for once for all departments of the page, rather than once per row in the loop.
    const auto counts = presence->departmentCounts(shownDepts);
    for (int i = slice.deptStart; i < slice.deptStart + slice.deptCount; ++i) {
        QVariantMap dept = departmentRow(deptList.at(i).toMap());
        const QString deptno = dept.value(kDeptNo).toString();
        // A department without a number couldn't be opened or counted, and an empty number means
        // the top level here, so it gets no row.
        if (deptno.isEmpty())
            continue;
        dept.insert(kItemType, kOrg);
        // Both counts take the departments below in.
        dept.insert(QStringLiteral("onlineusercount"), counts.value(deptno).online);
        dept.insert(QStringLiteral("usercount"), counts.value(deptno).members);
        dept.insert(QStringLiteral("onlinepc"), false);
        dept.insert(QStringLiteral("onlinephone"), false);
        appendRow(tree, parent, dept);
    }
    // Two cases end here: a page full of departments, which still gets its page row when there are
    // others, and a page without employees, which gets none.
    if (slice.deptCount >= m_pageSize || !slice.hasEmployees) {
        if (slice.deptCount >= m_pageSize && slice.extra > 0)
            appendRow(tree, parent, pageRow(parentno, parent, page, m_pageSize, slice.extra));
        return;
    }

    QVariantList request;
    QList<QVariantMap> online;
    QList<QVariantMap> offline;
    for (int i = slice.empStart; i < slice.empEnd; ++i) {
        const QVariantMap employee = empList.at(i).toMap();
        const QString ekid = employee.value(kEkid).toString();
        request.append(QVariantMap { { kEkid, ekid.toInt() } });
        // Offline employees keep their state. The others are marked as awaiting confirmation
        // before the request goes out, so a state recorded by the request isn't overwritten by the
        // mark.
        if (presence->getOnlineStatEkid(ekid) == OffLine) {
            offline.append(employee);
        } else {
            online.append(employee);
            presence->setOnlineStatEkid(ekid, AwaitingConfirmation);
        }
    }
    presence->getUserStatus(request);
    // Sorted by the state found before the request, so the two groups keep the stored order within
    // themselves.
    for (const QVariantMap &employee : online + offline) {
        QVariantMap row = employeeRow(employee);
        // Read again rather than taken from the loop above, as it is now the awaiting mark or
        // whatever has been recorded since.
        const int state = presence->getOnlineStatEkid(row.value(kEkid).toString());
        // With only online users shown, offline ones are left out after paging, so such a page may
        // hold fewer rows than the page size.
        if (presence->getShieldUser() == ShowOnlineOnly && state == OffLine)
            continue;
        row.insert(QStringLiteral("contactcompany"), employee.value(QStringLiteral("company")).toString());
        row.insert(QStringLiteral("userstat"), state);
        const int clients = presence->getPcOrPhoneStatEkid(row.value(kEkid).toString());
        // Bit 0 stands for the PC and bit 1 for the phone: a value of 3 lights both, and 2 only
        // the phone.
        row.insert(QStringLiteral("onlinepc"), clients & 1 ? 1 : 0);
        row.insert(QStringLiteral("onlinephone"), clients & 2 ? 1 : 0);
        row.insert(kItemType, kOrg);
        appendRow(tree, parent, row);
    }
    if (slice.extra > 0)
        appendRow(tree, parent, pageRow(parentno, parent, page, m_pageSize, slice.extra));
}

// Sends the newest dates stored for the department's two tables, so that the answer can be limited
// to what changed after them. Nothing is sent unless both tables are available.
void OrgArchController::requestChanges(const QString &parentno)
{
    DeptTableModel *deptModel = OrgArchController::deptModel();
    EmpTableModel *empModel = OrgArchController::empModel();
    if (!deptModel || !empModel)
        return;
    getDeptEmpHttp({ { QStringLiteral("deptlastdate"), deptModel->getLastDate(parentno) },
                       { QStringLiteral("emplastdate"), empModel->getLastDate(parentno) }, { kDeptNo, parentno },
                       { QStringLiteral("type"), 3 } },
        0);
}

// Opens a department at page 1. The stored rows are drawn at once, and with synchronisation on,
// the changes are requested first; the node is remembered so that the answer can find it.
void OrgArchController::openTreeModel(QString parentno, QModelIndex parent)
{
    if (!OrgArchController::orgTree()->holds(parent))
        return;
    // Says whom the next download is for: 0 the organisation tree, 1 the selection tree, 2 the
    // choosing of a whole department's employees. It must be set before a request is sent.
    m_loadTarget = 0;
    if (m_syncType != 0) {
        m_curDeptNo = parentno;
        // A persistent index follows the node when rows above it come or go, and turns invalid
        // when the node is removed; a plain one kept across a download would do neither.
        m_treeIndexMap.insert(parentno, QPersistentModelIndex(parent));
        DeptTableModel *deptModel = OrgArchController::deptModel();
        EmpTableModel *empModel = OrgArchController::empModel();
        if (deptModel && empModel) {
            requestChanges(parentno);
            const DeptTotals totals = totalsOf(parentno);
            const int storedDepts = deptModel->getDeptCount(parentno);
            const int storedEmps = empModel->getEmpCount(parentno);
            // True when the stored rows can't fill page 1 although the department has more. With a
            // page size of 20, 3 sub-departments and 40 users, page 1 has room for 17 employees,
            // so 10 stored ones raise the signal and 17 don't.
            if ((storedDepts < totals.subDepts && storedDepts < m_pageSize)
                || (storedEmps < totals.users && storedEmps < m_pageSize - totals.subDepts))
                emit loadDeptEmpInfo();
        }
    }
    buildTreeModel(parentno, parent, 1);
}

// Empties a closed node and drops its presence record, which would otherwise point at a node
// without rows.
void OrgArchController::clearTreeModel(QString parentno, QModelIndex parent)
{
    TreeModel *tree = OrgArchController::orgTree();
    QMutexLocker lock(tree->mutex);
    if (!tree->holds(parent))
        return;
    removeChildren(tree, parent);
    OnlineStatController::getInstance()->clearOneRecordIndex(parentno);
}

// Going back needs no request; the page is drawn from the rows already stored.
void OrgArchController::prePage(QString parentno, QModelIndex parent, int currentPage)
{
    buildTreeModel(parentno, parent, currentPage);
}

// Asks for the next page only where the stored rows fall short of the totals, then draws what is
// stored without waiting for the answer.
void OrgArchController::nextPage(QString parentno, QModelIndex parent, int currentPage)
{
    if (!OrgArchController::orgTree()->holds(parent))
        return;
    m_loadTarget = 0;
    if (m_syncType != 0) {
        m_treeIndexMap.remove(parentno);
        DeptTableModel *deptModel = OrgArchController::deptModel();
        EmpTableModel *empModel = OrgArchController::empModel();
        if (deptModel && empModel) {
            const DeptTotals totals = totalsOf(parentno);
            // Pages count from 1 in the tree and from 0 in the request: turning to page 3 asks for
            // page 2.
            const QVariantMap request { { kDeptNo, parentno }, { QStringLiteral("type"), 1 },
                { QStringLiteral("page"), currentPage - 1 } };
            if (deptModel->getDeptCount(parentno) < totals.subDepts)
                getDeptEmpHttp(request, 1);
            if (empModel->getEmpCount(parentno) < totals.users)
                getDeptEmpHttp(request, 2);
        }
    }
    buildTreeModel(parentno, parent, currentPage);
}

int OrgArchController::deptLoadWaitMs() const
{
    return EKSDK_NAMESPACE::EkTimings::ms(DeptLoadWaitMs);
}

// One more than the largest stored number, so 41 gives 42. Without a table the result is 1, and
// from 999 on it stays 999.
int OrgArchController::getSerialNumber()
{
    EmpTableModel *model = OrgArchController::empModel();
    const int largest = model ? model->getMaxSerialNumber() : 0;
    return largest < MaxSerialNumber ? largest + 1 : MaxSerialNumber;
}

// ---- Selection tree -------------------------------------------------------------------------

void OrgArchController::buildSelecctedTreeModel(QString parentno, QModelIndex parent, int currentPage)
{
    // The selection tree's counterpart of buildTreeModel: the same paging, but rows carry their
    // selected state instead of presence, and employees keep the stored order.
    TreeModel *tree = OrgArchController::selectedTree();
    GroupTransController *selection = GroupTransController::getInstance();
    // refreshSelectModel calls this while already holding the same mutex, so the mutex has to be
    // recursive.
    QMutexLocker lock(tree->mutex);
    if (!tree->holds(parent))
        return;
    removeChildren(tree, parent);
    const StoredPage stored = storedPage(this, parentno, m_pageSize, currentPage);
    const int page = stored.page;
    const PageSlice &slice = stored.slice;
    const QVariantList &deptList = stored.depts;
    const QVariantList &empList = stored.emps;
    for (int i = slice.deptStart; i < slice.deptStart + slice.deptCount; ++i) {
        QVariantMap dept = departmentRow(deptList.at(i).toMap());
        dept.insert(QStringLiteral("btnchecked"), false);
        dept.insert(QStringLiteral("selected"), selection->isDeptSelected(dept.value(kDeptNo).toString()));
        appendRow(tree, parent, dept);
    }
    // A page full of departments skips the employees but, unlike in buildTreeModel, goes on to the
    // shared page row below.
    if (slice.deptCount < m_pageSize) {
        if (!slice.hasEmployees)
            return;
        for (int i = slice.empStart; i < slice.empEnd; ++i) {
            QVariantMap row = employeeRow(empList.at(i).toMap());
            row.insert(QStringLiteral("btnchecked"), false);
            row.insert(QStringLiteral("selected"), selection->isEmpSelected(row.value(kEkid).toString()));
            appendRow(tree, parent, row);
        }
    }
    if (slice.extra > 0)
        appendRow(tree, parent, pageRow(parentno, parent, page, m_pageSize, slice.extra));
    emit updateSelectedTreeModel(parentno, parent);
}

// Redraws the selection tree from its top level, named by an empty number and an invalid index. It
// may be called repeatedly: the unique connection keeps directoryChanged from being relayed
// several times.
void OrgArchController::refreshSelectModel()
{
    // Emitted after the commit on the merging thread; told here on the GUI thread.
    if (EmpTableModel *employees = empModel())
        connect(employees, &EmpTableModel::directoryChanged, this, &OrgArchController::directoryChanged,
            Qt::UniqueConnection);
    TreeModel *tree = OrgArchController::selectedTree();
    QMutexLocker lock(tree->mutex);
    removeChildren(tree, QModelIndex());
    buildSelecctedTreeModel(QString(), QModelIndex(), 1);
}

void OrgArchController::openSelectedTreeModel(QString parentno, QModelIndex parent)
{
    if (!OrgArchController::selectedTree()->holds(parent))
        return;
    m_loadTarget = 1;
    // Remembered before the request, so that slot_onLoadSelectedTreeModel redraws this page when
    // the rows arrive.
    setSelectedPage(parentno, 1);
    if (m_syncType != 0) {
        m_selectedIndexMap.insert(parentno, QPersistentModelIndex(parent));
        requestChanges(parentno);
    }
    buildSelecctedTreeModel(parentno, parent, 1);
}

void OrgArchController::clearSelectedTreeModel(QString, QModelIndex parent)
{
    TreeModel *tree = OrgArchController::selectedTree();
    QMutexLocker lock(tree->mutex);
    if (!tree->holds(parent))
        return;
    removeChildren(tree, parent);
}

void OrgArchController::prePageSelectedTreeModel(QString parentno, QModelIndex parent, int currentPage)
{
    if (!OrgArchController::selectedTree()->holds(parent))
        return;
    buildSelecctedTreeModel(parentno, parent, currentPage);
    setSelectedPage(parentno, currentPage);
}

void OrgArchController::nextPageSelectedTreeModel(QString parentno, QModelIndex parent, int currentPage)
{
    if (!OrgArchController::selectedTree()->holds(parent))
        return;
    m_loadTarget = 1;
    setSelectedPage(parentno, currentPage);
    if (m_syncType != 0) {
        m_treeIndexMap.remove(parentno);
        DeptTableModel *deptModel = OrgArchController::deptModel();
        EmpTableModel *empModel = OrgArchController::empModel();
        if (deptModel && empModel) {
            const DeptTotals totals = totalsOf(parentno);
            const bool deptsShort = totals.subDepts > deptModel->getDeptCount(parentno);
            const bool empsShort = totals.users > empModel->getEmpCount(parentno);
            if (deptsShort || empsShort)
                getDeptEmpHttp({ { kDeptNo, parentno }, { QStringLiteral("type"), 1 },
                                   { QStringLiteral("page"), currentPage - 1 } },
                    deptsShort && empsShort ? 0 : (empsShort ? 2 : 1));
        }
    }
    buildSelecctedTreeModel(parentno, parent, currentPage);
}

// Tells whether a department may be chosen as a whole: 1 means more users than maxCount, 2 means
// none, 0 means it may. With 0 the employees may still be downloading; the department then waits
// in m_selectDeptNos and slot_onSelectEmp announces it.
int OrgArchController::canSelectedEmp(QString parentno, int maxCount)
{
    const int users = totalsOf(parentno).users;
    if (users > maxCount)
        return 1;
    if (users == 0)
        return 2;
    EmpTableModel *empModel = OrgArchController::empModel();
    const int stored = empModel ? empModel->getEmpCount(parentno) : 0;
    m_loadTarget = 2;
    setSelectedPage(parentno, 1);
    if (empModel && stored < users && m_syncType != 0) {
        m_selectDeptNos.append(parentno);
        getDeptEmpHttp({ { QStringLiteral("emplastdate"), empModel->getLastDate(parentno) }, { kDeptNo, parentno },
                           { QStringLiteral("type"), 1 } },
            2);
    }
    return 0;
}

QVariantList OrgArchController::getSelectedEmp(QString parentno)
{
    const QVariantList stored = getEmpFromLocal(DataManager::getInstance()->orgId(), parentno);
    // The department stops waiting once all its employees are stored; until then each finished
    // load announces it again.
    if (stored.size() >= totalsOf(parentno).users)
        m_selectDeptNos.removeOne(parentno);
    const QString own = DataManager::getInstance()->myselfText();
    QVariantList items;
    for (const QVariant &value : stored) {
        const QVariantMap employee = value.toMap();
        const QString ekid = employee.value(kEkid).toString();
        // The user's own entry is marked with usertype 1, and the others with 0.
        items.append(QVariantMap { { QStringLiteral("contactname"), employee.value(kName).toString() },
            { QStringLiteral("contactekid"), ekid },
            { QStringLiteral("contactphone"), employee.value(QStringLiteral("phone")).toString() },
            { QStringLiteral("isdelete"), true }, { QStringLiteral("usertype"), ekid == own ? 1 : 0 } });
    }
    return items;
}

// Keeps those accounts that are stored for this organisation, in the order given. One lookup
// covers the whole list; without a table the result is empty.
QStringList OrgArchController::storedEkids(QStringList ekids)
{
    EmpTableModel *employees = empModel();
    if (!employees)
        return {};
    const QHash<QString, QString> stored
        = employees->departmentsOf(DataManager::getInstance()->orgId().toInt(), QSet<QString>(ekids.begin(), ekids.end()));
    QStringList kept;
    for (const QString &ekid : qAsConst(ekids)) {
        if (stored.contains(ekid))
            kept << ekid;
    }
    return kept;
}

// Page and department belong together: the page counts only for the department it was asked for.
void OrgArchController::setSelectedPage(const QString &parentno, int page)
{
    m_selectedPage = page;
    m_selectedPageDept = parentno;
}

void OrgArchController::slot_onLoadSelectedTreeModel()
{
    finishTask();
    const auto pending = m_selectedIndexMap.constFind(m_curDeptNo);
    // The page the user is on: the one asked for in the department last paged, the one shown in
    // any other (a download the organisation tree or an edit asked for).
    const bool paged = m_curDeptNo == m_selectedPageDept;
    if (pending == m_selectedIndexMap.constEnd()) {
        // Only the top level (the empty number) may be rebuilt without a remembered node.
        if (m_curDeptNo.isEmpty())
            buildSelecctedTreeModel(m_curDeptNo, QModelIndex(), paged ? m_selectedPage : 1);
        return;
    }
    // A node whose row has gone since is not rebuilt: its index would name the top level.
    if (pending->isValid()) {
        // A plain copy is enough here, since the rebuild removes only the node's children and not
        // the node.
        const QModelIndex node = *pending;
        buildSelecctedTreeModel(m_curDeptNo, node, paged ? m_selectedPage : pageShown(selectedTree(), node));
    }
}

void OrgArchController::slot_onSelectEmp()
{
    finishTask();
    // Iterates over a copy, because a receiver that calls getSelectedEmp during the signal removes
    // entries from the member list.
    const QStringList pending = m_selectDeptNos;
    for (const QString &deptno : pending)
        emit updateSelectedEmp(deptno);
}
