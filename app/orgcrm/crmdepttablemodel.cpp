/*
 * Stores and reads client departments in table crmdept. Writes go through the base class as maps
 * from role to value, while reads run SQL for the logged-in account and an organisation and hand
 * out maps keyed by column name. A downloaded list is merged by department number in
 * updateCrmDept(). A single edit goes by row id instead: createCrmDeptRowId() makes a bare row,
 * and updateCrmDeptOperate() can fill or delete the row whose id the answer carries.
 */
#include "crmdepttablemodel.h"

#include "datamanager.h"
#include "ekjsonnumber.h"
#include "ekloggermanager.h"
#include "sqltransaction.h"

#include <algorithm>

using EKSDK_NAMESPACE::EkJsonNumber;

namespace {

QString key(const char *name)
{
    return QLatin1String(name);
}

// The columns a single department is returned with; loginekid and orgid are left out, as the
// queries already fix them.
const QStringList RowKeys { QStringLiteral("id"), QStringLiteral("parentno"), QStringLiteral("deptno"),
    QStringLiteral("name"), QStringLiteral("usercount"), QStringLiteral("deptcount"), QStringLiteral("editdate"),
    QStringLiteral("orderno"), QStringLiteral("available") };

} // namespace

CrmDeptTableModel::CrmDeptTableModel(QSqlDatabase db, QObject *parent)
    : CSqlTableModel(QStringLiteral("crmdept"), db, parent)
{
    EKSDK_NAMESPACE::EkLoggerManager::getInstance()->addDestination(
        QStringLiteral("eksdk.log"), { QStringLiteral("CrmDeptTableModel") }, EKSDK_NAMESPACE::Trace);
}

CrmDeptTableModel::~CrmDeptTableModel() = default;

QHash<int, QByteArray> CrmDeptTableModel::roleNames() const
{
    static const QHash<int, QByteArray> names { { IdRole, "id" }, { LoginEkidRole, "loginekid" },
        { OrgIdRole, "orgid" }, { ParentNoRole, "parentno" }, { DeptNoRole, "deptno" }, { NameRole, "name" },
        { UserCountRole, "usercount" }, { DeptCountRole, "deptcount" }, { EditDateRole, "editdate" },
        { OrderNoRole, "orderno" }, { AvailableRole, "available" } };
    return names;
}

// std::sort is not stable, so departments of the same name come out in no fixed order.
void CrmDeptTableModel::sortByName(QVariantList *list)
{
    std::sort(list->begin(), list->end(), [](const QVariant &a, const QVariant &b) {
        return a.toMap().value(key("name")).toString() < b.toMap().value(key("name")).toString();
    });
}

// Entries are matched by account, organisation and department number. Each one sees what the
// entries before it wrote: if a new number comes twice, the first entry inserts the row and the
// second updates it.
void CrmDeptTableModel::updateCrmDept(int orgid, QVariant variant)
{
    // The second member is the key in the received entry, which is not always the column's name:
    // the order number comes as "order" but is stored in orderno.
    static const QList<QPair<int, const char *>> optional { { UserCountRole, "usercount" },
        { DeptCountRole, "deptcount" }, { NameRole, "name" }, { ParentNoRole, "parentno" },
        { EditDateRole, "editdate" }, { OrderNoRole, "order" }, { DeptNoRole, "deptno" } };
    SqlTransaction transaction(databaseFile());
    EkLog_Trace(logModule(), QStringLiteral("updateCrmdept"));
    for (const QVariant &item : variant.toList()) {
        const QVariantMap entry = item.toMap();
        const QMap<int, QVariant> match { { LoginEkidRole, ownEkid() }, { OrgIdRole, QString::number(orgid) },
            { DeptNoRole, entry.value(key("deptno")) } };
        // Account and organisation are among the values because an insert takes its whole row from
        // this map.
        QMap<int, QVariant> values { { LoginEkidRole, ownEkid() }, { OrgIdRole, QString::number(orgid) } };
        for (const auto &column : optional) {
            const QVariant value = entry.value(key(column.second));
            // An absent key also reads as null, so it is skipped and the stored value stays: an
            // entry with only deptno and name changes the name and leaves the counts alone.
            if (!value.isNull())
                values.insert(column.first, value);
        }
        if (EkJsonNumber::toInt(entry.value(key("edittype"))) == 2)
            deleteOneRow(match);
        else if (!selectOneRow({ IdRole }, match).isEmpty())
            updateOneRow(values, match);
        else
            insertOneRow(values);
    }
    EkLog_Trace(logModule(), QStringLiteral("updatedept over"));
    transaction.commit();
}

