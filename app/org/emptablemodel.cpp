/*
 * Keeps the employees of each organisation in the emp table for the logged-in account and answers
 * look-ups by account number, user number, phone, name and department. Downloads and pushes both
 * go through mergeEmployees, which writes a list in one transaction and can report what it
 * changed. Beside the table, an index of rows by department is held in memory for one account and
 * organisation; it holds only while the table's write count equals the one it was read at. Short
 * merges carry the index along, and other counted writes make the next reader rebuild it. Where
 * both locks are needed, the write mutex is taken before m_mutex. Merges emit directoryChanged
 * once the surrounding transaction has ended.
 */
#include "emptablemodel.h"

#include "datamanager.h"
#include "ekemployeerecords.h"
#include "ekjsonnumber.h"
#include "eklog.h"
#include "ekloggermanager.h"
#include "sqlconnections.h"
#include "sqltransaction.h"
#include "storeddepartments.h"

#include <QMutexLocker>
#include <QPair>
#include <QSqlRecord>
#include <QVector>

#include <algorithm>
#include <atomic>

using EKSDK_NAMESPACE::EkEmployeeRecords;
using EKSDK_NAMESPACE::EkJsonNumber;

namespace {

// Qualified with the table name because rowByEkid joins dept, which has columns of the same names,
// such as name and extra.
const QString kEmpColumns = QStringLiteral("emp.orgid, emp.deptno, emp.userid, emp.usertype, emp.ekid, emp.name, "
                                           "emp.phone, emp.tel, emp.post, emp.extra, emp.address, emp.email, "
                                           "emp.company, emp.lastdate, emp.signed");

QString currentOrg()
{
    return DataManager::getInstance()->orgId();
}

// The stored employees are nearly all of one account and organisation, so walking emp_index for
// them looks every row up once more: look-ups by other columns read the table in one pass instead
// ("not indexed"), sorted as the index walk gave them where the order counts.
const QString kOwnRowsInIndexOrder = QStringLiteral(" order by emp.userid, emp.id");

// Few enough accounts to name them in one query.
const int kMaxNamedAccounts = 500;
// Few enough rows to read by their ids in one query.
const int kMaxNamedRows = 500;
// A merge of at most this many items keeps what it changed row by row.
const int kRowByRowMerge = 64;

const char *const kTable = "emp";

// The writes made by downloaded merges, over all models of the process. Atomic because a merge on
// one thread adds to it while others read it.
std::atomic<quint64> mergedRows { 0 };

// "?,?,...,?": n placeholders.
QString placeholders(int n)
{
    // For example 3 gives "?,?,?", and 0 gives an empty text.
    return n < 1 ? QString() : QStringLiteral("?") + QStringLiteral(",?").repeated(n - 1);
}

// The employee map of the current row of a query selecting kEmpColumns (and possibly more).
QVariantMap employeeMap(const QSqlQuery &query)
{
    // Keyed by the field names of the result, so a column added to a select, like deptname in
    // rowByEkid, arrives without a change here.
    QVariantMap map;
    const QSqlRecord record = query.record();
    for (int i = 0; i < record.count(); ++i)
        map.insert(record.fieldName(i), query.value(i));
    return map;
}

} // namespace

// Where the employees of one account and organisation are, as read when the table's writes
// stood at writes.
struct EmpTableModel::Departments
{
    // The account, the organisation and the write count must all match before the index below may
    // be used.
    QString own;
    QString orgId;
    quint64 writes = 0;
    StoredDepartments stored;
};

EmpTableModel::EmpTableModel(QSqlDatabase db, QObject *parent)
    : CSqlTableModel(QStringLiteral("emp"), db, parent)
{
    EKSDK_NAMESPACE::EkLoggerManager::getInstance()->addDestination(
        QStringLiteral("eksdk.log"), { QStringLiteral("EmpTableModel") }, EKSDK_NAMESPACE::Trace);
    // Counted from here on.
    writes();
}

EmpTableModel::~EmpTableModel() = default;

quint64 EmpTableModel::writes()
{
    return SqlConnections::writesTo(kTable);
}

bool EmpTableModel::settledWrites(const QString &file, quint64 *writes)
{
    return SqlConnections::settledWritesTo(kTable, file, writes);
}

quint64 EmpTableModel::mergedWrites()
{
    // Pairs with the release in mergeEmployees: a thread that sees the new count also sees what
    // the merge did before raising it.
    return mergedRows.load(std::memory_order_acquire);
}

