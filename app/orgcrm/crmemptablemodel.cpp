/*
 * Stores and reads client contacts in table crmemp for the logged-in account. Downloaded lists are
 * merged by userid in updateCrmEmp(), and the answer to a single edit is applied by row id in
 * updateCrmEmpOperate(). The write paths mark a row differently in the available column: -1 from a
 * downloaded list, 0 from insertEmpLocal(), 1 from updateOneCrmEmp(). Edit times are kept as text;
 * the newest one is sent out with updateCrmEmpfinish after a merge and can be read back from the
 * table with getlastdate().
 */
#include "crmemptablemodel.h"

#include "crmdepttablemodel.h"
#include "datamanager.h"
#include "ekjsonnumber.h"
#include "ekloggermanager.h"
#include "ekutils.h"
#include "sqltransaction.h"

#include <QDateTime>

#include <algorithm>

using EKSDK_NAMESPACE::EkJsonNumber;

namespace {

// Fixed width with the largest unit first, so that comparing the texts also compares the times:
// month 09 sorts before 10. The max(editdate) in getlastdate() depends on this.
const QString TimeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");

QString key(const char *name)
{
    return QLatin1String(name);
}

QDateTime editTimeOf(const QVariant &entry)
{
    return QDateTime::fromString(entry.toMap().value(key("editdate")).toString(), TimeFormat);
}

} // namespace

CrmEmpTableModel::CrmEmpTableModel(QSqlDatabase db, QObject *parent)
    : CSqlTableModel(QStringLiteral("crmemp"), db, parent)
{
    EKSDK_NAMESPACE::EkLoggerManager::getInstance()->addDestination(
        QStringLiteral("eksdk.log"), { QStringLiteral("CrmEmpTableModel") }, EKSDK_NAMESPACE::Trace);
}

CrmEmpTableModel::~CrmEmpTableModel() = default;

QHash<int, QByteArray> CrmEmpTableModel::roleNames() const
{
    static const QHash<int, QByteArray> names { { IdRole, "id" }, { LoginEkidRole, "loginekid" },
        { OrgIdRole, "orgid" }, { DeptNoRole, "deptno" }, { UserIdRole, "userid" }, { EkidRole, "ekid" },
        { UserTypeRole, "usertype" }, { NameRole, "name" }, { PhoneRole, "phone" }, { TelRole, "tel" },
        { JobRole, "job" }, { OrderNoRole, "orderno" }, { AddressRole, "address" }, { EmailRole, "email" },
        { CompanyRole, "company" }, { PicTypeRole, "pictype" }, { PicNameRole, "picname" },
        { EditDateRole, "editdate" }, { AvailableRole, "available" } };
    return names;
}

// The job may come under either spelling of the key. "job" wins whenever it is present, even with
// a null value.
QVariant CrmEmpTableModel::jobOf(const QVariantMap &map)
{
    return map.contains(key("job")) ? map.value(key("job")) : map.value(key("jop"));
}

// Unlike the department merge, this one skips no absent key: each column is handed on, as null
// where the entry lacks it. An entry therefore has to describe the whole contact and not just what
// changed.
void CrmEmpTableModel::updateCrmEmp(int orgid, QVariant variant)
{
    // Role and key in the received entry; the order number comes as "order" but is stored in
    // orderno.
    static const QList<QPair<int, const char *>> columns { { DeptNoRole, "deptno" }, { UserIdRole, "userid" },
        { EkidRole, "ekid" }, { UserTypeRole, "usertype" }, { NameRole, "name" }, { PhoneRole, "phone" },
        { TelRole, "tel" }, { JobRole, "job" }, { OrderNoRole, "order" }, { AddressRole, "address" },
        { EmailRole, "email" }, { CompanyRole, "company" }, { PicTypeRole, "pictype" }, { PicNameRole, "picname" },
        { EditDateRole, "editdate" } };
    // A copy that can be sorted. Two changes of one contact at 10:05 and 10:01 are applied as
    // 10:01, then 10:05, so the later one stays; equal times keep their list order.
    QVariantList entries = variant.toList();
    // Oldest first, so that the newest change of a contact is applied last; unreadable times first.
    std::stable_sort(entries.begin(), entries.end(),
        [](const QVariant &a, const QVariant &b) { return editTimeOf(a) < editTimeOf(b); });
    SqlTransaction transaction(databaseFile());
    for (const QVariant &item : qAsConst(entries)) {
        const QVariantMap entry = item.toMap();
        // The userid is matched as text, so a number 12 in the entry looks for "12"; without the
        // key the match gets a null text.
        const QVariant userid = entry.contains(key("userid")) ? QVariant(entry.value(key("userid")).toString())
                                                              : QVariant(QVariant::String);
        const QMap<int, QVariant> match { { LoginEkidRole, ownEkid() }, { OrgIdRole, QString::number(orgid) },
            { UserIdRole, userid } };
        // These three do not come from the entry: the account, the organisation and the mark of a
        // downloaded contact.
        QMap<int, QVariant> values { { LoginEkidRole, ownEkid() }, { OrgIdRole, QString::number(orgid) },
            { AvailableRole, -1 } };
        for (const auto &column : columns)
            values.insert(column.first, entry.value(key(column.second)));
        if (EkJsonNumber::toInt(entry.value(key("edittype"))) == 2)
            deleteOneRow(match);
        else if (!selectOneRow({ IdRole }, match).isEmpty())
            updateOneRow(values, match);
        else
            insertOneRow(values);
    }
    transaction.commit();
    // The entries are sorted by time, so the last one carries the newest. The signal comes after
    // the commit so that receivers find the transaction ended; an empty list sends none.
    if (!entries.isEmpty())
        emit updateCrmEmpfinish(EKSDK_NAMESPACE::EkUtils::datetimeToDouble(editTimeOf(entries.last())));
}

