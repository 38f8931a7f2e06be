/*
 * Keeps an in-memory index of employee rows, answering which rows a department has and which
 * departments an account is in. Adding a row enters its id in both directions, and removing it
 * must be done with the same id, account and department. Accounts are reduced to integer keys, and
 * departments to positions in a list that only grows, so a stored position stays good. An account
 * with one row sits in m_accounts and one with several in m_severalRows, never in both.
 */
#include "storeddepartments.h"

namespace {

// The number a plain decimal account number stands for (no sign, no leading zero); -1 for any
// other text.
qint64 plainNumber(const QString &text)
{
    // Eighteen digits always fit a qint64. A leading zero is refused because "042" and "42" are
    // different accounts and would share the key 42.
    if (text.isEmpty() || text.size() > 18 || (text.size() > 1 && text.at(0) == QLatin1Char('0')))
        return -1;
    qint64 value = 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

} // namespace

// Keys from 0 up are the number itself, those from -2 down were given out by newAccountKey, and -1
// means unknown.
qint64 StoredDepartments::accountKey(const QString &ekid) const
{
    const qint64 plain = plainNumber(ekid);
    if (plain >= 0)
        return plain;
    return m_otherAccounts.value(ekid, -1);
}

qint64 StoredDepartments::newAccountKey(const QString &ekid)
{
    const qint64 known = accountKey(ekid);
    if (known != -1)
        return known;
    // The first such account gets -2, the next -3. Entries must not be removed from the map, or a
    // key would be given out twice.
    const qint64 key = -2 - m_otherAccounts.size();
    m_otherAccounts.insert(ekid, key);
    return key;
}

// Returns the department's position, or a negative number when it is absent and create is false. A
// NULL number has its own entry, apart from the empty text.
int StoredDepartments::departmentOf(const QVariant &deptno, bool create)
{
    if (deptno.isNull()) {
        if (m_nullDepartment < 0 && create) {
            m_nullDepartment = m_departments.size();
            Department department;
            department.null = true;
            m_departments.append(department);
        }
        return m_nullDepartment;
    }
    const QString number = deptno.toString();
    const auto found = m_departmentByNumber.constFind(number);
    if (found != m_departmentByNumber.constEnd())
        return *found;
    if (!create)
        return -1;
    Department department;
    department.deptno = number;
    m_departments.append(department);
    m_departmentByNumber.insert(number, m_departments.size() - 1);
    return m_departments.size() - 1;
}

void StoredDepartments::add(int id, const QVariant &ekid, const QVariant &deptno)
{
    const int department = departmentOf(deptno, true);
    m_departments[department].rows.append(id);
    ++m_rows;
    const qint64 key = newAccountKey(ekid.toString());
    const AccountRow row { id, department };
    auto several = m_severalRows.find(key);
    if (several != m_severalRows.end()) {
        several->append(row);
        return;
    }
    const auto single = m_accounts.constFind(key);
    if (single == m_accounts.constEnd()) {
        m_accounts.insert(key, row);
        return;
    }
    // The second row moves the account over; the first is copied before its entry is removed, as
    // the iterator is invalid afterwards.
    m_severalRows.insert(key, { *single, row });
    m_accounts.remove(key);
}

void StoredDepartments::remove(int id, const QVariant &ekid, const QVariant &deptno)
{
    const int department = departmentOf(deptno, false);
    // An id not filed under this department changes nothing, which keeps the row count and the
    // account side in step.
    if (department < 0 || !m_departments[department].rows.removeOne(id))
        return;
    --m_rows;
    const qint64 key = accountKey(ekid.toString());
    auto several = m_severalRows.find(key);
    if (several == m_severalRows.end()) {
        const auto single = m_accounts.constFind(key);
        if (single != m_accounts.constEnd() && single->id == id)
            m_accounts.remove(key);
        return;
    }
    for (int i = 0; i < several->size(); ++i) {
        if (several->at(i).id == id) {
            several->remove(i);
            break;
        }
    }
    // Back to a single row, it returns to m_accounts, read out before the entry is erased.
    if (several->size() == 1) {
        m_accounts.insert(key, several->first());
        m_severalRows.erase(several);
    }
}

QVector<int> StoredDepartments::rowsOf(const QString &deptno) const
{
    const auto found = m_departmentByNumber.constFind(deptno);
    return found == m_departmentByNumber.constEnd() ? QVector<int>() : m_departments.at(*found).rows;
}

int StoredDepartments::countOf(const QString &deptno) const
{
    const auto found = m_departmentByNumber.constFind(deptno);
    return found == m_departmentByNumber.constEnd() ? 0 : m_departments.at(*found).rows.size();
}

// Departments left without rows are omitted. With 4 rows under NULL and 2 under the empty number,
// the empty key counts 2.
QHash<QString, int> StoredDepartments::counts() const
{
    QHash<QString, int> counts;
    for (const Department &department : m_departments) {
        if (department.rows.isEmpty())
            continue;
        // A NULL number reads as an empty one, whose own rows count when there are any.
        if (department.null && countOf(QString()) > 0)
            continue;
        counts.insert(department.null ? QString() : department.deptno, department.rows.size());
    }
    return counts;
}

QVector<StoredDepartments::Row> StoredDepartments::rowsOfAccount(const QString &ekid) const
{
    // An unknown account gives -1, which is never used as a key, so the result is empty.
    const qint64 key = accountKey(ekid);
    QVector<AccountRow> rows;
    const auto several = m_severalRows.constFind(key);
    if (several != m_severalRows.constEnd()) {
        rows = *several;
    } else {
        const auto single = m_accounts.constFind(key);
        if (single != m_accounts.constEnd())
            rows.append(*single);
    }
    QVector<Row> found;
    found.reserve(rows.size());
    for (const AccountRow &row : rows) {
        const Department &department = m_departments.at(row.department);
        found.append({ row.id, department.null ? QString() : department.deptno });
    }
    return found;
}
