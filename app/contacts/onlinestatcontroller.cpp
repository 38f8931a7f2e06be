/*
 * Keeps the on line state of the user and of colleagues, and carries it into the organisation
 * tree, the circle user table and the signals for views. Pushes enter through
 * slot_onRecvUserStatus() and go to handleReply() or handleChangeNotice(), which update
 * m_userStats, the tree row, the kinds of client and the department counts. Tree rows are looked
 * for only under nodes remembered by recordIndex(), so departments not recorded there stay
 * untouched. The own state has its own path: the user, the heartbeat and the network change
 * m_onlineStat, and coming on line asks the service for states again.
 */
#include "onlinestatcontroller.h"

#include "cdatabase.h"
#include "circleusertablemodel.h"
#include "core.h"
#include "csystemtrayicon.h"
#include "datamanager.h"
#include "depttablemodel.h"
#include "ekenterprise.h"
#include "ekjsonnumber.h"
#include "eknetworkwatch.h"
#include "emptablemodel.h"
#include "logincontroller.h"
#include "orgarchcontroller.h"
#include "treemodel.h"

#include <QIcon>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QNetworkConfigurationManager>
#include <QSet>

using EKSDK_NAMESPACE::EkJsonNumber;

namespace {

const QString kContactEkid = QStringLiteral("contactekid");
const QString kUserStat = QStringLiteral("userstat");
const QString kDeptNo = QStringLiteral("deptno");
const QString kNodeType = QStringLiteral("nodetype");

enum PushType { Reply = 0, ChangeNotice = 1 };

// Gives a copy of the node's map; a change reaches the tree only through setData().
QVariantMap itemOf(TreeModel *tree, const QModelIndex &index)
{
    return tree->data(index, TreeModel::ModelDataRole).toMap();
}

// The rows of a department page that presence may reorder: all but a page row, which stays last.
int rowsAbovePageRow(TreeModel *tree, const QModelIndex &department)
{
    const int rows = tree->rowCount(department);
    // Only the last row is tested: 51 rows ending in a page row give 50.
    const bool paged = rows > 0
        && itemOf(tree, tree->index(rows - 1, 0, department)).value(kNodeType).toString() == QLatin1String("page");
    return paged ? rows - 1 : rows;
}

// A state the program knows; anything else the service sends is kept as off line.
int knownState(int state)
{
    switch (state) {
    case OnlineStatController::OnLine:
    case OnlineStatController::OffLine:
    case OnlineStatController::AwaitingConfirmation:
        return state;
    default:
        return OnlineStatController::OffLine;
    }
}

QString ekidText(const QJsonObject &entry)
{
    return EkJsonNumber::idText(entry.value(QStringLiteral("ekid")));
}

int statusOf(const QJsonObject &entry)
{
    return knownState(EkJsonNumber::toInt(entry.value(QStringLiteral("status"))));
}

// The kinds of client an entry's "statussub" lists: 1 a computer, 2 any other (a phone).
int clientsOf(const QJsonObject &entry)
{
    int clients = 0;
    for (const QJsonValue &client : entry.value(QStringLiteral("statussub")).toArray()) {
        const QJsonValue platform = client.toObject().value(QStringLiteral("platform"));
        // The kinds are bits: a computer and a phone together give 3. A platform that is not a
        // string counts as the other kind, and an entry without a list gives 0.
        clients |= platform.isString() && platform.toString().toInt() == OnlineStatController::DesktopPlatform ? 1 : 2;
    }
    return clients;
}

EmpTableModel *employees()
{
    // Null when the model is missing or of another type, so callers test the result.
    return qobject_cast<EmpTableModel *>(CDatabase::getInstance()->getModel(QStringLiteral("emp")));
}

CircleUserTableModel *circleUsers()
{
    return qobject_cast<CircleUserTableModel *>(CDatabase::getInstance()->getModel(QStringLiteral("circleuser")));
}

int currentOrg()
{
    return DataManager::getInstance()->orgId().toInt();
}

} // namespace