// Returns 0 when the edit was applied, the service's result code when it refused the edit, and -1
// with nothing written for an empty list or an unknown edit type. editType is set only on the way
// to 0, so callers must not read it otherwise. Each path makes at most one write, so no
// transaction is opened.
int CrmEmpTableModel::updateCrmEmpOperate(QVariant reply, QVariant request, QString &editType)
{
    const QVariantMap answer = reply.toMap();
    const QVariantMap sent = request.toMap();
    const QVariantList list = answer.value(key("crmemplist")).toList();
    if (list.isEmpty())
        return -1;
    const QMap<int, QVariant> match { { IdRole, EkJsonNumber::toInt(answer.value(key("id"))) } };
    const QVariantMap first = list.first().toMap();
    // A missing result code reads as 0 and counts as success.
    const int resultCode = first.value(key("resultcode")).toInt();
    // The service refused the edit, so the local row it was meant for is dropped, whatever the
    // edit type.
    if (resultCode != 0) {
        deleteOneRow(match);
        return resultCode;
    }
    const int edit = EkJsonNumber::toInt(sent.value(key("edittype")));
    if (edit == 2) {
        deleteOneRow(match);
    } else if (edit == 0 || edit == 1) {
        // userid, name and ekid come from the answer, so the service's values replace what was
        // typed locally; the other contact details are taken from the request. The available
        // column is not in the map and keeps its value.
        QMap<int, QVariant> values { { LoginEkidRole, ownEkid() }, { OrgIdRole, DataManager::getInstance()->orgId() },
            { UserIdRole, first.value(key("userid")) }, { NameRole, first.value(key("name")) },
            { EkidRole, first.value(key("ekid")) }, { EditDateRole, answer.value(key("editdate")) },
            { DeptNoRole,
                sent.value(key("deptno")).isNull() ? QVariant(QStringLiteral("")) : sent.value(key("deptno")) },
            { UserTypeRole, sent.value(key("usertype")) }, { PhoneRole, sent.value(key("phone")) },
            { TelRole, sent.value(key("tel")) }, { JobRole, jobOf(sent) },
            { OrderNoRole, sent.value(key("order")).isNull() ? QVariant(0) : sent.value(key("order")) },
            { AddressRole, sent.value(key("address")) }, { EmailRole, sent.value(key("email")) },
            { CompanyRole, sent.value(key("company")) }, { PicTypeRole, sent.value(key("pictype")) },
            { PicNameRole, sent.value(key("picname")) } };
        updateOneRow(values, match);
    } else {
        return -1;
    }
    editType = QString::number(edit);
    return 0;
}

// Stores a contact before any answer of the service; no ekid is written, as that arrives with the
// answer in updateCrmEmpOperate().
int CrmEmpTableModel::insertEmpLocal(QVariant variant)
{
    const QVariantMap map = variant.toMap();
    SqlTransaction transaction(databaseFile());
    const int id = insertWithNewId({ { LoginEkidRole, ownEkid() }, { OrgIdRole, DataManager::getInstance()->orgId() },
        { DeptNoRole, map.value(key("deptno")) }, { UserIdRole, map.value(key("userid")) },
        { UserTypeRole, map.value(key("usertype")) }, { NameRole, map.value(key("name")) },
        { PhoneRole, map.value(key("phone")) }, { TelRole, map.value(key("tel")) }, { JobRole, jobOf(map) },
        { OrderNoRole, map.value(key("order")) }, { AddressRole, map.value(key("address")) },
        { EmailRole, map.value(key("email")) }, { CompanyRole, map.value(key("company")) },
        { PicTypeRole, map.value(key("pictype")) }, { PicNameRole, map.value(key("picname")) },
        { EditDateRole, map.value(key("editdate")) }, { AvailableRole, 0 } });
    if (id < 0) {
        transaction.rollback();
        return -1;
    }
    // The id is handed out only once the commit has succeeded, so a caller does not get the id of
    // a row that was not stored.
    return transaction.commit() ? id : -1;
}