bool EmpTableModel::storesNoneOf(int orgid, quint64 *writes, quint64 *merged)
{
    // True means that certainly no employee of the organisation is stored: the counts are read
    // before and after the select and must agree. False means either that there are some or that
    // it can't be told, and the outputs stay untouched. On true they give the caller the counts at
    // which the answer held, to compare with later ones.
    quint64 before = 0;
    if (!settledWrites(databaseFile(), &before))
        return false;
    const quint64 mergedBefore = mergedWrites();
    const QVariant stored = SqlConnections::firstValue(
        QStringLiteral("select 1 from emp where loginekid = ? and orgid = ? limit 1"),
        { ownEkid(), QString::number(orgid) }, databaseFile(), logModule());
    // A merge that began meanwhile moved the count, or holds rows not committed yet.
    quint64 after = 0;
    if (stored.isValid() || !settledWrites(databaseFile(), &after) || after != before || mergedWrites() != mergedBefore)
        return false;
    *writes = before;
    *merged = mergedBefore;
    return true;
}

QHash<int, QByteArray> EmpTableModel::roleNames() const
{
    static const QHash<int, QByteArray> names {
        { IdRole, "id" },
        { LoginEkidRole, "loginekid" },
        { OrgIdRole, "orgid" },
        { DeptNoRole, "deptno" },
        { UserIdRole, "userid" },
        { UserTypeRole, "usertype" },
        { EkidRole, "ekid" },
        { NameRole, "name" },
        { PhoneRole, "phone" },
        { TelRole, "tel" },
        { PostRole, "post" },
        { ExtraRole, "extra" },
        { AddressRole, "address" },
        { EmailRole, "email" },
        { CompanyRole, "company" },
        { LastDateRole, "lastdate" },
        { SignedRole, "signed" },
        { CreateTypeRole, "createtype" },
    };
    return names;
}

namespace {

// The item keys a merge copies, each into the column of that name; a missing key stores NULL.
const QStringList &mergedColumns()
{
    // The order is binding: MergedItems::read lists the record fields in the same order, and the
    // values are bound by place. A new column has to go into both lists at the same position.
    static const QStringList columns { QStringLiteral("deptno"), QStringLiteral("usertype"), QStringLiteral("name"),
        QStringLiteral("phone"), QStringLiteral("tel"), QStringLiteral("post"), QStringLiteral("extra"),
        QStringLiteral("address"), QStringLiteral("email"), QStringLiteral("company"), QStringLiteral("lastdate"),
        QStringLiteral("signed") };
    return columns;
}

// Where a merge finds an item's values: the key, the edit type, the account number, the columns.
enum MergedValue { UserIdValue, EditTypeValue, EkidValue, FirstColumnValue };

// The item keys a merge reads, each with the place of its value, in the order a map keeps its keys.
const QVector<QPair<QString, int>> &mergedKeysInOrder()
{
    // Built once, on first use. The three fixed values have places 0 to 2 and the twelve columns
    // follow, from deptno at 3 to signed at 14.
    static const QVector<QPair<QString, int>> keys = [] {
        QVector<QPair<QString, int>> keys { { QStringLiteral("userid"), UserIdValue },
            { QStringLiteral("edittype"), EditTypeValue }, { QStringLiteral("ekid"), EkidValue } };
        const QStringList &columns = mergedColumns();
        for (int i = 0; i < columns.size(); ++i)
            keys.append({ columns.at(i), FirstColumnValue + i });
        // A QMap is walked in ascending key order, and readMergedValues moves along both sequences
        // together, so the keys have to be sorted the same way. They are distinct, so the place
        // never decides.
        std::sort(keys.begin(), keys.end());
        return keys;
    }();
    return keys;
}

// The values a merge reads from an item, found by one walk along its keys rather than a look-up
// each; a missing key gives an invalid value.
void readMergedValues(const QVariantMap &item, QVector<QVariant> &values)
{
    auto it = item.constBegin();
    const auto end = item.constEnd();
    // Neither side ever steps back. With an item holding only deptno and userid, "address" and
    // "company" find the walk already at deptno and give invalid values, deptno matches, and the
    // step to "edittype" moves on to userid. Item keys the merge does not know are skipped.
    for (const QPair<QString, int> &key : mergedKeysInOrder()) {
        while (it != end && it.key() < key.first)
            ++it;
        // Written for missing keys too: the vector is used again for each item and would otherwise
        // still hold the value of the one before.
        values[key.second] = (it != end && it.key() == key.first) ? it.value() : QVariant();
    }
}

// The items of a merge's list: the library's flat records, or maps (pushes, and lists from
// elsewhere).
class MergedItems
{
public:
    explicit MergedItems(const QVariant &list)
        : m_flat(list.userType() == qMetaTypeId<EkEmployeeRecords>())
    {
        // Flat records are read in place, without building a map for each employee. A value that
        // is neither form gives an empty list, and the merge then has nothing to do.
        if (m_flat)
            m_records = list.value<EkEmployeeRecords>();
        else
            m_maps = list.toList();
    }

    int size() const { return m_flat ? m_records.size() : m_maps.size(); }

