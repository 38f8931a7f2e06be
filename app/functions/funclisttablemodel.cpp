/*
 * Keeps the function catalogue in the database and answers questions about it. A catalogue reply
 * is merged entry by entry, and home-page replies and stored icons then set marks on the same
 * rows, so a merge has to carry the home-page marks over. The icon mark is a copy of the row's
 * change time, from which getLastDate() derives the cursor for the next request. Merges run inside
 * a transaction, the plain SQL updates take the shared write mutex, and readers without an account
 * parameter use the session's current organisation and account.
 */
#include "funclisttablemodel.h"

#include "datamanager.h"
#include "ekloggermanager.h"
#include "mediamsgcontent.h"
#include "sqlconnections.h"
#include "sqltransaction.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QUrl>

namespace {

// A JSON member as text: strings as they are, anything else empty.
QString textMember(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? value.toString() : QString();
}

} // namespace

FuncListTableModel::FuncListTableModel(QSqlDatabase db, QObject *parent)
    : CSqlTableModel(QStringLiteral("funclist"), db, parent)
{
    EKSDK_NAMESPACE::EkLoggerManager::getInstance()->addDestination(
        QStringLiteral("eksdk.log"), { QStringLiteral("FuncListTableModel") }, EKSDK_NAMESPACE::Trace);
}

FuncListTableModel::~FuncListTableModel() = default;

QHash<int, QByteArray> FuncListTableModel::roleNames() const
{
    static const QHash<int, QByteArray> names {
        { IdRole, "id" },
        { OrgIdRole, "orgid" },
        { LoginEkidRole, "loginekid" },
        { CaptionRole, "caption" },
        { DateTimeRole, "datetime" },
        { EditModeRole, "editmode" },
        { EditUrlRole, "editurl" },
        { FuncTypeRole, "functype" },
        { FuncIdRole, "funcid" },
        { IStatusRole, "istatus" },
        { ITypeRole, "itype" },
        { JpgNameRole, "jpgname" },
        { MemoRole, "memo" },
        { ModeRole, "mode" },
        { ParameterRole, "parameter" },
        { PrnNoRole, "prnno" },
        { RequestTypeRole, "requesttype" },
        { ShowOrderRole, "showorder" },
        { UrlRole, "url" },
        { LastDateTimeRole, "lastdatetime" },
        { IsHomePageRole, "ishomepage" },
        { HomePageOrderRole, "homepageorder" },
        { FunTypeCodeRole, "funtypecode" },
    };
    return names;
}

QString FuncListTableModel::currentOrg()
{
    return DataManager::getInstance()->orgId();
}

QString FuncListTableModel::currentAccount()
{
    return DataManager::getInstance()->myselfText();
}

QJsonObject FuncListTableModel::jsonObjectOf(const QVariant &value)
{
    if (value.userType() == qMetaTypeId<QJsonObject>())
        return value.toJsonObject();
    if (value.userType() == QMetaType::QVariantMap)
        return QJsonObject::fromVariantMap(value.toMap());
    // Text that is not JSON, or whose top level is not an object, gives an empty object, so
    // callers just find no members.
    return QJsonDocument::fromJson(value.toString().toUtf8()).object();
}

QUrl FuncListTableModel::iconUrl(const QString &jpgName)
{
    return QUrl::fromLocalFile(
        MediaMsgContent::pathInFolder(DataManager::getInstance()->getImageDir(), jpgName + QStringLiteral(".png")));
}

void FuncListTableModel::mergeEntry(const QVariant &orgId, const QVariant &ekid, const QVariantMap &entry)
{
    // Organisation, account and function id together identify a row; the same function may be
    // stored once for each account.
    const QMap<int, QVariant> key { { OrgIdRole, orgId }, { LoginEkidRole, ekid },
        { FuncIdRole, entry.value(QStringLiteral("id")) } };
    QMap<int, QVariant> row = key;
    const QMap<int, QVariant> stored = selectOneRow({}, key);
    // The catalogue entry says nothing about the home page, so the two marks are read before the
    // old row is deleted and written into the new one. The time of the last stored icon is not
    // carried over: the changed function has to earn it again through synchronousLastDateTime().
    if (!stored.isEmpty()) {
        row.insert(IsHomePageRole, stored.value(IsHomePageRole).toInt());
        row.insert(HomePageOrderRole, stored.value(HomePageOrderRole).toInt());
        deleteOneRow(key);
    }
    static const QList<QPair<int, const char *>> columns { { CaptionRole, "caption" }, { DateTimeRole, "datetime" },
        { EditModeRole, "editmode" }, { EditUrlRole, "editurl" }, { FuncTypeRole, "functype" },
        { IStatusRole, "istatus" }, { ITypeRole, "itype" }, { JpgNameRole, "jpgname" }, { MemoRole, "memo" },
        { ModeRole, "mode" }, { PrnNoRole, "prnno" }, { RequestTypeRole, "requesttype" },
        { ShowOrderRole, "showorder" }, { UrlRole, "url" } };
    for (const auto &column : columns)
        row.insert(column.first, entry.value(QLatin1String(column.second)));
    // The parameter may arrive as an object, a map or a text; it is stored as compact JSON
    // whichever it was.
    const QJsonObject parameter = jsonObjectOf(entry.value(QStringLiteral("parameter")));
    row.insert(ParameterRole, QString::fromUtf8(QJsonDocument(parameter).toJson(QJsonDocument::Compact)));
    // Going through QVariant accepts the code as a number or as text: 7 and "7" both give 7, and a
    // missing member gives 0.
    row.insert(FunTypeCodeRole, parameter.value(QStringLiteral("funtypecode")).toVariant().toInt());
    replaceOneRow(row);
}

