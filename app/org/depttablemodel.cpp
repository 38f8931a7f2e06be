/*
 * Keeps the departments of each organisation in the dept table and answers questions about them
 * for the logged-in account. Downloads merge whole lists, pushes change one department, and
 * employee changes adjust the stored counts. The links of one organisation (parent, count and
 * named children) are also held in memory, and are served only while the account, the organisation
 * and the table's write count match those of the reading. addToUserCounts carries the links along
 * with its own writes; another counted write makes the next caller read the table again. Look-ups
 * that take no organisation use the current one.
 */
#include "depttablemodel.h"

#include "datamanager.h"
#include "ekjsonnumber.h"
#include "eklog.h"
#include "ekloggermanager.h"
#include "emptablemodel.h"
#include "sqlconnections.h"
#include "sqltransaction.h"

#include <QJsonDocument>
#include <QMutexLocker>
#include <QJsonObject>

#include <algorithm>

using EKSDK_NAMESPACE::EkJsonNumber;

namespace {

const QString kOrgId = QStringLiteral("orgid");
const QString kDeptNo = QStringLiteral("deptno");
const QString kParentNo = QStringLiteral("parentno");
const QString kName = QStringLiteral("name");
const QString kUserCount = QStringLiteral("usercount");
const QString kExtra = QStringLiteral("extra");
const char *const kTable = "dept";

QString currentOrg()
{
    return DataManager::getInstance()->orgId();
}

// The "order" member of a JSON object text (the HTTP pages), or the number itself when the text
// is a plain number (the pages over the service connection); 0 for anything else.
QString sortNumber(const QVariant &extra)
{
    // Both forms end as the same plain text: " 07 " and {"order": 7} each give "7". An empty text
    // is no number and goes on to the JSON branch.
    bool plain = false;
    const int number = extra.toString().trimmed().toInt(&plain);
    if (plain)
        return QString::number(number);
    const QJsonObject object = QJsonDocument::fromJson(extra.toString().toUtf8()).object();
    return QString::number(EkJsonNumber::toInt(object.value(QStringLiteral("order"))));
}

QVariantList sorted(QVariantList list)
{
    // std::sort is not stable, so departments with equal number and name may come in either order.
    std::sort(list.begin(), list.end(), &DeptTableModel::deptLessThan);
    return list;
}

} // namespace

DeptTableModel::DeptTableModel(QSqlDatabase db, QObject *parent)
    : CSqlTableModel(QStringLiteral("dept"), db, parent)
{
    EKSDK_NAMESPACE::EkLoggerManager::getInstance()->addDestination(
        QStringLiteral("eksdk.log"), { QStringLiteral("DeptTableModel") }, EKSDK_NAMESPACE::Trace);
    // Counted from here on.
    SqlConnections::writesTo(kTable);
}

DeptTableModel::~DeptTableModel() = default;

QHash<int, QByteArray> DeptTableModel::roleNames() const
{
    static const QHash<int, QByteArray> names {
        { IdRole, "id" },
        { LoginEkidRole, "loginekid" },
        { OrgIdRole, "orgid" },
        { ParentNoRole, "parentno" },
        { DeptNoRole, "deptno" },
        { NameRole, "name" },
        { UserCountRole, "usercount" },
        { LastDateRole, "lastdate" },
        { ExtraRole, "extra" },
        { SubDeptCountRole, "subdeptcount" },
    };
    return names;
}

// The values that identify one department row. The same map serves as the condition of a select or
// delete and as the start of a row to be stored, which keeps the two in step.
QMap<int, QVariant> DeptTableModel::key(const QString &orgId, const QString &deptNo) const
{
    return { { LoginEkidRole, ownEkid() }, { OrgIdRole, orgId }, { DeptNoRole, deptNo } };
}