    // The item's values by their place; a field it lacks gives an invalid value.
    void read(int index, QVector<QVariant> &values) const
    {
        if (!m_flat) {
            readMergedValues(m_maps.at(index).toMap(), values);
            return;
        }
        using R = EkEmployeeRecords;
        // In the order of mergedColumns, since each value is put at the place of the column of the
        // same position.
        static const R::Field columns[] = { R::DeptNo, R::UserType, R::Name, R::Phone, R::Tel, R::Post, R::Extra,
            R::Address, R::Email, R::Company, R::LastDate, R::Signed };
        values[UserIdValue] = m_records.value(index, R::UserId);
        values[EditTypeValue] = m_records.value(index, R::EditType);
        values[EkidValue] = m_records.value(index, R::Ekid);
        for (int i = 0; i < int(sizeof(columns) / sizeof(columns[0])); ++i)
            values[FirstColumnValue + i] = m_records.value(index, columns[i]);
    }

private:
    bool m_flat;
    EkEmployeeRecords m_records;
    QVariantList m_maps;
};

QString mergeReplaceStatement()
{
    // These four fill places 0 to 3 of the row that mergeEmployees binds; the merged columns
    // follow from place 4.
    QStringList names { QStringLiteral("loginekid"), QStringLiteral("orgid"), QStringLiteral("userid"),
        QStringLiteral("ekid") };
    names << mergedColumns();
    // One "?" and fifteen ",?" for the sixteen names. A replace removes the row that collides and
    // inserts a new one, so the row gets a new id, and a column not named here, such as
    // createtype, returns to its default.
    return QStringLiteral("replace into emp(%1) values(?%2)")
        .arg(names.join(QLatin1Char(',')), QStringLiteral(",?").repeated(names.size() - 1));
}

} // namespace

void EmpTableModel::updateEmp(int orgid, QVariant variant)
{
    // Inside a longer transaction (the merges of several pages), once that has ended.
    if (mergeEmployees(orgid, variant, nullptr, true) > 0)
        SqlConnections::whenEnded(databaseFile(), [this] { emit directoryChanged(); });
}

EmpTableModel::Change EmpTableModel::mergeChange(int orgid, const QVariant &list)
{
    // Differs from updateEmp in handing the steps to the caller and in not being counted by
    // mergedWrites.
    Change change;
    if (mergeEmployees(orgid, list, &change, false) > 0)
        SqlConnections::whenEnded(databaseFile(), [this] { emit directoryChanged(); });
    return change;
}

EmpTableModel::StoredRow EmpTableModel::storedRow(const QString &orgId, const QString &userId)
{
    static const QString sql
        = QStringLiteral("select id, ekid, deptno from emp where loginekid = ? and orgid = ? and userid = ?");
    // Stays at its defaults when nothing is stored; the merge takes an id of 0 as "no such row".
    StoredRow row;
    eachRow(sql, { ownEkid(), orgId, userId }, [&row, &userId](const QSqlQuery &query) {
        row.id = query.value(0).toInt();
        row.userid = userId;
        row.ekid = query.value(1);
        row.deptno = query.value(2);
    });
    return row;
}

bool EmpTableModel::keepsDepartmentsOf(int orgid)
{
    // Tells whether withDepartments would answer from memory; it reads nothing from the table
    // itself.
    QMutexLocker lock(&m_mutex);
    return m_departments && m_departments->own == ownEkid() && m_departments->orgId == QString::number(orgid)
        && m_departments->writes == writes();
}

bool EmpTableModel::withDepartments(int orgid, const std::function<void(const StoredDepartments &)> &read)
{
    const QString own = ownEkid();
    const QString orgId = QString::number(orgid);
    {
        QMutexLocker lock(&m_mutex);
        if (m_departments && m_departments->own == own && m_departments->orgId == orgId
            && m_departments->writes == writes()) {
            // Runs with m_mutex held: the callback should only copy what it needs and must not
            // call a method that takes this lock.
            read(m_departments->stored);
            return true;
        }
    }
    // Kept only when no write was under way as the reading began and none came during it.
    quint64 settled = 0;
    const bool keep = settledWrites(databaseFile(), &settled);
    auto departments = std::make_unique<Departments>();
    departments->own = own;
    departments->orgId = orgId;
    departments->writes = settled;
    QSqlQuery query = forwardQuery();
    // On failure the callback is not run and false tells the caller to ask the table in its own
    // way.
    if (!execQuery(query, QStringLiteral("select id, ekid, deptno from emp not indexed where loginekid = ? and orgid = ?"),
            { own, orgId }))
        return false;
    while (query.next())
        departments->stored.add(query.value(0).toInt(), query.value(1), query.value(2));
    // Ends the reading before the lock is taken, so the statement is not left open while waiting.
    query.finish();
    QMutexLocker lock(&m_mutex);
    // Checked again under the lock: a write during the reading means the rows may mix two states,
    // and such an index must not be kept.
    if (keep && writes() == settled) {
        m_departments = std::move(departments);
        read(m_departments->stored);
        return true;
    }
    // The index is now this call's alone, so the callback can run without holding others up.
    lock.unlock();
    read(departments->stored);
    return true;
}