// The network watcher is Qt's reachability notice of 5.15 (deprecated there, without successor
// before Qt 6.1).
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
OnlineStatController::OnlineStatController(QObject *parent)
    : QObject(parent)
    , m_network(new QNetworkConfigurationManager)
{
    connect(m_network, &QNetworkConfigurationManager::onlineStateChanged, this,
        &OnlineStatController::slot_onlineStateChanged);
    // The library's transfers end at once when the machine goes off line.
    if (auto *network = EKSDK_NAMESPACE::EkNetworkWatch::instance())
        connect(m_network, &QNetworkConfigurationManager::onlineStateChanged, network,
            &EKSDK_NAMESPACE::EkNetworkWatch::report);
    auto *enterprise = EKSDK_NAMESPACE::EkEnterprise::getInstance();
    connect(enterprise, &EKSDK_NAMESPACE::EkEnterprise::HeartStat, this, &OnlineStatController::slot_HeartStat);
    connect(enterprise, &EKSDK_NAMESPACE::EkEnterprise::statOnlineResult, this,
        &OnlineStatController::slot_onRecvUserStatus);
    connect(enterprise, &EKSDK_NAMESPACE::EkEnterprise::recvOtherLoading, this,
        &OnlineStatController::slot_onRecvOtherLoading);
}

OnlineStatController::~OnlineStatController()
{
    // Created without a parent, so it is deleted here.
    delete m_network;
}
QT_WARNING_POP

TreeModel *OnlineStatController::tree()
{
    return Core::getInstance()->getTreeModel();
}

bool OnlineStatController::treeIsEmpty(TreeModel *tree)
{
    // Tested before locking, since the mutex belongs to the tree itself.
    return !tree || tree->rowCount(QModelIndex()) == 0;
}

QString OnlineStatController::ownEkidText() const
{
    const EKSDK_NAMESPACE::EkContact *myself = DataManager::getInstance()->getMyself();
    // Empty while the own contact is unknown or has ekid 0, so no real ekid is then taken for the
    // user's own.
    return myself && myself->ekid != 0 ? QString::number(myself->ekid) : QString();
}

// Own state.

int OnlineStatController::getOnlineStat()
{
    return m_onlineStat;
}

void OnlineStatController::setonlineStat(int stat)
{
    // The user's choice is kept apart from m_onlineStat, so that slot_onlineStateChanged() can
    // tell it from a lost connection.
    m_userOffLine = stat == OffLine;
    applyOwnState(stat);
}

void OnlineStatController::applyOwnState(int stat)
{
    // Coming on line by any path, a heartbeat included, ends an earlier choice to stay off line.
    if (stat == OnLine)
        m_userOffLine = false;
    m_onlineStat = stat;
    emit onlinestatchange();
    setSystemTrayIcon();
    // A state that is neither of the two changes only the signal and the icon.
    if (stat == OffLine)
        OrgArchController::getInstance()->refreshOrgArch();
    else if (stat == OnLine)
        getUserStatus(QVariant());
}

void OnlineStatController::setSystemTrayIcon()
{
    CSystemTrayIcon *tray = Core::getInstance()->getSystemTrayIcon();
    if (!tray)
        return;
    // Awaiting confirmation shows the same icon as off line.
    tray->setIcon(QIcon(m_onlineStat != OnLine ? QStringLiteral(":/resources/EKVON.ico")
                                               : QStringLiteral(":/resources/EKVO.ico")));
}

void OnlineStatController::slot_HeartStat(int stat)
{
    // Without this test a repeated heartbeat would refresh the tree or ask for the states again
    // each time.
    if (stat == m_onlineStat)
        return;
    applyOwnState(stat);
}

void OnlineStatController::slot_onlineStateChanged(bool online)
{
    if (online) {
        // Only a session the user keeps on line comes back with the network.
        if (!LoginController::getInstance()->getLogined() || m_userOffLine)
            return;
        // Not compared with the current state first, so the states are asked for again even if
        // m_onlineStat was still on line.
        applyOwnState(OnLine);
        emit onlinestatchange();
        if (CSystemTrayIcon *tray = Core::getInstance()->getSystemTrayIcon())
            tray->clearUimd();
        return;
    }
    if (m_onlineStat != OnLine)
        return;
    goOffLine();
}

// Unlike setonlineStat(OffLine) this leaves m_userOffLine alone, so a lost network does not count
// as the user's choice and the session can come back with it.
void OnlineStatController::goOffLine()
{
    m_onlineStat = OffLine;
    emit onlinestatchange();
    setSystemTrayIcon();
    OrgArchController::getInstance()->refreshOrgArch();
    emit onlinestatchange();
}