QVariantMap FuncListTableModel::updateFuncList(const QVariant &reply)
{
    const QVariantMap map = reply.toMap();
    // The number is turned into plain decimal text, the form the key columns are searched with; a
    // missing id becomes "0".
    const QVariant orgId = QString::number(map.value(QStringLiteral("orgid")).toLongLong());
    const QVariant ekid = QString::number(map.value(QStringLiteral("ekid")).toLongLong());
    QVariantList icons;
    QVariantList types;
    // One transaction for the whole reply, so that a reader does not find half of a catalogue, nor
    // a function between its deletion and its replacement.
    SqlTransaction transaction(databaseFile());
    for (const QVariant &item : map.value(QStringLiteral("funclist")).toList()) {
        const QVariantMap entry = item.toMap();
        mergeEntry(orgId, ekid, entry);
        // Names are listed once per entry, so an icon shared by several functions appears several
        // times; the caller sorts out the repeats.
        icons.append(entry.value(QStringLiteral("jpgname")).toString());
        types.append(QVariantMap { { QStringLiteral("funcid"), entry.value(QStringLiteral("id")) },
            { QStringLiteral("parameter"), entry.value(QStringLiteral("parameter")) } });
    }
    // With both lists empty the caller asks for no icons and leaves the function types alone, as
    // nothing of this reply was stored.
    if (!transaction.commit())
        return { { QStringLiteral("funciconlist"), QVariantList() },
            { QStringLiteral("functypelist"), QVariantList() } };
    return { { QStringLiteral("funciconlist"), icons }, { QStringLiteral("functypelist"), types } };
}

void FuncListTableModel::clearAllHomePageFuncData()
{
    QSqlQuery query = newQuery();
    // Taken after the query is made and held until the function returns, so the update does not
    // overlap with another writer that uses this mutex.
    QMutexLocker writer(&SqlConnections::writeMutex());
    // Only the mark is cleared. The old homepageorder values stay, which does no harm to
    // getHomePageFuncIdList(), since it reads marked rows alone.
    execQuery(query, QStringLiteral("update funclist set ishomepage = 0 where orgid = ? and loginekid = ?"),
        { currentOrg(), currentAccount() });
}

bool FuncListTableModel::updateHomePageFuncData(const QVariant &reply)
{
    const QVariantMap map = reply.toMap();
    const QVariant orgId = QString::number(map.value(QStringLiteral("orgid")).toLongLong());
    const QVariant ekid = QString::number(map.value(QStringLiteral("ekid")).toLongLong());
    const QJsonObject function = jsonObjectOf(map.value(QStringLiteral("function")));
    SqlTransaction transaction(databaseFile());
    for (const QJsonValue &value : function.value(QStringLiteral("data")).toArray()) {
        const QJsonObject element = value.toObject();
        const QString funid = textMember(element, QStringLiteral("funid"));
        const QString order = textMember(element, QStringLiteral("orderid"));
        const QMap<int, QVariant> key { { OrgIdRole, orgId }, { LoginEkidRole, ekid }, { FuncIdRole, funid } };
        // The order comes as text and is stored as a number, so that the database sorts 10 after 2
        // and not before it.
        const QMap<int, QVariant> marks { { IsHomePageRole, 1 }, { HomePageOrderRole, order.toInt() } };
        // A home-page reply can name a function the catalogue has not delivered yet. It gets a row
        // with just its key and marks, and a later mergeEntry() finds that row and keeps the
        // marks.
        if (!selectOneRow({ IdRole }, key).isEmpty()) {
            updateOneRow(marks, key);
        } else {
            QMap<int, QVariant> row = key;
            row.insert(marks);
            replaceOneRow(row);
        }
    }
    return transaction.commit();
}