void EmpTableModel::forgetDate(int orgid, QVariant lastDate)
{
    SqlTransaction transaction(databaseFile());
    // Only rows with exactly this date are reset, so the maximum in getLastDate falls to the next
    // lower one: with dates 5, 9 and 9, forgetting 9 leaves 5.
    const bool ran = SqlConnections::execWrite(
        QStringLiteral("update emp set lastdate = 0 where loginekid = ? and orgid = ? and lastdate = ?"),
        { ownEkid(), QString::number(orgid), lastDate.toDouble() }, databaseFile(), logModule());
    // The commit stands first, so the transaction is ended even when the update failed; the signal
    // needs both.
    if (transaction.commit() && ran)
        SqlConnections::whenEnded(databaseFile(), [this] { emit directoryChanged(); });
}

// One transaction; every statement is kept prepared on the merging thread (the row's replace looked
// up once for the whole list), and the stored row is looked up only for an item without an account
// number (whose stored one is kept), or for every item of a short list, which keeps where the
// employees are row by row.
int EmpTableModel::mergeEmployees(int orgid, const QVariant &list, Change *change, bool downloaded)
{
    EkLog_Trace(logModule(), QStringLiteral("updateemp"));
    static const QString replace = mergeReplaceStatement();
    static const QString remove = QStringLiteral("delete from emp where loginekid = ? and orgid = ? and userid = ?");
    static const QString storedEkid
        = QStringLiteral("select ekid from emp where loginekid = ? and orgid = ? and userid = ?");
    const QString orgId = QString::number(orgid);
    const QString own = ownEkid();
    const QString file = databaseFile();
    const QString module = logModule();
    const int columns = mergedColumns().size();
    const MergedItems items(list);
    // Up to 64 items, the stored row is read before and after each one. From 65 on this is left
    // out, and the change then reports neither steps nor counts.
    const bool rowByRow = items.size() <= kRowByRowMerge;
    Change steps;
    // Held until the count of writes is read after the commit: no other write comes between.
    QMutexLocker writer(&SqlConnections::writeMutex());
    // Has to be asked before the merge's own transaction opens, so that it tells of an outer one.
    const bool nested = SqlConnections::inTransaction(file);
    // Together with writesAfter it brackets this merge's writes; the index may be carried along
    // only if it stood at exactly this count.
    steps.writesBefore = writes();
    SqlTransaction transaction(file);
    SqlConnections::RepeatedWrite replaceRow(replace, file, module);
    QVector<QVariant> values(FirstColumnValue + columns);
    QHash<QString, int> ownCounts;
    // The statement's values, refilled for each item: loginekid, orgid, userid, ekid, the columns.
    QVariantList row { own, orgId, QVariant(), QVariant() };
    for (int i = 0; i < columns; ++i)
        row << QVariant();
    for (int item = 0; item < items.size(); ++item) {
        items.read(item, values);
        const QString userId = values.at(UserIdValue).toString();
        // Without a user number the item has no key: it would add one more row at each merge.
        if (userId.isEmpty())
            continue;
        // Read inside the transaction, so a user number that occurs twice in the list finds at its
        // second turn the row its first turn stored.
        const StoredRow before = rowByRow ? storedRow(orgId, userId) : StoredRow();
        // A replace is noted as the old row going and a new one coming, because the row's id
        // changes even when nothing else does.
        if (before.id != 0)
            steps.steps.append({ false, before });
        const int editType = EkJsonNumber::toInt(values.at(EditTypeValue));
        if (editType == 2) {
            SqlConnections::execWrite(remove, { own, orgId, userId }, file, module);
            // Only an employee that was stored lowers the count of its department; removing an
            // unknown one changes nothing.
            if (before.id != 0)
                --ownCounts[before.deptno.toString()];
            continue;
        }
        QVariant ekid = values.at(EkidValue);
        // An item without an account number must not wipe out the stored one. A short list has it
        // in the row already read, a long list looks it up here; for a new employee it stays as
        // the item gave it.
        if (ekid.toString().isEmpty()) {
            if (rowByRow && before.id != 0) {
                ekid = before.ekid;
            } else if (!rowByRow) {
                const QVariant stored = SqlConnections::firstValue(storedEkid, { own, orgId, userId }, file, module);
                if (stored.isValid())
                    ekid = stored;
            }
        }
        // Places 0 and 1, the account and the organisation, stay the same for the whole list; the
        // rest is overwritten for each item.
        row[2] = userId;
        row[3] = ekid;
        for (int i = 0; i < columns; ++i)
            row[4 + i] = values.at(FirstColumnValue + i);
        replaceRow.run(row);
        if (rowByRow) {
            // Read back for the id the replace has given the row, and for the values in the form
            // the table holds them.
            const StoredRow after = storedRow(orgId, userId);
            if (after.id != 0) {
                steps.steps.append({ true, after });
                const QString from = before.deptno.toString();
                const QString to = after.deptno.toString();
                // A move from department 10 to 12 takes one from 10 and adds one to 12; a change
                // within the same department touches no count. A row that is new is counted only
                // under edit type 0.
                if (before.id != 0 && from != to) {
                    --ownCounts[from];
                    ++ownCounts[to];
                } else if (before.id == 0 && editType == 0) {
                    ++ownCounts[to];
                }
            }
        }
    }
    const bool committed = transaction.commit();
    if (committed) {
        for (auto it = ownCounts.constBegin(); it != ownCounts.constEnd(); ++it) {
            // Changes that cancel out are dropped: one employee leaving a department and another
            // joining it give 0.
            if (it.value() != 0)
                steps.ownCounts.insert(it.key(), it.value());
        }
    }
    steps.writesAfter = writes();
    if (downloaded)
        mergedRows.fetch_add(steps.writesAfter - steps.writesBefore, std::memory_order_acq_rel);
    // The steps can be relied on only when each item was followed row by row, the commit succeeded
    // and no outer transaction can still undo it.
    steps.exact = rowByRow && committed && !nested;
    {
        QMutexLocker lock(&m_mutex);
        // An index that was not current just before the merge is left as it is; its write count no
        // longer matches, so the next reader builds it anew.
        if (steps.exact && m_departments && m_departments->own == own && m_departments->orgId == orgId
            && m_departments->writes == steps.writesBefore) {
            // Replayed in the order they happened, since a user number listed twice adds a row
            // that a later step removes again.
            for (const Change::Step &step : qAsConst(steps.steps)) {
                if (step.added)
                    m_departments->stored.add(step.row.id, step.row.ekid, step.row.deptno);
                else
                    m_departments->stored.remove(step.row.id, step.row.ekid, step.row.deptno);
            }
            // Makes the index valid for the table as it stands after the merge.
            m_departments->writes = steps.writesAfter;
        }
    }
    // Released only now, so no other write could come between the count read above and the index
    // that took it over.
    writer.unlock();
    if (change)
        *change = std::move(steps);
    EkLog_Trace(logModule(), QStringLiteral("updateemp over"));
    // The number of items given, including skipped ones; the callers only ask whether there were
    // any.
    return items.size();
}