void OnlineStatController::slot_onRecvOtherLoading(QVariant)
{
    emit recvOtherLoading();
}

int OnlineStatController::getShieldUser()
{
    return m_shieldUser;
}

int OnlineStatController::setShieldUser(int showOffline)
{
    m_shieldUser = showOffline;
    // Presence finds no rows in the tree until the departments are recorded again with
    // recordIndex().
    clearRecordIndex();
    OrgArchController::getInstance()->refreshOrgArch();
    return 0;
}

// Kept states.

int OnlineStatController::getOnlineStatEkid(QString ekid)
{
    // The user's own entry reads as on line whatever m_onlineStat says; an ekid never heard of
    // reads as off line.
    if (ekid == ownEkidText())
        return OnLine;
    const auto found = m_userStats.constFind(ekid);
    return found == m_userStats.constEnd() ? OffLine : found->state;
}

void OnlineStatController::setOnlineStatEkid(QString ekid, int stat)
{
    if (ekid == ownEkidText())
        return;
    // Changes only a state already kept: an unknown ekid is not added, and neither the tree nor a
    // signal follows.
    const auto found = m_userStats.find(ekid);
    if (found != m_userStats.end())
        found->state = stat;
}

void OnlineStatController::getUserStatus(QVariant variant)
{
    EKSDK_NAMESPACE::EkEnterprise::getInstance()->getUserStatus(variant);
}

int OnlineStatController::getPcOrPhoneStatEkid(QString ekid)
{
    const auto found = m_userStats.constFind(ekid);
    // The state is tested too, because sweepAwaiting() sets a colleague off line without clearing
    // his clients. The result is 0 for none, 1 for a computer, 2 for another client and 3 for
    // both.
    return found == m_userStats.constEnd() || found->state == OffLine ? 0 : found->clients;
}

// Remembered department nodes.

void OnlineStatController::recordIndex(QString key, QModelIndex index)
{
    // A persistent index follows its node when rows move and turns invalid when the node is
    // removed, which is why the loops over m_deptIndexes test it.
    m_deptIndexes.insert(key, QPersistentModelIndex(index));
}

QModelIndex OnlineStatController::getIndexOfDept(QString key)
{
    // An unknown key gives an invalid index.
    return m_deptIndexes.value(key);
}

void OnlineStatController::clearRecordIndex()
{
    m_deptIndexes.clear();
}

void OnlineStatController::clearOneRecordIndex(QString key)
{
    m_deptIndexes.remove(key);
}

void OnlineStatController::clearOnlineStatus()
{
    m_deptIndexes.clear();
    m_userStats.clear();
}

// The department's colleagues on line, those of its sub-departments at any depth included, as its
// member count includes them.
int OnlineStatController::getCurOnlineCount(QString deptno)
{
    if (!employees())
        return -1;
    return departmentCounts({ deptno }).value(deptno).online;
}

int OnlineStatController::getDeptMemberCount(const QString &deptno)
{
    return departmentCounts({ deptno }).value(deptno).members;
}

// One reading of the stored departments and of the employees per department serves every
// department asked for; the colleagues on line are looked up only while someone is.
QHash<QString, OnlineStatController::DepartmentCount> OnlineStatController::departmentCounts(const QStringList &deptnos)
{
    auto *departments = qobject_cast<DeptTableModel *>(CDatabase::getInstance()->getModel(QStringLiteral("dept")));
    EmpTableModel *stored = employees();
    const QString orgId = QString::number(currentOrg());
    const QHash<QString, DeptTableModel::Link> links
        = departments ? departments->departmentLinks(orgId) : QHash<QString, DeptTableModel::Link>();
    const QMultiHash<QString, QString> children
        = departments ? departments->namedChildren(orgId) : QMultiHash<QString, QString>();
    const QHash<QString, int> storedCounts = stored ? stored->countsByDepartment(currentOrg()) : QHash<QString, int>();
    const QHash<QString, int> online = onlineByOwnDepartment();
    QHash<QString, DepartmentCount> counts;
    for (const QString &deptno : deptnos) {
        // The sums are added to this entry, so a number listed twice in deptnos would count
        // double; departmentChain() lists each once.
        DepartmentCount &count = counts[deptno];
        QStringList subtree { deptno };
        // Keeps a department reached twice, or a loop in the stored parents, from being counted
        // again or running without end.
        QSet<QString> seen { deptno };
        // The list grows while it is walked, hence the index instead of an iterator. A department
        // with 5 members and a sub-department with 3 ends at 8.
        for (int next = 0; next < subtree.size(); ++next) {
            const QString dept = subtree.at(next);
            // The department's own count, but never fewer than the colleagues stored under it.
            count.members += qMax(links.value(dept).usercount, storedCounts.value(dept));
            count.online += online.value(dept);
            // Entries of one key lie next to each other in the hash, so the walk ends at the first
            // other key.
            for (auto child = children.constFind(dept); child != children.constEnd() && child.key() == dept; ++child) {
                if (!seen.contains(*child)) {
                    seen.insert(*child);
                    subtree << *child;
                }
            }
        }
    }
    return counts;
}