// Finds the contact by userid and hands on each listed column, null where the map lacks it. User
// type, picture, ekid and edit date are not listed, so a local change does not move the time
// getlastdate() returns.
bool CrmEmpTableModel::updateOneCrmEmp(QVariant variant)
{
    const QVariantMap map = variant.toMap();
    return updateOneRow(
        { { DeptNoRole, map.value(key("deptno")) }, { NameRole, map.value(key("name")) },
            { PhoneRole, map.value(key("phone")) }, { TelRole, map.value(key("tel")) }, { JobRole, jobOf(map) },
            { OrderNoRole, map.value(key("order")) }, { AddressRole, map.value(key("address")) },
            { EmailRole, map.value(key("email")) }, { CompanyRole, map.value(key("company")) }, { AvailableRole, 1 } },
        { { LoginEkidRole, ownEkid() }, { OrgIdRole, DataManager::getInstance()->orgId() },
            { UserIdRole, map.value(key("userid")).toString() } });
}

// No column values are given, so lookups by account and organisation miss the row until
// updateCrmEmpOperate() fills it by id.
int CrmEmpTableModel::createCrmEmpRowId()
{
    return insertWithNewId({});
}

int CrmEmpTableModel::getCrmEmpRowId(QString userid)
{
    const QVariantMap row = getCrmEmpDataByUserId(userid);
    return row.isEmpty() ? -1 : row.value(key("id")).toInt();
}

// The two flags cover the keys that differ between callers: a lookup by id returns no userid, the
// department list returns no id, and a lookup by userid returns both. loginekid is not copied.
QVariantMap CrmEmpTableModel::rowMap(const QVariantMap &row, bool withId, bool withUserId)
{
    static const char *const columns[] = { "orgid", "deptno", "usertype", "ekid", "name", "phone", "tel", "job",
        "orderno", "address", "email", "company", "pictype", "picname", "editdate", "available" };
    QVariantMap map;
    if (withId)
        map.insert(key("id"), row.value(key("id")));
    if (withUserId)
        map.insert(key("userid"), row.value(key("userid")));
    for (const char *column : columns)
        map.insert(key(column), row.value(key(column)));
    return map;
}

QVariantMap CrmEmpTableModel::getCrmEmpDataById(int id)
{
    const QVariantMap row
        = firstRowByName(QStringLiteral("select * from crmemp where id = ? and loginekid = ? and orgid = ?"),
            { id, ownEkid(), DataManager::getInstance()->orgId() });
    return row.isEmpty() ? QVariantMap() : rowMap(row, true, false);
}

QVariantMap CrmEmpTableModel::getCrmEmpDataByUserId(QString userid)
{
    const QVariantMap row
        = firstRowByName(QStringLiteral("select * from crmemp where loginekid = ? and orgid = ? and userid = ? "),
            { ownEkid(), DataManager::getInstance()->orgId(), userid });
    return row.isEmpty() ? QVariantMap() : rowMap(row, true, true);
}

QVariantList CrmEmpTableModel::getCrmEmp(int orgid, QString deptno)
{
    // The organisation is bound as text, the form in which updateCrmEmp() stores it.
    const QVariantList rows
        = rowsByName(QStringLiteral("select * from crmemp where loginekid = ? and orgid = ? and deptno = ? "),
            { ownEkid(), QString::number(orgid), deptno });
    QVariantList contacts;
    for (const QVariant &row : rows)
        contacts.append(rowMap(row.toMap(), false, true));
    CrmDeptTableModel::sortByName(&contacts);
    return contacts;
}

double CrmEmpTableModel::getlastdate()
{
    // With no contacts stored, max() yields NULL, which parses to an invalid time and so gives
    // 0.0.
    const QString newest
        = firstValue(QStringLiteral("select max(editdate) from crmemp where loginekid = ? and orgid = ?"),
            { ownEkid(), DataManager::getInstance()->orgId() })
              .toString();
    const QDateTime time = QDateTime::fromString(newest, TimeFormat);
    return time.isValid() ? EKSDK_NAMESPACE::EkUtils::datetimeToDouble(time) : 0.0;
}

// Reads the employee table emp, not crmemp. The own number is bound twice: as the account that
// holds the row and as the employee looked for. For "0" no query is made.
QString CrmEmpTableModel::getSelfName()
{
    const QString self = ownEkid();
    if (self == QLatin1String("0"))
        return QString();
    return firstValue(QStringLiteral("select name from emp where loginekid = ? and orgid = ? and ekid = ? "),
        { self, DataManager::getInstance()->orgId(), self })
        .toString();
}