void EmpTableModel::deleteEmpByDeptno(int orgid, QVariant dept)
{
    SqlTransaction transaction(databaseFile());
    deleteOneRow({ { LoginEkidRole, ownEkid() }, { OrgIdRole, QString::number(orgid) },
        { DeptNoRole, dept.toMap().value(QStringLiteral("deptno")).toString() } });
    transaction.commit();
    // Emitted whether or not a row was deleted, so a listener may find the table unchanged.
    emit directoryChanged();
}

QVariantList EmpTableModel::employeeMaps(const QString &sql, const QVariantList &values)
{
    QVariantList list;
    QSqlQuery query = forwardQuery();
    // A failed query and one without matches look the same to the caller: an empty list.
    if (!execQuery(query, sql, values))
        return list;
    while (query.next())
        list << employeeMap(query);
    return list;
}

QVariantList EmpTableModel::getEmp(int orgid, QString deptNo)
{
    QVariantList list;
    // A null number matches no row.
    if (deptNo.isNull())
        return list;
    const QVariantList owner { ownEkid(), QString::number(orgid), deptNo };
    QVector<int> ids;
    // The callback runs under the lock, so it only copies the ids; the rows are read after it is
    // released.
    bool known = withDepartments(orgid, [&ids, &deptNo](const StoredDepartments &stored) { ids = stored.rowsOf(deptNo); });
    // The index knows the department has nobody, so the table need not be read at all.
    if (known && ids.isEmpty())
        return list;
    // The department number stays in the condition even when rows are named by id: an employee who
    // has moved away since no longer matches, and the shortfall leads to the second reading below.
    const QString sql
        = QStringLiteral("select %1 from emp not indexed where loginekid = ? and orgid = ? and deptno = ? ")
              .arg(kEmpColumns);
    const bool byId = known && ids.size() <= kMaxNamedRows;
    QVariantList rows;
    if (byId) {
        // By row id (the index on the user number would walk every row of the account).
        QVariantList values = owner;
        // The ids follow the three owner values, in the order of the placeholders.
        for (const int id : qAsConst(ids))
            values << id;
        rows = employeeMaps(
            sql + QStringLiteral("and id in (%1) ").arg(placeholders(ids.size())) + kOwnRowsInIndexOrder, values);
    }
    // A merge on another thread that replaced rows after the ids were read gave them new ids: the
    // department's rows are read by its number alone then.
    if (!byId || rows.size() < ids.size())
        rows = employeeMaps(sql + kOwnRowsInIndexOrder, owner);
    for (const QVariant &row : rows) {
        QVariantMap map = row.toMap();
        // Employees without an account number are left out of the list.
        if (map.value(QStringLiteral("ekid")).toString().isEmpty())
            continue;
        // Handed out as text, whatever type the column gave.
        map.insert(QStringLiteral("ekid"), map.value(QStringLiteral("ekid")).toString());
        list << map;
    }
    std::sort(list.begin(), list.end(), &EmpTableModel::ascendingLessThan);
    return list;
}