// Colleagues on line per the department they are stored in: one look-up of the stored departments,
// none while nobody is known on line.
QHash<QString, int> OnlineStatController::onlineByOwnDepartment() const
{
    QHash<QString, int> counts;
    QSet<QString> online;
    for (auto it = m_userStats.constBegin(); it != m_userStats.constEnd(); ++it) {
        // A colleague awaiting confirmation is not counted as on line.
        if (it->state == OnLine)
            online.insert(it.key());
    }
    EmpTableModel *stored = employees();
    if (online.isEmpty() || !stored)
        return counts;
    const QHash<QString, QString> departments = stored->departmentsOf(currentOrg(), online);
    for (const QString &department : departments)
        ++counts[department];
    return counts;
}

// The department and every department above it, each once.
QStringList OnlineStatController::departmentChain(const QString &deptno)
{
    auto *departments = qobject_cast<DeptTableModel *>(CDatabase::getInstance()->getModel(QStringLiteral("dept")));
    QStringList chain { deptno };
    while (departments) {
        const QString parent = departments->getDeptInfoById(chain.last()).value(QStringLiteral("parentno")).toString();
        // Ends at a department without a parent, or at one already in the chain, so a loop in the
        // stored data stops. With 12 under 5 under 1, the chain of 12 is 12, 5, 1.
        if (parent.isEmpty() || chain.contains(parent))
            break;
        chain << parent;
    }
    return chain;
}

QModelIndex OnlineStatController::findColleagueRow(TreeModel *tree, const QString &ekid, QModelIndex *department) const
{
    // Goes through the recorded departments in hash order and takes the first hit, skipping nodes
    // that have since been removed.
    for (auto it = m_deptIndexes.constBegin(); it != m_deptIndexes.constEnd(); ++it) {
        const QModelIndex node = *it;
        if (!node.isValid())
            continue;
        const QModelIndex index = findColleagueRowUnder(tree, node, ekid);
        if (!index.isValid())
            continue;
        if (department)
            *department = node;
        return index;
    }
    return QModelIndex();
}

// Pushes.

void OnlineStatController::slot_onRecvUserStatus(QVariant variant)
{
    const QVariantMap map = variant.toMap();
    if (map.isEmpty())
        return;
    const QJsonObject json = QJsonDocument::fromJson(map.value(QStringLiteral("json")).toByteArray()).object();
    const QJsonValue type = json.value(QStringLiteral("type"));
    if (type.isUndefined() || !json.contains(QStringLiteral("userlist")))
        return;
    const QJsonArray users = json.value(QStringLiteral("userlist")).toArray();
    // A type that is not a number is treated as a reply; a number other than 0 and 1 is ignored.
    switch (type.isDouble() ? EkJsonNumber::toInt(type, -1) : Reply) {
    case Reply:
        handleReply(users);
        break;
    case ChangeNotice:
        handleChangeNotice(users);
        break;
    default:
        break;
    }
}

