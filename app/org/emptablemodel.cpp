#include "emptablemodel.h"

#include "datamanager.h"
#include "ekemployeerecords.h"
#include "ekjsonnumber.h"
#include "eklog.h"
#include "ekloggermanager.h"
#include "sqlconnections.h"
#include "sqltransaction.h"

#include <QPair>
#include <QSqlRecord>
#include <QVector>

#include <algorithm>

using EKSDK_NAMESPACE::EkEmployeeRecords;
using EKSDK_NAMESPACE::EkJsonNumber;

namespace {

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

// The employee map of the current row of a query selecting kEmpColumns (and possibly more).
QVariantMap employeeMap(const QSqlQuery &query)
{
    QVariantMap map;
    const QSqlRecord record = query.record();
    for (int i = 0; i < record.count(); ++i)
        map.insert(record.fieldName(i), query.value(i));
    return map;
}

} // namespace

EmpTableModel::EmpTableModel(QSqlDatabase db, QObject *parent)
    : CSqlTableModel(QStringLiteral("emp"), db, parent)
{
    EKSDK_NAMESPACE::EkLoggerManager::getInstance()->addDestination(
        QStringLiteral("eksdk.log"), { QStringLiteral("EmpTableModel") }, EKSDK_NAMESPACE::Trace);
}

EmpTableModel::~EmpTableModel() = default;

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
    static const QVector<QPair<QString, int>> keys = [] {
        QVector<QPair<QString, int>> keys { { QStringLiteral("userid"), UserIdValue },
            { QStringLiteral("edittype"), EditTypeValue }, { QStringLiteral("ekid"), EkidValue } };
        const QStringList &columns = mergedColumns();
        for (int i = 0; i < columns.size(); ++i)
            keys.append({ columns.at(i), FirstColumnValue + i });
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
    for (const QPair<QString, int> &key : mergedKeysInOrder()) {
        while (it != end && it.key() < key.first)
            ++it;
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
    QStringList names { QStringLiteral("loginekid"), QStringLiteral("orgid"), QStringLiteral("userid"),
        QStringLiteral("ekid") };
    names << mergedColumns();
    return QStringLiteral("replace into emp(%1) values(?%2)")
        .arg(names.join(QLatin1Char(',')), QStringLiteral(",?").repeated(names.size() - 1));
}

} // namespace

void EmpTableModel::updateEmp(int orgid, QVariant variant)
{
    // Inside a longer transaction (the merges of several pages), once that has ended.
    if (mergeEmployees(orgid, variant) > 0)
        SqlConnections::whenEnded(databaseFile(), [this] { emit directoryChanged(); });
}

void EmpTableModel::forgetDate(int orgid, QVariant lastDate)
{
    SqlTransaction transaction(databaseFile());
    const bool ran = SqlConnections::execWrite(
        QStringLiteral("update emp set lastdate = 0 where loginekid = ? and orgid = ? and lastdate = ?"),
        { ownEkid(), QString::number(orgid), lastDate.toDouble() }, databaseFile(), logModule());
    if (transaction.commit() && ran)
        SqlConnections::whenEnded(databaseFile(), [this] { emit directoryChanged(); });
}

// One transaction; every statement is kept prepared on the merging thread (the row's replace looked
// up once for the whole list), and the stored row is looked up only for an item without an account
// number (whose stored one is kept).
int EmpTableModel::mergeEmployees(int orgid, const QVariant &list)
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
    SqlTransaction transaction(file);
    SqlConnections::RepeatedWrite replaceRow(replace, file, module);
    QVector<QVariant> values(FirstColumnValue + columns);
    // The statement's values, refilled for each item: loginekid, orgid, userid, ekid, the columns.
    QVariantList row { own, orgId, QVariant(), QVariant() };
    for (int i = 0; i < columns; ++i)
        row << QVariant();
    const MergedItems items(list);
    for (int item = 0; item < items.size(); ++item) {
        items.read(item, values);
        const QString userId = values.at(UserIdValue).toString();
        // Without a user number the item has no key: it would add one more row at each merge.
        if (userId.isEmpty())
            continue;
        if (EkJsonNumber::toInt(values.at(EditTypeValue)) == 2) {
            SqlConnections::execWrite(remove, { own, orgId, userId }, file, module);
            continue;
        }
        QVariant ekid = values.at(EkidValue);
        if (ekid.toString().isEmpty()) {
            const QVariant stored = SqlConnections::firstValue(storedEkid, { own, orgId, userId }, file, module);
            if (stored.isValid())
                ekid = stored;
        }
        row[2] = userId;
        row[3] = ekid;
        for (int i = 0; i < columns; ++i)
            row[4 + i] = values.at(FirstColumnValue + i);
        replaceRow.run(row);
    }
    transaction.commit();
    EkLog_Trace(logModule(), QStringLiteral("updateemp over"));
    return items.size();
}

void EmpTableModel::deleteEmpByDeptno(int orgid, QVariant dept)
{
    SqlTransaction transaction(databaseFile());
    deleteOneRow({ { LoginEkidRole, ownEkid() }, { OrgIdRole, QString::number(orgid) },
        { DeptNoRole, dept.toMap().value(QStringLiteral("deptno")).toString() } });
    transaction.commit();
    emit directoryChanged();
}

QVariantList EmpTableModel::employeeMaps(const QString &sql, const QVariantList &values)
{
    QVariantList list;
    QSqlQuery query = forwardQuery();
    if (!execQuery(query, sql, values))
        return list;
    while (query.next())
        list << employeeMap(query);
    return list;
}