QVariantMap EmpTableModel::getEmpByPhone(int orgid, QString phone)
{
    const QVariantList rows = employeeMaps(
        QStringLiteral("select %1 from emp where loginekid = ? and orgid = ? and phone = ? ").arg(kEmpColumns),
        { ownEkid(), QString::number(orgid), phone });
    // An unknown number is answered with itself as the name, so the caller has something to show;
    // the result is never empty, and a missing userid tells the two cases apart.
    if (rows.isEmpty())
        return { { QStringLiteral("phone"), phone }, { QStringLiteral("name"), phone } };
    // When several employees share the number, the first row is taken.
    QVariantMap map = rows.first().toMap();
    map.insert(QStringLiteral("phone"), phone);
    return map;
}

QVariantMap EmpTableModel::getEmpByUserId(int orgid, QString userId)
{
    const QVariantList rows = employeeMaps(
        QStringLiteral("select %1 from emp where loginekid = ? and orgid = ? and userid = ? ").arg(kEmpColumns),
        { ownEkid(), QString::number(orgid), userId });
    // As with the phone, an unknown user number serves as its own name.
    if (rows.isEmpty())
        return { { QStringLiteral("userid"), userId }, { QStringLiteral("name"), userId } };
    QVariantMap map = rows.first().toMap();
    map.insert(QStringLiteral("userid"), userId);
    return map;
}

QVariantMap EmpTableModel::rowByEkid(int orgid, const QString &ekid)
{
    const QVariantList values { ownEkid(), QString::number(orgid), ekid };
    // The join brings the department's name along, but it finds an employee only if the department
    // is stored as well. With several rows for the account, the first by user number and then id
    // is taken.
    QVariantList rows = employeeMaps(
        QStringLiteral("select %1, dept.name as deptname from emp not indexed, dept where emp.loginekid = "
                       "dept.loginekid and emp.orgid = dept.orgid and emp.deptno = dept.deptno and emp.loginekid = ? "
                       "and emp.orgid = ? and emp.ekid = ? ")
                .arg(kEmpColumns)
            + kOwnRowsInIndexOrder,
        values);
    if (rows.isEmpty()) {
        // The second try leaves dept out, so an employee whose department is not stored is still
        // found, with an empty department name.
        rows = employeeMaps(
            QStringLiteral("select %1 from emp not indexed where loginekid = ? and orgid = ? and ekid = ? ").arg(kEmpColumns)
                + kOwnRowsInIndexOrder,
            values);
        if (rows.isEmpty())
            return QVariantMap();
        QVariantMap map = rows.first().toMap();
        map.insert(QStringLiteral("deptname"), QStringLiteral(""));
        return map;
    }
    return rows.first().toMap();
}

QVariantMap EmpTableModel::getEmpByEkidOld(int orgid, QString ekid)
{
    QVariantMap map = rowByEkid(orgid, ekid);
    // Unlike the look-ups by phone and user number, an unknown account gets an empty name.
    if (map.isEmpty())
        return { { QStringLiteral("ekid"), ekid }, { QStringLiteral("orgid"), orgid },
            { QStringLiteral("name"), QStringLiteral("") } };
    map.insert(QStringLiteral("ekid"), ekid);
    map.insert(QStringLiteral("orgid"), orgid);
    return map;
}

EmpRecord EmpTableModel::getEmpByEkid(int orgid, const QString &ekid)
{
    // For an unknown account only the organisation and the account number are set; the other
    // members keep their defaults, such as a deptno of -1.
    EmpRecord record;
    record.orgid = orgid;
    record.ekid = ekid.toInt();
    const QVariantMap map = rowByEkid(orgid, ekid);
    if (map.isEmpty())
        return record;
    record.deptno = map.value(QStringLiteral("deptno")).toInt();
    record.deptname = map.value(QStringLiteral("deptname")).toString();
    // Narrowed to 16 bits, so a value above 65535 wraps: 65537 becomes 1.
    record.usertype = quint16(map.value(QStringLiteral("usertype")).toInt());
    record.userid = map.value(QStringLiteral("userid")).toString();
    record.name = map.value(QStringLiteral("name")).toString();
    record.phone = map.value(QStringLiteral("phone")).toString();
    record.tel = map.value(QStringLiteral("tel")).toString();
    record.post = map.value(QStringLiteral("post")).toString();
    // Always a list of exactly one text, even when the column is empty.
    record.extra = QStringList { map.value(QStringLiteral("extra")).toString() };
    record.address = map.value(QStringLiteral("address")).toString();
    record.email = map.value(QStringLiteral("email")).toString();
    record.company = map.value(QStringLiteral("company")).toString();
    record.lastdate = map.value(QStringLiteral("lastdate")).toString();
    record.signedText = map.value(QStringLiteral("signed")).toString();
    return record;
}