void DeptTableModel::updateDept(int orgid, QVariant variant)
{
    EkLog_Trace(logModule(), QStringLiteral("updatedept"));
    const QString orgId = QString::number(orgid);
    SqlTransaction transaction(databaseFile());
    const QVariantList entries = variant.toList();
    for (const QVariant &item : entries) {
        const QVariantMap entry = item.toMap();
        const QString deptNo = entry.value(kDeptNo).toString();
        // Without a number the entry has no key to be stored or deleted under.
        if (deptNo.isEmpty())
            continue;
        const QMap<int, QVariant> where = key(orgId, deptNo);
        // Edit type 2 removes the department; any other value stores it.
        if (EkJsonNumber::toInt(entry.value(QStringLiteral("edittype"))) == 2) {
            if (!selectOneRow({ IdRole }, where).isEmpty())
                deleteOneRow(where);
            continue;
        }
        // The row is built from the entry alone: a column the entry lacks is not filled from the
        // stored row, unlike in updateDeptByServer_21.
        QMap<int, QVariant> row = where;
        row.insert(ParentNoRole, entry.value(kParentNo));
        row.insert(NameRole, entry.value(kName));
        row.insert(UserCountRole, entry.value(kUserCount));
        row.insert(LastDateRole, entry.value(QStringLiteral("lastdate")));
        row.insert(SubDeptCountRole, entry.value(QStringLiteral("subdeptcount")));
        // Stored as a plain number text, because the sorting reads this column with toInt, which
        // would take a JSON text as 0.
        row.insert(ExtraRole, sortNumber(entry.value(kExtra)));
        replaceOneRow(row);
    }
    EkLog_Trace(logModule(), QStringLiteral("updatedept over"));
    transaction.commit();
}

void DeptTableModel::updateDeptByServer_21(int orgid, QVariant variant)
{
    EkLog_Trace(logModule(), QStringLiteral("updateDeptByServer_21"));
    const QString orgId = QString::number(orgid);
    const QVariantMap entry = variant.toMap();
    const QMap<int, QVariant> where = key(orgId, entry.value(kDeptNo).toString());
    SqlTransaction transaction(databaseFile());
    // Read before the replace overwrites the row: the counts and the date stored below come from
    // here. A department renamed while its stored count is 12 keeps the 12.
    const QMap<int, QVariant> stored = selectOneRow({}, where);
    if (EkJsonNumber::toInt(entry.value(QStringLiteral("edittype"))) == 2) {
        if (!stored.isEmpty())
            deleteOneRow(where);
    } else {
        const QString parentNo = entry.value(kParentNo).toString();
        QMap<int, QVariant> row = where;
        // A null text would be bound as NULL, which "parentno = ?" never matches; the empty text
        // is what getDept and getDeptCount ask for when given a null parent.
        row.insert(ParentNoRole, parentNo.isEmpty() ? QStringLiteral("") : parentNo);
        row.insert(NameRole, entry.value(kName));
        row.insert(ExtraRole, entry.value(kExtra));
        // A department not stored before starts with zero counts and a zero date.
        row.insert(UserCountRole, stored.value(UserCountRole, 0).toInt());
        row.insert(LastDateRole, stored.value(LastDateRole, 0.0).toDouble());
        row.insert(SubDeptCountRole, stored.value(SubDeptCountRole, 0).toInt());
        replaceOneRow(row);
    }
    EkLog_Trace(logModule(), QStringLiteral("updateDeptByServer_21 over"));
    transaction.commit();
}

// The kept links, when they were current before the change, take it and stay current.
void DeptTableModel::addToUserCounts(int orgid, const QHash<QString, int> &changes)
{
    if (changes.isEmpty())
        return;
    // A NULL count is taken as 0, and the outer max stops at 0: a stored 3 with a change of -5
    // becomes 0, not -2.
    static const QString add = QStringLiteral("update dept set usercount = max(ifnull(usercount, 0) + ?, 0) "
                                              "where loginekid = ? and orgid = ? and deptno = ?");
    const QString own = ownEkid();
    const QString orgId = QString::number(orgid);
    const QString file = databaseFile();
    // Held until the count of writes is read after the commit: no other write comes between.
    QMutexLocker writer(&SqlConnections::writeMutex());
    // The count the kept links must carry to have been current before this change; it has to be
    // read ahead of the writes below.
    const quint64 before = SqlConnections::writesTo(kTable);
    // Asked before this method opens its own transaction, so that it tells of an outer one.
    const bool nested = SqlConnections::inTransaction(file);
    SqlTransaction transaction(file);
    bool ran = true;
    for (auto it = changes.constBegin(); it != changes.constEnd(); ++it) {
        // The call stands before "&& ran", so a failed statement is remembered without keeping the
        // later ones from running.
        if (!it.key().isEmpty())
            ran = SqlConnections::execWrite(add, { it.value(), own, orgId, it.key() }, file, logModule()) && ran;
    }
    const bool committed = transaction.commit();
    QMutexLocker lock(&m_mutex);
    // Links of another account or organisation, or links already out of date, are left alone;
    // their write count makes links() pass them over.
    if (!m_linksKept || m_links.own != own || m_links.orgId != orgId || m_links.writes != before)
        return;
    // After a failure it is not known which counts were stored, and an outer transaction may still
    // be rolled back, so the links are dropped rather than adjusted.
    if (!ran || !committed || nested) {
        m_linksKept = false;
        return;
    }
    for (auto it = changes.constBegin(); it != changes.constEnd(); ++it) {
        const auto link = m_links.byNumber.find(it.key());
        // The same lower limit as in the statement, so memory and table agree. A number without a
        // link is passed over, as the update adds no row for it either.
        if (link != m_links.byNumber.end())
            link->usercount = qMax(link->usercount + it.value(), 0);
    }
    // Takes this method's own writes into account; without it the next links() would read the
    // whole organisation again.
    m_links.writes = SqlConnections::writesTo(kTable);
}