QVariantList EmpTableModel::getEmp(int orgid, QString deptNo)
{
    QVariantList list;
    const QVariantList rows = employeeMaps(
        QStringLiteral("select %1 from emp not indexed where loginekid = ? and orgid = ? and deptno = ? ").arg(kEmpColumns)
            + kOwnRowsInIndexOrder,
        { ownEkid(), QString::number(orgid), deptNo });
    for (const QVariant &row : rows) {
        QVariantMap map = row.toMap();
        if (map.value(QStringLiteral("ekid")).toString().isEmpty())
            continue;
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
    if (rows.isEmpty())
        return { { QStringLiteral("phone"), phone }, { QStringLiteral("name"), phone } };
    QVariantMap map = rows.first().toMap();
    map.insert(QStringLiteral("phone"), phone);
    return map;
}

QVariantMap EmpTableModel::getEmpByUserId(int orgid, QString userId)
{
    const QVariantList rows = employeeMaps(
        QStringLiteral("select %1 from emp where loginekid = ? and orgid = ? and userid = ? ").arg(kEmpColumns),
        { ownEkid(), QString::number(orgid), userId });
    if (rows.isEmpty())
        return { { QStringLiteral("userid"), userId }, { QStringLiteral("name"), userId } };
    QVariantMap map = rows.first().toMap();
    map.insert(QStringLiteral("userid"), userId);
    return map;
}

QVariantMap EmpTableModel::rowByEkid(int orgid, const QString &ekid)
{
    const QVariantList values { ownEkid(), QString::number(orgid), ekid };
    QVariantList rows = employeeMaps(
        QStringLiteral("select %1, dept.name as deptname from emp not indexed, dept where emp.loginekid = "
                       "dept.loginekid and emp.orgid = dept.orgid and emp.deptno = dept.deptno and emp.loginekid = ? "
                       "and emp.orgid = ? and emp.ekid = ? ")
                .arg(kEmpColumns)
            + kOwnRowsInIndexOrder,
        values);
    if (rows.isEmpty()) {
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
    if (map.isEmpty())
        return { { QStringLiteral("ekid"), ekid }, { QStringLiteral("orgid"), orgid },
            { QStringLiteral("name"), QStringLiteral("") } };
    map.insert(QStringLiteral("ekid"), ekid);
    map.insert(QStringLiteral("orgid"), orgid);
    return map;
}

EmpRecord EmpTableModel::getEmpByEkid(int orgid, const QString &ekid)
{
    EmpRecord record;
    record.orgid = orgid;
    record.ekid = ekid.toInt();
    const QVariantMap map = rowByEkid(orgid, ekid);
    if (map.isEmpty())
        return record;
    record.deptno = map.value(QStringLiteral("deptno")).toInt();
    record.deptname = map.value(QStringLiteral("deptname")).toString();
    record.usertype = quint16(map.value(QStringLiteral("usertype")).toInt());
    record.userid = map.value(QStringLiteral("userid")).toString();
    record.name = map.value(QStringLiteral("name")).toString();
    record.phone = map.value(QStringLiteral("phone")).toString();
    record.tel = map.value(QStringLiteral("tel")).toString();
    record.post = map.value(QStringLiteral("post")).toString();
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
    return firstValue(QStringLiteral("select name from emp where loginekid = ? and orgid = ? and ekid = ? "),
        { ownEkid(), currentOrg(), ekid })
        .toString();
}

bool EmpTableModel::hasEmpByEkid(int orgid, QString ekid)
{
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
    return firstValue(QStringLiteral("select MAX(cast(extra as int)) from emp where loginekid = ? and orgid = ? "),
        { ownEkid(), currentOrg() })
        .toInt();
}

double EmpTableModel::getLastDate(QString deptNo)
{
    return firstValue(QStringLiteral("select MAX(lastdate) from emp where loginekid = ? and orgid = ? and deptno = ?"),
        { ownEkid(), currentOrg(), deptNo.isNull() ? QStringLiteral("") : deptNo })
        .toDouble();
}

int EmpTableModel::getEmpCount(QString deptNo)
{
    return firstValue(QStringLiteral("select count(*) from emp where loginekid = ? and orgid = ? and deptno = ?"),
        { ownEkid(), currentOrg(), deptNo.isNull() ? QStringLiteral("") : deptNo })
        .toInt();
}

QHash<QString, QString> EmpTableModel::departmentsOf(int orgid, const QSet<QString> &ekids)
{
    QHash<QString, QString> departments;
    if (ekids.isEmpty())
        return departments;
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
        if (ekids.contains(ekid))
            departments.insert(ekid, query.value(1).toString());
    }
    return departments;
}

QHash<QString, int> EmpTableModel::countsByDepartment(int orgid)
{
    QHash<QString, int> counts;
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
    const bool ran = execQuery(query,
        QStringLiteral("update emp set signed = ? where loginekid = ? and orgid = ? and ekid = ?"),
        { text.isNull() ? QStringLiteral("") : text, ownEkid(), currentOrg(), ownEkid() });
    return transaction.commit() && ran;
}

bool EmpTableModel::updateCreateType(int mark)
{
    SqlTransaction transaction(databaseFile());
    QSqlQuery query = newQuery();
    const bool ran = execQuery(query,
        QStringLiteral("update emp set createtype = ? where loginekid = ? and orgid = ? and ekid = ?"),
        { mark, ownEkid(), currentOrg(), ownEkid() });
    return transaction.commit() && ran;
}

bool EmpTableModel::ascendingLessThan(const QVariant &a, const QVariant &b)
{
    const QVariantMap left = a.toMap();
    const QVariantMap right = b.toMap();
    const int leftOrder = left.value(QStringLiteral("extra")).toInt();
    const int rightOrder = right.value(QStringLiteral("extra")).toInt();
    if (leftOrder != rightOrder)
        return leftOrder < rightOrder;
    return left.value(QStringLiteral("name")).toString() < right.value(QStringLiteral("name")).toString();
}