QVariantList EmpTableModel::getEmpByUserName(int orgid, QString name)
{
    return employeeMaps(
        QStringLiteral("select %1 from emp where loginekid = ? and orgid = ? and name = ? order by extra ASC")
            .arg(kEmpColumns),
        { ownEkid(), QString::number(orgid), name });
}

QVariantList EmpTableModel::getAllEmpList()
{
    return employeeMaps(QStringLiteral("select ekid,name from emp where loginekid = ? and orgid = ? "),
        { ownEkid(), currentOrg() });
}

QString EmpTableModel::getSelfName()
{
    return getEmpNameByEkid(ownEkid());
}

QString EmpTableModel::getEmpNameByEkid(QString ekid)
{
    // Gives an empty text when the account is not stored in the current organisation.
    return firstValue(QStringLiteral("select name from emp where loginekid = ? and orgid = ? and ekid = ? "),
        { ownEkid(), currentOrg(), ekid })
        .toString();
}

bool EmpTableModel::hasEmpByEkid(int orgid, QString ekid)
{
    // Only the existence of a row matters, so the validity of the result is the answer.
    return firstValue(QStringLiteral("select id from emp where loginekid = ? and orgid = ? and ekid = ? "),
        { ownEkid(), QString::number(orgid), ekid })
        .isValid();
}

QString EmpTableModel::getUserIdByEkid(QString ekid)
{
    return firstValue(QStringLiteral("select userid from emp where loginekid = ? and orgid = ? and ekid = ? "),
        { ownEkid(), currentOrg(), ekid })
        .toString();
}

QString EmpTableModel::getSignByEkid(QString ekid)
{
    return firstValue(QStringLiteral("select signed from emp where loginekid = ? and orgid = ? and ekid = ? "),
        { ownEkid(), currentOrg(), ekid })
        .toString();
}

int EmpTableModel::getMaxSerialNumber()
{
    // The cast compares as numbers, so "10" stands above "9"; text that does not begin with a
    // number counts as 0, and so does an organisation without employees.
    return firstValue(QStringLiteral("select MAX(cast(extra as int)) from emp where loginekid = ? and orgid = ? "),
        { ownEkid(), currentOrg() })
        .toInt();
}

double EmpTableModel::getLastDate(QString deptNo)
{
    // Gives 0 when the department has no employees; a null number asks for those stored with an
    // empty one.
    return firstValue(QStringLiteral("select MAX(lastdate) from emp where loginekid = ? and orgid = ? and deptno = ?"),
        { ownEkid(), currentOrg(), deptNo.isNull() ? QStringLiteral("") : deptNo })
        .toDouble();
}

int EmpTableModel::getEmpCount(QString deptNo)
{
    const QString number = deptNo.isNull() ? QStringLiteral("") : deptNo;
    int count = 0;
    // Answered from the index when it can be had; the count in SQL below runs only if reading the
    // index failed.
    if (withDepartments(currentOrg().toInt(), [&count, &number](const StoredDepartments &stored) { count = stored.countOf(number); }))
        return count;
    return firstValue(QStringLiteral("select count(*) from emp where loginekid = ? and orgid = ? and deptno = ?"),
        { ownEkid(), currentOrg(), number })
        .toInt();
}