void OnlineStatController::handleChangeNotice(const QJsonArray &users)
{
    CircleUserTableModel *members = circleUsers();
    for (const QJsonValue &value : users) {
        const QJsonObject entry = value.toObject();
        const QString ekid = ekidText(entry);
        const int status = statusOf(entry);
        // Comes before writeClients(), because with off line colleagues hidden this call may
        // insert the very row that one looks for.
        updateTreeRow(ekid, status);
        // A notice that names the clients is believed; one that does not keeps what was told.
        int clients = m_userStats.value(ekid).clients;
        if (status == OffLine)
            clients = 0;
        else if (entry.contains(QStringLiteral("statussub")))
            clients = clientsOf(entry);
        // Stored before announce(), whose department counts are taken from m_userStats.
        m_userStats.insert(ekid, User_Stat { ekid, status, clients });
        writeClients(ekid, clients);
        announce(ekid, status, members);
        emit userOnlineStatusChange(ekid, status);
    }
}

void OnlineStatController::handleReply(const QJsonArray &users)
{
    for (const QJsonValue &value : users) {
        const QJsonObject entry = value.toObject();
        const QString ekid = ekidText(entry);
        const int status = statusOf(entry);
        const int clients = clientsOf(entry);
        // -1 stands for a colleague not kept so far.
        int previous = -1;
        const auto kept = m_userStats.find(ekid);
        if (kept != m_userStats.end()) {
            // Awaiting confirmation counts as on line here, so a reply that confirms it leaves the
            // tree row alone, while one that says off line moves or removes it.
            previous = kept->state == AwaitingConfirmation ? OnLine : kept->state;
            kept->state = status;
            kept->clients = clients;
        } else {
            m_userStats.insert(ekid, User_Stat { ekid, status, clients });
        }
        if (previous != status)
            updateTreeRow(ekid, status);
        announce(ekid, status, circleUsers());

        TreeModel *organisation = tree();
        if (treeIsEmpty(organisation))
            return;
        // writeClients() locks the same mutex again while it is held here, so the mutex has to be
        // recursive. Slots connected directly to the signal below run under this lock as well.
        QMutexLocker lock(organisation->mutex);
        writeClients(ekid, clients);
        emit userOnlineStatusChange(ekid, status);
    }
    // Comes after the last entry, so that colleagues named in the reply have their answer before
    // those still awaiting are set off line.
    sweepAwaiting();
}

// The colleague's row in the organisation tree, when it is shown, names his kinds of client.
void OnlineStatController::writeClients(const QString &ekid, int clients)
{
    TreeModel *organisation = tree();
    if (treeIsEmpty(organisation))
        return;
    QMutexLocker lock(organisation->mutex);
    const QModelIndex row = findColleagueRow(organisation, ekid);
    if (!row.isValid())
        return;
    // The whole map is read, changed and written back, so that its other keys survive.
    QVariantMap item = itemOf(organisation, row);
    item.insert(QStringLiteral("onlinepc"), clients & 1 ? 1 : 0);
    item.insert(QStringLiteral("onlinephone"), clients & 2 ? 1 : 0);
    organisation->setData(row, item, TreeModel::ModelDataRole);
}

void OnlineStatController::sweepAwaiting()
{
    CircleUserTableModel *members = circleUsers();
    QStringList awaiting;
    // Gathered first, because the signals of the second loop may reach code that changes
    // m_userStats, which must not happen while the hash is walked.
    for (const User_Stat &kept : qAsConst(m_userStats)) {
        if (kept.state == AwaitingConfirmation)
            awaiting.append(kept.ekid);
    }
    for (const QString &ekid : qAsConst(awaiting)) {
        m_userStats[ekid].state = OffLine;
        updateTreeRow(ekid, OffLine);
        announce(ekid, OffLine, members);
        emit userOnlineStatusChange(ekid, OffLine);
    }
}

void OnlineStatController::updateTreeRow(const QString &ekid, int state)
{
    // With 1 off line colleagues are hidden, so rows are inserted and removed; otherwise a row
    // stays in the tree and only changes place and state.
    if (m_shieldUser == 1)
        shieldTreeModel(ekid, state);
    else
        changeTreeModel(ekid, state);
}

void OnlineStatController::announce(const QString &ekid, int state, CircleUserTableModel *members)
{
    // Reads m_userStats, so the new state must be stored before announce() is called.
    changeOnlineUserCount(ekid);
    if (members) {
        // The table is updated before the circles are signalled, so a view that reads it on the
        // signal finds the new state.
        members->updateCircleUserStat(ekid, state);
        for (const QVariant &circle : members->selectcircleid(ekid))
            emit circleusermodelflesh(circle.toMap().value(QStringLiteral("circleid")).toString());
    }
    emit updateUserpicStatus(ekid, state);
    emit fleshtabview();
}