void DeptTableModel::cleanAllDeptInfo()
{
    SqlTransaction transaction(databaseFile());
    QSqlQuery query = newQuery();
    // Only the current organisation of this account is emptied; rows of other accounts and
    // organisations stay.
    execQuery(query, QStringLiteral("delete from dept where loginekid = ? and orgid = ? "), { ownEkid(), currentOrg() });
    transaction.commit();
}

QVariantList DeptTableModel::getAllDept(QString orgId)
{
    QVariantList list;
    QSqlQuery query = newQuery();
    if (!execQuery(query,
            QStringLiteral("select orgid, deptno, name, usercount, extra from dept where loginekid = ? and orgid = ? "),
            { ownEkid(), orgId }))
        return list;
    while (query.next()) {
        // Leaves out rows with a NULL number or a negative count. A NULL count reads as 0 and
        // stays in the list.
        if (query.value(1).isNull() || query.value(3).toInt() < 0)
            continue;
        list << QVariantMap { { kOrgId, query.value(0) }, { kDeptNo, query.value(1) }, { kName, query.value(2) },
            { kUserCount, query.value(3).toInt() }, { kExtra, query.value(4) } };
    }
    return sorted(list);
}

DeptTableModel::Links DeptTableModel::links(const QString &orgId)
{
    const QString own = ownEkid();
    {
        // Held only for the comparison and the copy. The table is read without it, so a long
        // reading does not block other callers; two threads may then read at the same time.
        QMutexLocker lock(&m_mutex);
        if (m_linksKept && m_links.own == own && m_links.orgId == orgId && m_links.writes == SqlConnections::writesTo(kTable))
            return m_links;
    }
    // Kept only when no write was under way as the reading began and none came during it.
    quint64 settled = 0;
    const bool keep = SqlConnections::settledWritesTo(kTable, databaseFile(), &settled);
    Links read;
    read.own = own;
    read.orgId = orgId;
    read.writes = settled;
    eachRow(QStringLiteral("select deptno, parentno, usercount, name from dept where loginekid = ? and orgid = ? "),
        { own, orgId }, [&read](const QSqlQuery &query) {
            const QString deptno = query.value(0).toString();
            if (deptno.isEmpty())
                return;
            // The last member notes whether the department has a name, which decides below whether
            // it is listed under its parent.
            const Link link { query.value(1).toString(), query.value(2).toInt(), !query.value(3).toString().isEmpty() };
            read.byNumber.insert(deptno, link);
        });
    // Built from the finished hash rather than row by row, so a number read twice is listed once,
    // under the parent of its last row. Unnamed departments keep their link but are nobody's
    // child.
    for (auto it = read.byNumber.constBegin(); it != read.byNumber.constEnd(); ++it) {
        if (it->named)
            read.children.insert(it->parentno, it.key());
    }
    // If the count has moved, the rows may mix states from before and after a write: the caller
    // still gets them, but they are not kept.
    if (keep && SqlConnections::writesTo(kTable) == settled) {
        QMutexLocker lock(&m_mutex);
        m_links = read;
        m_linksKept = true;
    }
    return read;
}

QHash<QString, DeptTableModel::Link> DeptTableModel::departmentLinks(const QString &orgId)
{
    // The caller gets a snapshot: the hash is implicitly shared and detaches when addToUserCounts
    // changes the kept one.
    return links(orgId).byNumber;
}

QMultiHash<QString, QString> DeptTableModel::namedChildren(const QString &orgId)
{
    return links(orgId).children;
}