QHash<QString, QString> EmpTableModel::departmentsOf(int orgid, const QSet<QString> &ekids)
{
    // Accounts that are not found are simply absent from the result.
    QHash<QString, QString> departments;
    if (ekids.isEmpty())
        return departments;
    // An account stored in several rows is in the department of the last in index order.
    QHash<QString, QVector<StoredDepartments::Row>> several;
    // An account with one row is answered by the index at once. One with several is only noted, as
    // the order of user numbers that decides between them is not in the index; those are settled
    // after the lock is released.
    const bool known = withDepartments(orgid, [&](const StoredDepartments &stored) {
        for (const QString &ekid : ekids) {
            const QVector<StoredDepartments::Row> rows = stored.rowsOfAccount(ekid);
            if (rows.size() == 1)
                departments.insert(ekid, rows.first().deptno);
            else if (rows.size() > 1)
                several.insert(ekid, rows);
        }
    });
    if (known) {
        for (auto it = several.constBegin(); it != several.constEnd(); ++it) {
            QVariantList values { ownEkid(), QString::number(orgid) };
            for (const StoredDepartments::Row &row : it.value())
                values << row.id;
            QSqlQuery query = forwardQuery();
            if (!execQuery(query,
                    QStringLiteral("select id from emp not indexed where loginekid = ? and orgid = ? and id in (%1)")
                            .arg(placeholders(it.value().size()))
                        + kOwnRowsInIndexOrder,
                    values))
                continue;
            // Rows with id 7 under user number "b" and id 9 under "a" come as 9, then 7, so 7
            // decides. If every row has been replaced since, -1 matches none and the account is
            // left out.
            int last = -1;
            while (query.next())
                last = query.value(0).toInt();
            for (const StoredDepartments::Row &row : it.value()) {
                if (row.id == last)
                    departments.insert(it.key(), row.deptno);
            }
        }
        return departments;
    }
    // Reached only when the index could not be read.
    QVariantList values { ownEkid(), QString::number(orgid) };
    QString sql = QStringLiteral("select emp.ekid, emp.deptno from emp where loginekid = ? and orgid = ?");
    // A few accounts are looked for by SQLite in one pass, the others read here (an empty number
    // stands for a row without one, which "in" would miss).
    if (ekids.size() <= kMaxNamedAccounts && !ekids.contains(QString())) {
        sql = QStringLiteral("select emp.ekid, emp.deptno from emp not indexed where loginekid = ? and orgid = ? "
                             "and ekid in (?%1)")
                  .arg(QStringLiteral(",?").repeated(ekids.size() - 1))
            + kOwnRowsInIndexOrder;
        for (const QString &ekid : ekids)
            values << ekid;
    }
    QSqlQuery query = forwardQuery();
    if (!execQuery(query, sql, values))
        return departments;
    while (query.next()) {
        const QString ekid = query.value(0).toString();
        // Needed for the statement without "in", which returns each row of the organisation. A
        // later row of the same account overwrites the earlier one.
        if (ekids.contains(ekid))
            departments.insert(ekid, query.value(1).toString());
    }
    return departments;
}

QHash<QString, int> EmpTableModel::countsByDepartment(int orgid)
{
    QHash<QString, int> counts;
    // A department without employees has no entry, so a caller has to take a missing number as 0.
    // The grouped query below is used only when the index could not be read.
    if (withDepartments(orgid, [&counts](const StoredDepartments &stored) { counts = stored.counts(); }))
        return counts;
    QSqlQuery query = forwardQuery();
    if (!execQuery(query,
            QStringLiteral("select deptno, count(*) from emp not indexed where loginekid = ? and orgid = ? group by deptno"),
            { ownEkid(), QString::number(orgid) }))
        return counts;
    while (query.next())
        counts.insert(query.value(0).toString(), query.value(1).toInt());
    return counts;
}

int EmpTableModel::getAllUserCount()
{
    // Counts rows, so an account stored under two user numbers counts twice.
    return firstValue(QStringLiteral("select count(*) from emp where loginekid = ? and orgid = ? "),
        { ownEkid(), currentOrg() })
        .toInt();
}

void EmpTableModel::cleanAllEmpInfo()
{
    SqlTransaction transaction(databaseFile());
    QSqlQuery query = newQuery();
    execQuery(query, QStringLiteral("delete from emp where loginekid = ? and orgid = ? "), { ownEkid(), currentOrg() });
    transaction.commit();
    emit directoryChanged();
}

bool EmpTableModel::updateEmpSign(QString text)
{
    SqlTransaction transaction(databaseFile());
    QSqlQuery query = newQuery();
    // The account number is bound twice: as owner of the stored rows and as the employee to
    // change, so only the user's own row is touched. A null text is stored as an empty one, not as
    // NULL.
    const bool ran = execQuery(query,
        QStringLiteral("update emp set signed = ? where loginekid = ? and orgid = ? and ekid = ?"),
        { text.isNull() ? QStringLiteral("") : text, ownEkid(), currentOrg(), ownEkid() });
    // The commit stands first so that it takes place even after a failed update. The result tells
    // that the statement ran, not that a row matched.
    return transaction.commit() && ran;
}

bool EmpTableModel::updateCreateType(int mark)
{
    SqlTransaction transaction(databaseFile());
    QSqlQuery query = newQuery();
    // Finds the user's own row as updateEmpSign does.
    const bool ran = execQuery(query,
        QStringLiteral("update emp set createtype = ? where loginekid = ? and orgid = ? and ekid = ?"),
        { mark, ownEkid(), currentOrg(), ownEkid() });
    return transaction.commit() && ran;
}

bool EmpTableModel::ascendingLessThan(const QVariant &a, const QVariant &b)
{
    const QVariantMap left = a.toMap();
    const QVariantMap right = b.toMap();
    // Compared as numbers, so "2" comes before "10"; a missing or non-numeric value counts as 0
    // and comes ahead of the positive ones.
    const int leftOrder = left.value(QStringLiteral("extra")).toInt();
    const int rightOrder = right.value(QStringLiteral("extra")).toInt();
    if (leftOrder != rightOrder)
        return leftOrder < rightOrder;
    // Decides only between equal numbers, by code unit and not by the language's alphabet. When
    // both are equal the answer is false either way round, as std::sort requires.
    return left.value(QStringLiteral("name")).toString() < right.value(QStringLiteral("name")).toString();
}