// The organisation tree.

bool OnlineStatController::ascendingLessThan(const QVariant &a, const QVariant &b)
{
    // Orders by the number in "extra", so 9 comes before 10, then by name. Text that is no number
    // counts as 0.
    const QVariantMap left = a.toMap();
    const QVariantMap right = b.toMap();
    const int leftOrder = left.value(QStringLiteral("extra")).toString().toInt();
    const int rightOrder = right.value(QStringLiteral("extra")).toString().toInt();
    if (leftOrder != rightOrder)
        return leftOrder < rightOrder;
    return left.value(QStringLiteral("name")).toString() < right.value(QStringLiteral("name")).toString();
}

// Moves the colleague's row to its place and writes the new state. On line rows come before off
// line ones, and ascendingLessThan() orders each group. Take A and C on line, then B and D off
// line, with equal "extra": B coming on line goes to row 1, before C; if instead C goes off line,
// it lands at row 2, between B and D.
void OnlineStatController::changeTreeModel(QString ekid, int state)
{
    TreeModel *organisation = tree();
    if (treeIsEmpty(organisation))
        return;
    QMutexLocker lock(organisation->mutex);
    QModelIndex department;
    const QModelIndex found = findColleagueRow(organisation, ekid, &department);
    if (!found.isValid() || !department.isValid())
        return;
    const int old = found.row();
    const QVariantMap before = itemOf(organisation, found);
    QVariantMap item = before;
    item.insert(kUserStat, state);

    const int rows = rowsAbovePageRow(organisation, department);
    // A state 10 from the service places the row as on line.
    const bool online = state != OffLine;
    // Where no row ends the search, an on line colleague stays put and an off line one goes to the
    // end, above a page row.
    int target = online ? old : rows;
    for (int row = 0; row < rows; ++row) {
        const QVariantMap other = itemOf(organisation, organisation->index(row, 0, department));
        // Rows without a state take no part in the ordering.
        if (!other.contains(kUserStat))
            continue;
        const int shown = other.value(kUserStat).toInt();
        const bool sortsBefore = ascendingLessThan(before, other);
        // An on line colleague stops at the first off line row or the first he sorts before; an
        // off line one passes the on line rows and stops at the first off line row he sorts
        // before.
        const bool ends = online ? shown == OffLine || sortsBefore : shown == OffLine && sortsBefore;
        if (ends) {
            target = row;
            break;
        }
    }
    // The target is counted with the old row still in place. Removing that row shifts later ones
    // up by one, so a move from row 1 to target 3 inserts at row 2.
    int moved = old;
    if (target == rows)
        moved = rows - 1;
    else if (target != old)
        moved = target < old ? target : target - 1;
    if (moved != old) {
        // The indexes found above no longer serve after this; only row numbers and the copied map
        // are used from here on.
        organisation->removeRows(old, 1, department);
        organisation->insertRows(moved, 1, department);
    }
    const QModelIndex written = organisation->index(moved, 0, department);
    // Written even when the row did not move, since its state has changed, and a newly inserted
    // row needs the whole map.
    if (written.isValid())
        organisation->setData(written, item, TreeModel::ModelDataRole);
}