bool FuncListTableModel::synchronousLastDateTime(const QString &jpgName)
{
    // An empty name would match the functions that have no icon and mark them as if one had
    // arrived.
    if (jpgName.isEmpty())
        return false;
    QSqlQuery query = newQuery();
    QMutexLocker writer(&SqlConnections::writeMutex());
    // Each matching row copies its own change time, so several functions with the same icon may
    // end up with different marks.
    return execQuery(query,
        QStringLiteral("update funclist set lastdatetime = datetime where orgid = ? and loginekid = ? and jpgname = ?"),
        { currentOrg(), currentAccount(), jpgName });
}

double FuncListTableModel::getLastDate(const QString &orgId, const QString &ekid)
{
    // For example, with functions changed at 300, 200 and 100, of which the last two carry marks
    // equal to their change times, the newest change is 300 and the newest marked one 200. The
    // cursor is then 200, so that the function of 300, whose icon is still to come, lies after it.
    const QVariant newest = firstValue(
        QStringLiteral("select datetime from funclist where orgid = ? and loginekid = ? order by datetime DESC"),
        { orgId, ekid });
    if (!newest.isValid())
        return 0.0;
    const QVariant marked
        = firstValue(QStringLiteral("select lastdatetime from funclist where lastdatetime is not null "
                                    "and orgid = ? and loginekid = ? order by datetime DESC"),
            { orgId, ekid });
    if (!marked.isValid())
        return 0.0;
    // The smaller value wins, which keeps the cursor from running past the newest change stored
    // here.
    return qMin(marked.toDouble(), newest.toDouble());
}

QString FuncListTableModel::getFunctionName(int funcType)
{
    // Several functions can share a type; itype 3 picks the title row, whose caption names the
    // type as a whole.
    return firstValue(QStringLiteral("select caption from funclist where orgid = ? and loginekid = ? and functype = ? "
                                     "and itype = 3"),
        { currentOrg(), currentAccount(), funcType })
        .toString();
}

QVariantList FuncListTableModel::getFuncListByFunTypeCode(int code)
{
    QVariantList list;
    QSqlQuery query = newQuery();
    // The join on jpgname leaves out functions whose icon has no row in funcicon yet; they appear
    // once the icon is stored.
    if (!execQuery(query,
            QStringLiteral(
                "select funclist.caption, funclist.functype, funclist.funcid, funclist.itype, funclist.memo, "
                "funclist.mode, funclist.url, funclist.ishomepage, funclist.editurl, funclist.jpgname, "
                "funcicon.color from funclist, funcicon where orgid = ? and loginekid = ? and istatus != 2 "
                "and funtypecode = ? and funclist.jpgname = funcicon.jpgname"),
            { currentOrg(), currentAccount(), code }))
        return list;
    while (query.next()) {
        // Values are read by position, so the numbers here have to follow the column order of the
        // select above.
        list.append(QVariantMap { { QStringLiteral("caption"), query.value(0).toString() },
            { QStringLiteral("functype"), query.value(1) }, { QStringLiteral("funcid"), query.value(2) },
            { QStringLiteral("itype"), query.value(3) }, { QStringLiteral("memo"), query.value(4) },
            { QStringLiteral("mode"), query.value(5) }, { QStringLiteral("url"), query.value(6) },
            { QStringLiteral("ishomepage"), query.value(7) }, { QStringLiteral("editurl"), query.value(8) },
            { QStringLiteral("jpgname"), iconUrl(query.value(9).toString()).toString() },
            { QStringLiteral("funccolor"), query.value(10) } });
    }
    return list;
}

QStringList FuncListTableModel::getHomePageFuncIdList()
{
    QStringList ids;
    QSqlQuery query = newQuery();
    if (!execQuery(query,
            QStringLiteral("select funcid from funclist where orgid = ? and loginekid = ? and ishomepage = 1 "
                           "order by homepageorder"),
            { currentOrg(), currentAccount() }))
        return ids;
    while (query.next())
        ids.append(query.value(0).toString());
    return ids;
}

bool FuncListTableModel::isAllIconDownloaded()
{
    // Names that are never asked for (empty, or not a bare file name) do not count as missing.
    const QVariant count = firstValue(
        QStringLiteral("select count(*) from funclist where jpgname not in (select jpgname from funcicon) and "
                       "jpgname != '' and jpgname != '.' and jpgname != '..' and instr(jpgname, '/') = 0 and "
                       "instr(jpgname, '\\') = 0 and orgid = ? and loginekid = ?"),
        { currentOrg(), currentAccount() });
    // A failed query gives no valid count and reads as "not complete", so the caller looks again
    // later.
    return count.isValid() && count.toInt() <= 0;
}

void FuncListTableModel::clearFuncList(const QString &orgId, const QString &ekid)
{
    QSqlQuery query = newQuery();
    QMutexLocker writer(&SqlConnections::writeMutex());
    // The whole row goes, home-page marks and icon marks included, so getLastDate() gives 0 for
    // this account afterwards.
    execQuery(query, QStringLiteral("delete from funclist where orgid = ? and loginekid = ?"), { orgId, ekid });
}