// The edit type, parent, order number and counts come from the request that was sent; the row id,
// edit date, department number and name come from the answer. Types 0 and 1 both update, so the
// row must exist before the answer is applied.
int CrmDeptTableModel::updateCrmDeptOperate(QVariant retVariant, QVariant tempVariant)
{
    const QVariantMap answer = retVariant.toMap();
    const QVariantMap request = tempVariant.toMap();
    const QVariantList list = answer.value(key("crmdeptlist")).toList();
    const int editType = EkJsonNumber::toInt(request.value(key("edittype")));
    // Checked before the transaction begins, so nothing has to be undone on these paths.
    if (list.isEmpty() || editType < 0 || editType > 2)
        return -1;
    // The id alone finds the row, since a row fresh from createCrmDeptRowId() has no account,
    // organisation or number to match yet; the update below fills these in.
    const QMap<int, QVariant> match { { IdRole, EkJsonNumber::toInt(answer.value(key("id"))) } };
    SqlTransaction transaction(databaseFile());
    if (editType == 2) {
        deleteOneRow(match);
    } else {
        const QVariantMap first = list.first().toMap();
        // A missing order number or parent gets a default here. A missing name or count is left
        // out of the map further down, so the update does not touch it.
        QMap<int, QVariant> values { { LoginEkidRole, ownEkid() }, { OrgIdRole, DataManager::getInstance()->orgId() },
            { EditDateRole, answer.value(key("editdate")) }, { DeptNoRole, first.value(key("deptno")) },
            { OrderNoRole, request.value(key("orderno")).isNull() ? QVariant(0) : request.value(key("orderno")) },
            { ParentNoRole,
                request.value(key("parentno")).isNull() ? QVariant(QStringLiteral(""))
                                                        : request.value(key("parentno")) } };
        if (!first.value(key("deptname")).isNull())
            values.insert(NameRole, first.value(key("deptname")));
        if (!request.value(key("usercount")).isNull())
            values.insert(UserCountRole, request.value(key("usercount")));
        if (!request.value(key("deptcount")).isNull())
            values.insert(DeptCountRole, request.value(key("deptcount")));
        updateOneRow(values, match);
    }
    transaction.commit();
    return editType;
}

// The row carries no account or organisation, so the lookups below do not find it until
// updateCrmDeptOperate() has filled it.
int CrmDeptTableModel::createCrmDeptRowId()
{
    return insertWithNewId({});
}

int CrmDeptTableModel::getCrmDeptRowId(QString deptno)
{
    const QVariantMap row = getDataByDeptNo(deptno);
    return row.isEmpty() ? -1 : row.value(key("id")).toInt();
}

// Each requested key gets an entry, with an invalid value where the row lacks the column, so
// callers can count on the full set of keys.
QVariantMap CrmDeptTableModel::rowMap(const QVariantMap &row, const QStringList &keys) const
{
    QVariantMap map;
    for (const QString &name : keys)
        map.insert(name, row.value(name));
    return map;
}

QVariantMap CrmDeptTableModel::getDataByDeptNo(QString deptno)
{
    const QVariantMap row
        = firstRowByName(QStringLiteral("select * from crmdept where loginekid = ? and orgid = ? and deptno = ? "),
            { ownEkid(), DataManager::getInstance()->orgId(), deptno });
    return row.isEmpty() ? QVariantMap() : rowMap(row, RowKeys);
}

// Account and organisation are checked beside the id, so the id of another account's row gives an
// empty map.
QVariantMap CrmDeptTableModel::getCrmDeptDataById(int id)
{
    const QVariantMap row
        = firstRowByName(QStringLiteral("select * from crmdept where id = ? and loginekid = ? and orgid = ?"),
            { id, ownEkid(), DataManager::getInstance()->orgId() });
    return row.isEmpty() ? QVariantMap() : rowMap(row, RowKeys);
}

QVariantList CrmDeptTableModel::getAllCrmDept(QString orgid)
{
    const QVariantList rows
        = rowsByName(QStringLiteral("select * from crmdept where loginekid = ? and orgid = ? "), { ownEkid(), orgid });
    QVariantList depts;
    for (const QVariant &value : rows) {
        const QVariantMap row = value.toMap();
        // A NULL count reads as 0 and stays in the list; -1 drops the department. The count
        // returned is the stored one, whereas getCrmDept() counts anew.
        const int usercount = row.value(key("usercount")).toInt();
        if (usercount < 0)
            continue;
        depts.append(
            QVariantMap { { key("orgid"), row.value(key("orgid")) }, { key("deptno"), row.value(key("deptno")) },
                { key("name"), row.value(key("name")) }, { key("usercount"), usercount } });
    }
    sortByName(&depts);
    return depts;
}

// Each sub-department costs two further queries in getUserCount(): ten of them make 21 queries in
// all. Stored counts are not used, so a negative one hides nothing here.
QVariantList CrmDeptTableModel::getCrmDept(QString orgid, QString parentno)
{
    const QVariantList rows
        = rowsByName(QStringLiteral("select * from crmdept where loginekid = ? and orgid = ? and parentno = ? "),
            { ownEkid(), orgid, parentno });
    QVariantList depts;
    for (const QVariant &value : rows) {
        const QVariantMap row = value.toMap();
        const QString deptno = row.value(key("deptno")).toString();
        depts.append(QVariantMap { { key("orgid"), row.value(key("orgid")) }, { key("deptno"), deptno },
            { key("parentno"), row.value(key("parentno")) }, { key("name"), row.value(key("name")) },
            { key("usercount"), getUserCount(orgid, deptno) } });
    }
    sortByName(&depts);
    return depts;
}

// Counts direct children only: two sub-departments and five contacts give 7, whatever lies deeper.
// The same three values serve both queries, the number standing for parentno in crmdept and for
// deptno in crmemp.
int CrmDeptTableModel::getUserCount(QString orgid, QString deptno)
{
    const QVariantList values { ownEkid(), orgid, deptno };
    return firstValue(
               QStringLiteral("select count(*) from crmdept where loginekid = ? and orgid = ? and parentno = ? "),
               values)
               .toInt()
        + firstValue(
            QStringLiteral("select count(*) from crmemp where loginekid = ? and orgid = ? and deptno = ? "), values)
              .toInt();
}

// Looks through the whole organisation and not just one parent; a found id makes the value valid.
bool CrmDeptTableModel::findDeptName(QString name)
{
    return firstValue(QStringLiteral("select id from crmdept where loginekid = ? and orgid = ? and name = ? "),
        { ownEkid(), DataManager::getInstance()->orgId(), name })
        .isValid();
}