// Used while off line colleagues are hidden: going off line removes the row, and any other state
// inserts one built from the stored employee if none is shown.
void OnlineStatController::shieldTreeModel(QString ekid, int state)
{
    TreeModel *organisation = tree();
    EmpTableModel *stored = employees();
    if (treeIsEmpty(organisation) || !stored)
        return;
    QMutexLocker lock(organisation->mutex);
    const QVariantMap employee = stored->getEmpByEkidOld(currentOrg(), ekid);
    if (employee.isEmpty())
        return;
    QModelIndex department;
    for (auto it = m_deptIndexes.constBegin(); it != m_deptIndexes.constEnd(); ++it) {
        // A hidden colleague has no row to search for, so the department is found by its number
        // among the recorded nodes.
        if (it->isValid() && itemOf(organisation, *it).value(kDeptNo).toString() == employee.value(kDeptNo).toString()) {
            department = *it;
            break;
        }
    }
    if (!department.isValid())
        return;
    const QModelIndex shown = findColleagueRowUnder(organisation, department, ekid);
    if (state == OffLine) {
        if (shown.isValid())
            organisation->removeRows(shown.row(), 1, department);
        return;
    }
    // A row already shown is left as it is, so no colleague appears twice.
    if (shown.isValid())
        return;
    const int rows = rowsAbovePageRow(organisation, department);
    int target = rows;
    for (int row = 0; row < rows; ++row) {
        const QVariantMap other = itemOf(organisation, organisation->index(row, 0, department));
        // A row without a state is compared as if on line. With equal "extra", B comes in at row 1
        // between A and C.
        if (other.value(kUserStat, OnLine).toInt() != OnLine)
            continue;
        if (ascendingLessThan(employee, other)) {
            target = row;
            break;
        }
    }
    QVariantMap item = employee;
    // The stored record keeps its own keys, and name, ekid and phone are entered a second time
    // under the tree's keys.
    item.insert(QStringLiteral("contactname"), employee.value(QStringLiteral("name")).toString());
    item.insert(kContactEkid, employee.value(QStringLiteral("ekid")).toString());
    item.insert(QStringLiteral("contactphone"), employee.value(QStringLiteral("phone")).toString());
    // Whatever state brought the row in, it is written as on line.
    item.insert(kUserStat, int(OnLine));
    item.insert(QStringLiteral("btnchecked"), false);
    item.insert(kNodeType, QStringLiteral("emp"));
    item.insert(QStringLiteral("itemtype"), QStringLiteral("org"));
    if (organisation->insertRows(target, 1, department))
        organisation->setData(organisation->index(target, 0, department), item, TreeModel::ModelDataRole);
}

// The count of each shown department row the colleague belongs to, directly or below it.
void OnlineStatController::changeOnlineUserCount(QString ekid)
{
    TreeModel *organisation = tree();
    EmpTableModel *stored = employees();
    if (treeIsEmpty(organisation) || !stored)
        return;
    QMutexLocker lock(organisation->mutex);
    const EmpRecord employee = stored->getEmpByEkid(currentOrg(), ekid);
    // -1 means there is no department to count for.
    if (employee.deptno == -1)
        return;
    // A colleague in 12 under 5 changes the counts of both, since the count of 5 includes that of
    // 12.
    const QStringList chain = departmentChain(QString::number(employee.deptno));
    // Persistent, so the rows stay right should a setData() below lead to rows being moved.
    QList<QPersistentModelIndex> rows;
    for (auto it = m_deptIndexes.constBegin(); it != m_deptIndexes.constEnd(); ++it) {
        const QModelIndex node = *it;
        if (!node.isValid())
            continue;
        // Looks at the children of recorded nodes, so a department's count is written only where
        // its parent node is recorded.
        for (int row = 0; row < organisation->rowCount(node); ++row) {
            const QModelIndex index = organisation->index(row, 0, node);
            const QVariantMap item = itemOf(organisation, index);
            if (item.value(kNodeType).toString() == QLatin1String("dept") && chain.contains(item.value(kDeptNo).toString()))
                rows << index;
        }
    }
    if (rows.isEmpty())
        return;
    // Counted once for the whole chain, and only when a row is there to show it, because this
    // reads the stored tables.
    const QHash<QString, DepartmentCount> counts = departmentCounts(chain);
    for (const QPersistentModelIndex &index : qAsConst(rows)) {
        QVariantMap item = itemOf(organisation, index);
        item.insert(QStringLiteral("onlineusercount"), counts.value(item.value(kDeptNo).toString()).online);
        organisation->setData(index, item, TreeModel::ModelDataRole);
    }
}

// Searches direct children only, without going into sub-departments; the result is invalid when
// the colleague has no row there.
QModelIndex OnlineStatController::findColleagueRowUnder(TreeModel *tree, const QModelIndex &department, const QString &ekid)
{
    for (int row = 0; row < tree->rowCount(department); ++row) {
        const QModelIndex index = tree->index(row, 0, department);
        if (tree->data(index, TreeModel::ContactEkidRole).toString() == ekid)
            return index;
    }
    return QModelIndex();
}