QVariantList DeptTableModel::getDept(QString orgId, QString parentNo)
{
    QVariantList list;
    // A null parent is asked for as the empty text, since NULL would match no row. Departments
    // without a name are left out here, and those without a number below.
    eachRow(QStringLiteral("select orgid, deptno, parentno, name, usercount, extra from dept where loginekid = ? and "
                           "orgid = ? and parentno = ? and name != '' "),
        { ownEkid(), orgId, parentNo.isNull() ? QStringLiteral("") : parentNo }, [&list](const QSqlQuery &query) {
            if (query.value(1).toString().isEmpty())
                return;
            list << QVariantMap { { kOrgId, query.value(0) }, { kDeptNo, query.value(1) }, { kParentNo, query.value(2) },
                { kName, query.value(3) }, { kUserCount, query.value(4) }, { kExtra, query.value(5) } };
        });
    return sorted(list);
}

int DeptTableModel::count(const QString &sql, const QVariantList &values)
{
    return firstValue(sql, values).toInt();
}

int DeptTableModel::getUserCount(QString orgId, QString deptNo)
{
    // Counts what lies directly under the department: with 2 sub-departments and 5 employees it
    // gives 7. It looks neither deeper nor at the stored usercount.
    return count(QStringLiteral("select count(*) from dept where loginekid = ? and orgid = ? and parentno = ? "),
               { ownEkid(), orgId, deptNo })
        + count(QStringLiteral("select count(*) from emp where loginekid = ? and orgid = ? and deptno = ? "),
            { ownEkid(), orgId, deptNo });
}

QString DeptTableModel::getDeptNameById(QString deptNo)
{
    const QVariant name = firstValue(
        QStringLiteral("select name from dept where loginekid = ? and orgid = ? and deptno = ? "),
        { ownEkid(), currentOrg(), deptNo });
    // A department that is not stored is shown by its number.
    return name.isValid() ? name.toString() : deptNo;
}

double DeptTableModel::getLastDate(QString parentNo)
{
    // The maximum over no rows is NULL, which reads as 0.
    return firstValue(QStringLiteral("select max(lastdate) from dept where loginekid = ? and orgid = ? and parentno = ? "),
        { ownEkid(), currentOrg(), parentNo.isNull() ? QStringLiteral("") : parentNo })
        .toDouble();
}

QVariantMap DeptTableModel::getTotalCount(QString deptNo)
{
    QVariantMap counts;
    eachRow(QStringLiteral("select subdeptcount,usercount from dept where loginekid = ? and orgid = ? and deptno = ? "),
        { ownEkid(), currentOrg(), deptNo }, [&counts](const QSqlQuery &query) {
            // Only the first row counts, and a department that is not stored leaves the map empty.
            // The figures are the stored ones: 3 sub-departments and 10 users give a total of 13.
            if (!counts.isEmpty())
                return;
            const int subDepts = query.value(0).toInt();
            const int users = query.value(1).toInt();
            counts = { { QStringLiteral("subdeptcount"), subDepts }, { kUserCount, users },
                { QStringLiteral("totalcount"), subDepts + users } };
        });
    return counts;
}

int DeptTableModel::getDeptCount(QString parentNo)
{
    // Unnamed departments are counted too, so the result can exceed the length of getDept's list.
    return count(QStringLiteral("select count(*) from dept where loginekid = ? and orgid = ? and parentno = ? "),
        { ownEkid(), currentOrg(), parentNo.isNull() ? QStringLiteral("") : parentNo });
}

QVariantMap DeptTableModel::getDeptInfoById(QString deptNo)
{
    QSqlQuery query = newQuery();
    // The row is fetched only after the statement has run; a failed query and an unknown
    // department both give an empty map.
    if (!execQuery(query,
            QStringLiteral("select orgid, deptno, parentno, name, usercount, extra from dept where loginekid = ? and "
                           "orgid = ? and deptno = ? "),
            { ownEkid(), currentOrg(), deptNo })
        || !query.next())
        return QVariantMap();
    return { { kOrgId, query.value(0) }, { kDeptNo, query.value(1) }, { kParentNo, query.value(2) },
        { kName, query.value(3) }, { kUserCount, query.value(4) }, { kExtra, query.value(5) } };
}

// Departments sort as employees do.
bool DeptTableModel::deptLessThan(const QVariant &a, const QVariant &b)
{
    // Both maps need the "extra" and "name" keys, so a list sorted with this must select those
    // columns.
    return EmpTableModel::ascendingLessThan(a, b);
}
